// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "vstUIObject.h"

namespace {

// Checks the control objects on their own, without a collector: how a setter turns a value into
// what the zone holds, what the getters return, and how labels and values become text in a buffer
// of limited size. Most tests run a table of cases, making a new control on a local float for each
// one, so that no case depends on the one before. The control stores its state in that float,
// which is why the tests can set it or read it behind the control's back. The tables record
// behaviour at the edges, such as NaN, infinity and negative zero, and a change to the controls
// has to keep those rows.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Fills a buffer before a write. It occurs in none of the expected texts and is not a terminator,
// so a byte that still holds it counts as untouched.
constexpr char kGuard = '#';

enum class Kind { base, button, checkButton, slider20To20000 };

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::base: return "vstUIObject";
    case Kind::button: return "vstButton";
    case Kind::checkButton: return "vstCheckButton";
    case Kind::slider20To20000: return "vstSlider 20..20000";
    }
    return "?";
}

// The control keeps the zone pointer without owning it, so the float must outlive the returned
// object. The slider's range is fixed here, and the expected values in kSetterCases depend on it.
std::unique_ptr<vstUIObject> makeControl(Kind kind, float* zone)
{
    switch (kind) {
    case Kind::base: return std::make_unique<vstUIObject>("base", zone);
    case Kind::button: return std::make_unique<vstButton>("button", zone);
    case Kind::checkButton: return std::make_unique<vstCheckButton>("toggle", zone);
    case Kind::slider20To20000: return std::make_unique<vstSlider>("freq", zone, 440.0f, 20.0f, 20000.0f, 1.0f);
    }
    return nullptr;
}

// What the zone must hold afterwards; compares bit patterns so that -0 and +0
// differ.
void expectZone(float zone, float expected)
{
    // Comparing with == takes -0 and +0 for equal, so the sign is checked apart. This matters for
    // the rows that pass -0.0 to setPlain() and expect +0. A NaN cannot be expected here, since it
    // is unequal to itself.
    EXPECT_EQ(std::signbit(zone), std::signbit(expected)) << "zone " << zone;
    EXPECT_EQ(zone, expected);
}

enum class Setter { normalized, plain };

// The value is what the setter receives, as a double; expected is what the zone holds afterwards,
// as a float.
struct SetterCase {
    Kind kind;
    Setter setter;
    double value;
    float expected;
};

// Every kind, both setters. Buttons and toggles threshold the host's value as
// a double but clamp a plain value like the base does; a NaN clamps to 1
// there (it fails "v < 1") yet thresholds to 0.
const SetterCase kSetterCases[] = {
    // The slider's host mapping: fMin + (fMax - fMin) * n, clamped.
    {Kind::slider20To20000, Setter::normalized, 0.5, 10010.0f},
    {Kind::slider20To20000, Setter::normalized, 0.25, 5015.0f},
    {Kind::slider20To20000, Setter::normalized, 0.0, 20.0f},
    {Kind::slider20To20000, Setter::normalized, 1.0, 20000.0f},
    {Kind::slider20To20000, Setter::normalized, 1.5, 20000.0f},
    {Kind::slider20To20000, Setter::normalized, -1.0, 20.0f},
    {Kind::slider20To20000, Setter::normalized, kNaN, 20.0f},
    {Kind::slider20To20000, Setter::normalized, kInf, 20000.0f},
    {Kind::slider20To20000, Setter::normalized, -kInf, 20.0f},
    {Kind::slider20To20000, Setter::normalized, 1e300, 20000.0f},
    // The slider's plain setter clamps to its range.
    {Kind::slider20To20000, Setter::plain, 5.0, 20.0f},
    {Kind::slider20To20000, Setter::plain, 30000.0, 20000.0f},
    {Kind::slider20To20000, Setter::plain, 20.0, 20.0f},
    {Kind::slider20To20000, Setter::plain, 20000.0, 20000.0f},
    {Kind::slider20To20000, Setter::plain, 440.0, 440.0f},
    {Kind::slider20To20000, Setter::plain, 19999.5, 19999.5f},
    {Kind::slider20To20000, Setter::plain, kNaN, 20.0f},
    {Kind::slider20To20000, Setter::plain, kInf, 20000.0f},
    {Kind::slider20To20000, Setter::plain, -kInf, 20.0f},
    {Kind::slider20To20000, Setter::plain, -1e300, 20.0f},

    // Buttons and toggles: 1 only above 0.5, compared as a double, so a value
    // that rounds to 0.5f but exceeds 0.5 still switches on.
    {Kind::button, Setter::normalized, 0.5, 0.0f},
    {Kind::button, Setter::normalized, 0.5000001, 1.0f},
    {Kind::button, Setter::normalized, 0.50000000001, 1.0f},
    {Kind::button, Setter::normalized, 0.0, 0.0f},
    {Kind::button, Setter::normalized, 1.0, 1.0f},
    {Kind::button, Setter::normalized, -1.0, 0.0f},
    {Kind::button, Setter::normalized, kNaN, 0.0f},
    {Kind::button, Setter::normalized, kInf, 1.0f},
    {Kind::checkButton, Setter::normalized, 0.5, 0.0f},
    {Kind::checkButton, Setter::normalized, 0.5000001, 1.0f},
    {Kind::checkButton, Setter::normalized, 0.50000000001, 1.0f},
    {Kind::checkButton, Setter::normalized, 0.25, 0.0f},
    {Kind::checkButton, Setter::normalized, 2.0, 1.0f},
    {Kind::checkButton, Setter::normalized, kNaN, 0.0f},
    {Kind::checkButton, Setter::normalized, -kInf, 0.0f},

    // Their plain setter clamps to [0, 1] without thresholding.
    {Kind::button, Setter::plain, 2.0, 1.0f},
    {Kind::button, Setter::plain, -3.0, 0.0f},
    {Kind::button, Setter::plain, 0.25, 0.25f},
    {Kind::button, Setter::plain, -0.0, 0.0f},
    {Kind::button, Setter::plain, kNaN, 1.0f},
    {Kind::button, Setter::plain, kInf, 1.0f},
    {Kind::button, Setter::plain, -kInf, 0.0f},
    {Kind::checkButton, Setter::plain, 2.0, 1.0f},
    {Kind::checkButton, Setter::plain, -3.0, 0.0f},
    {Kind::checkButton, Setter::plain, 0.75, 0.75f},
    {Kind::checkButton, Setter::plain, kNaN, 1.0f},
    {Kind::checkButton, Setter::plain, 1e300, 1.0f},

    // The base clamps both ways.
    {Kind::base, Setter::normalized, 0.75, 0.75f},
    {Kind::base, Setter::normalized, 1.5, 1.0f},
    {Kind::base, Setter::normalized, -0.5, 0.0f},
    {Kind::base, Setter::normalized, kNaN, 1.0f},
    {Kind::base, Setter::plain, 3.0, 1.0f},
    {Kind::base, Setter::plain, -0.0, 0.0f},
    {Kind::base, Setter::plain, kNaN, 1.0f},
};

// For the slider 20 to 20000, a normalized 0.25 gives 20 + 19980 * 0.25 = 5015 and 0.5 gives
// 10010. Anything beyond 0 to 1 ends at one of the limits.
TEST(ControlObjectSetters, StoreTheMappedAndClampedValueInTheZone)
{
    for (const SetterCase& c : kSetterCases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) +
                     (c.setter == Setter::normalized ? " setNormalized(" : " setPlain(") + std::to_string(c.value) +
                     ")");
        // No row expects 123, so a setter that leaves the zone alone fails in each case.
        float zone = 123.0f;
        auto control = makeControl(c.kind, &zone);
        if (c.setter == Setter::normalized)
            control->setNormalized(c.value);
        else
            control->setPlain(c.value);
        expectZone(zone, c.expected);
    }
}

TEST(ControlObjectSetters, SliderResMapsAQuarterToAQuarterAndBack)
{
    float zone = 0.5f;
    vstSlider res("res", &zone, 0.5f, 0.0f, 1.0f, 0.01f);
    res.setNormalized(0.25);
    // With limits 0 and 1 the mapping changes nothing, and 0.25 is exact in a float, so both
    // directions can be compared without a tolerance.
    EXPECT_EQ(zone, 0.25f);
    EXPECT_EQ(res.getNormalized(), 0.25f);
    char text[32];
    res.formatValue(text, sizeof text);
    EXPECT_STREQ(text, "0.250000");
}

TEST(ControlObjectSetters, SwitchReadsBackExactlyWhatItStoredAndShowsIt)
{
    struct Case {
        double value;
        float stored;
        const char* display;
    };
    const Case cases[] = {{0.5, 0.0f, "OFF"}, {0.5000001, 1.0f, "ON"}, {0.0, 0.0f, "OFF"}, {1.0, 1.0f, "ON"}};
    for (Kind kind : {Kind::button, Kind::checkButton}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kindName(kind)) + " " + std::to_string(c.value));
            // Starts at a value that is neither 0 nor 1, so both results show that the setter
            // wrote the zone.
            float zone = 0.25f;
            auto control = makeControl(kind, &zone);
            control->setNormalized(c.value);
            EXPECT_EQ(zone, c.stored);
            EXPECT_EQ(control->getNormalized(), c.stored);
            EXPECT_EQ(control->getPlain(), c.stored);
            char text[8];
            control->formatValue(text, sizeof text);
            EXPECT_STREQ(text, c.display);
        }
    }
}

// A switch reads back whatever its zone holds, which a plain write or the DSP
// may have left between 0 and 1; only its display thresholds.
TEST(ControlObjectDisplay, SwitchReadsItsZoneAndShowsOnOnlyAboveOneHalf)
{
    struct Case {
        float zone;
        const char* display;
    };
    // The float right after 0.5 is the smallest that shows "ON", which pins the comparison as
    // strictly greater. A NaN fails that comparison as it fails every ordered one, and so shows
    // "OFF".
    const Case cases[] = {
        {0.5f, "OFF"},  {std::nextafter(0.5f, 1.0f), "ON"},
        {0.25f, "OFF"}, {2.0f, "ON"},
        {-1.0f, "OFF"}, {std::numeric_limits<float>::quiet_NaN(), "OFF"},
    };
    for (Kind kind : {Kind::button, Kind::checkButton}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kindName(kind)) + " zone " + std::to_string(c.zone));
            float zone = c.zone;
            auto control = makeControl(kind, &zone);
            char text[8];
            control->formatValue(text, sizeof text);
            EXPECT_STREQ(text, c.display);
            // A NaN is unequal to itself, so reading it back cannot be tested with EXPECT_EQ; its
            // display was checked above.
            if (!std::isnan(c.zone)) {
                EXPECT_EQ(control->getNormalized(), c.zone);
                EXPECT_EQ(control->getPlain(), c.zone);
            }
        }
    }
}

// The getter computes (zone - min) / (max - min) and lets the result leave 0 to 1: for 20 to
// 20000, a zone of 39980 gives 39960 / 19980 = 2, and -19960 gives -1. A caller that needs a value
// within 0 to 1 has to clamp it itself.
TEST(ControlObjectGetters, SliderNormalisedValueIsNotClamped)
{
    struct Case {
        float min, max, zone, normalized;
    };
    const Case cases[] = {
        {20.0f, 20000.0f, 10010.0f, 0.5f}, {20.0f, 20000.0f, 39980.0f, 2.0f}, {20.0f, 20000.0f, -19960.0f, -1.0f},
        {0.0f, 10.0f, 25.0f, 2.5f},        {0.0f, 10.0f, -5.0f, -0.5f},       {-1.0f, 1.0f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " zone " + std::to_string(c.zone));
        float zone = c.zone;
        vstSlider slider("s", &zone, c.min, c.min, c.max, 0.5f);
        EXPECT_EQ(slider.getNormalized(), c.normalized);
        EXPECT_EQ(slider.getPlain(), c.zone);
    }
}

TEST(ControlObjectConstruction, SliderKeepsItsDeclarationAndLeavesTheZoneAlone)
{
    // Outside the range of -2 to 3 and different from the init of 0.5, so the constructor is
    // caught if it either clamps the zone or initialises it.
    float zone = 7.0f;
    vstSlider slider("wet", &zone, 0.5f, -2.0f, 3.0f, 0.25f);
    EXPECT_EQ(zone, 7.0f);
    EXPECT_EQ(slider.zone(), &zone);
    EXPECT_EQ(slider.init(), 0.5f);
    EXPECT_EQ(slider.min(), -2.0f);
    EXPECT_EQ(slider.max(), 3.0f);
    EXPECT_EQ(slider.step(), 0.25f);
    // The step 0.25 becomes 2.5 and then 25, which is whole after two multiplications by ten.
    EXPECT_EQ(slider.precision(), 2);
}

// The last field is the text for a zone of 0.5 at that precision, so each row checks the count of
// decimals and its use together.
struct PrecisionCase {
    float step;
    std::int32_t precision;
    const char* displayOfHalf;
};

// Scaling by ten is a single-precision multiply each time, so most decimal
// steps never become whole and reach the cap of six.
const PrecisionCase kPrecisionCases[] = {
    {1.0f, 0, "0"},
    {2.0f, 0, "0"},
    {0.1f, 1, "0.5"},
    {0.2f, 1, "0.5"},
    {0.5f, 1, "0.5"},
    {0.6f, 1, "0.5"},
    {0.05f, 2, "0.50"},
    {0.25f, 2, "0.50"},
    {0.125f, 3, "0.500"},
    {0.01f, 6, "0.500000"},
    {0.02f, 6, "0.500000"},
    {0.04f, 6, "0.500000"},
    {0.001f, 6, "0.500000"},
    {std::numeric_limits<float>::quiet_NaN(), 0, "0"},
    {std::numeric_limits<float>::infinity(), 0, "0"},
    {-std::numeric_limits<float>::infinity(), 0, "0"},
};

// Each step is tried on precisionForStep() and on a slider, so the two cannot drift apart. For
// example 0.125 goes through 1.25 and 12.5 to 125, three steps, and 0.5 then reads "0.500". A step
// that is NaN or infinite gives 0 decimals.
TEST(ControlObjectDisplay, PrecisionFollowsTheStep)
{
    for (const PrecisionCase& c : kPrecisionCases) {
        SCOPED_TRACE("step " + std::to_string(c.step));
        EXPECT_EQ(precisionForStep(c.step), c.precision);
        float zone = 0.5f;
        vstSlider slider("s", &zone, 0.0f, 0.0f, 1.0f, c.step);
        EXPECT_EQ(slider.precision(), c.precision);
        char text[32];
        slider.formatValue(text, sizeof text);
        EXPECT_STREQ(text, c.displayOfHalf);
    }
}

// With a whole step the value passes through a 32-bit integer before it becomes text. That is why
// -0.5 reads "0" without a minus sign, and why 3e9 stops at 2147483647.
TEST(ControlObjectDisplay, WholeStepSliderTruncatesTowardZero)
{
    struct Case {
        float zone;
        const char* display;
    };
    const Case cases[] = {
        {2.9f, "2"},
        {-2.9f, "-2"},
        {-0.5f, "0"},
        {1234567.0f, "1234567"},
        // Beyond int32, and not a number: the documented saturation.
        {3e9f, "2147483647"},
        {-3e9f, "-2147483648"},
        {std::numeric_limits<float>::quiet_NaN(), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("zone " + std::to_string(c.zone));
        float zone = c.zone;
        // Some zones lie far outside -10 to 10 and are still shown as they are, so the display
        // does not clamp to the slider's range.
        vstSlider slider("s", &zone, 0.0f, -10.0f, 10.0f, 1.0f);
        char text[32];
        slider.formatValue(text, sizeof text);
        EXPECT_STREQ(text, c.display);
    }
}

// Converting a double that does not fit an int32 is undefined in C++, so the function has to
// settle such values itself: too large gives the maximum, too small the minimum, and NaN gives 0.
TEST(ControlObjectDisplay, SaturatingTruncate)
{
    struct Case {
        double value;
        std::int32_t expected;
    };
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // The rows sit close to the limits. 2147483646.5 still truncates to one below the maximum,
    // 2147483647.0 is the maximum itself, and 2147483648.0 is the first whole number beyond it.
    // -2147483648.9 loses its fraction and lands on the minimum.
    const Case cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {0.0, 0},
        {-0.999, 0},
        {2147483646.5, 2147483646},
        {2147483647.0, kMax},
        {2147483648.0, kMax},
        {1e300, kMax},
        {kInf, kMax},
        {-2147483648.9, kMin},
        {-kInf, kMin},
        {kNaN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value));
        EXPECT_EQ(saturatingTruncate(c.value), c.expected);
    }
}

// The base shows its zone without clamping, although its setters clamp to 0 to 1.
TEST(ControlObjectDisplay, BaseShowsSixDecimals)
{
    struct Case {
        float zone;
        const char* display;
    };
    const Case cases[] = {
        {0.5f, "0.500000"},
        {-2.25f, "-2.250000"},
        {FLT_MAX, "340282346638528859811704183484516925440.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        float zone = c.zone;
        vstUIObject base("base", &zone);
        // The longest text, for FLT_MAX, has 39 digits, a point and six decimals; with the
        // terminator that is 47 bytes.
        char text[64];
        base.formatValue(text, sizeof text);
        EXPECT_STREQ(text, c.display);
    }
}

// A byte from 0x80 up counts as negative: 0xff adds -1, so "a" followed by it gives 97 - 1 = 96.
// Whether plain char is signed depends on the platform, so the sum must not rest on it if it is to
// be the same everywhere.
TEST(ControlObjectLabel, ChecksumSumsTheBytesAsSignedValues)
{
    struct Case {
        const char* label;
        std::int32_t sum;
    };
    const Case cases[] = {
        {"", 0},
        {"res", 114 + 101 + 115},
        {"wet", 119 + 101 + 116},
        {"bypass", 98 + 121 + 112 + 97 + 115 + 115},
        {"\x7f", 127},
        {"\x80", -128},
        {"\xff", -1},
        {"a\xff", 97 - 1},
        {"\xc3\xa9", -61 + -87},  // "é" in UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        float zone = 0.0f;
        for (Kind kind : {Kind::base, Kind::button, Kind::checkButton}) {
            // Built here and not through makeControl(), which gives each kind a fixed label.
            std::unique_ptr<vstUIObject> control;
            if (kind == Kind::base) control = std::make_unique<vstUIObject>(c.label, &zone);
            if (kind == Kind::button) control = std::make_unique<vstButton>(c.label, &zone);
            if (kind == Kind::checkButton) control = std::make_unique<vstCheckButton>(c.label, &zone);
            EXPECT_EQ(control->labelChecksum(), c.sum) << kindName(kind);
        }
        // Kept apart from the loop because its constructor needs a range and a step as well.
        vstSlider slider(c.label, &zone, 0.0f, 0.0f, 1.0f, 0.1f);
        EXPECT_EQ(slider.labelChecksum(), c.sum) << "vstSlider";
    }
}

// A text operation writes into buf, a guard-filled buffer of kBufferSize, told
// that its capacity is capacity; afterwards buf must hold the first
// min(capacity - 1, |full|) bytes of full, a terminator, and guard bytes after.
constexpr std::size_t kBufferSize = 80;

// For the 20-character label a capacity of 5 keeps four characters and a terminator, and a
// capacity of 24 keeps all 20. The buffer has to be filled with kGuard beforehand, and full must
// be shorter than kBufferSize for the check to stay inside it.
void expectBoundedWrite(const char* buf, std::size_t capacity, const std::string& full)
{
    std::size_t written = 0;
    // With a capacity of 0 not even a terminator may be written, so the guard check below starts
    // at byte 0. The condition also keeps capacity - 1 from wrapping round to a huge unsigned
    // number.
    if (capacity > 0) {
        std::size_t kept = std::min(capacity - 1, full.size());
        EXPECT_EQ(std::string(buf, kept), full.substr(0, kept));
        EXPECT_EQ(buf[kept], '\0');
        written = kept + 1;
    }
    for (std::size_t i = written; i < kBufferSize; ++i) {
        if (buf[i] != kGuard) {
            ADD_FAILURE() << "byte " << i << " written";
            // One report is enough; an overrun would otherwise add a failure for each byte.
            break;
        }
    }
}

TEST(ControlObjectLabel, CopyWritesTheWholeLabelAndNoMore)
{
    const std::string label = "abcdefghijklmnopqrst";
    ASSERT_EQ(label.size(), 20u);
    float zone = 0.0f;
    vstSlider slider(label.c_str(), &zone, 0.0f, 0.0f, 1.0f, 0.1f);

    char buf[kBufferSize];
    std::memset(buf, kGuard, sizeof buf);
    slider.copyLabel(buf, sizeof buf);
    EXPECT_STREQ(buf, label.c_str());
    // The label fills bytes 0 to 19 and the terminator is byte 20, so byte 21 is the first one
    // that must still be untouched.
    EXPECT_EQ(buf[21], kGuard) << "the 22nd byte";

    // Every capacity from nothing to more than enough.
    for (std::size_t capacity = 0; capacity <= 24; ++capacity) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        // Filled anew for each capacity, as the text of the round before would look like a write
        // past the end.
        std::memset(buf, kGuard, sizeof buf);
        slider.copyLabel(buf, capacity);
        expectBoundedWrite(buf, capacity, label);
    }
}

TEST(ControlObjectDisplay, FormatNeverWritesPastTheCapacity)
{
    struct Case {
        const char* name;
        // A plain function pointer suffices because the lambdas below capture nothing; each gets
        // its zone as an argument. The zone value and the full text that belongs to it stand next
        // to it in the row.
        std::unique_ptr<vstUIObject> (*make)(float*);
        float zone;
        const char* full;
    };
    const Case cases[] = {
        {"slider six decimals",
         [](float* z) -> std::unique_ptr<vstUIObject> {
             // The step of 0.01 selects six decimals, and 12345.5 is exact in a float, so the text
             // has no rounding digits.
             return std::make_unique<vstSlider>("s", z, 0.0f, 0.0f, 1e6f, 0.01f);
         },
         12345.5f, "12345.500000"},
        {"slider two decimals",
         [](float* z) -> std::unique_ptr<vstUIObject> {
             return std::make_unique<vstSlider>("s", z, 0.0f, -1.0f, 1.0f, 0.25f);
         },
         -0.5f, "-0.50"},
        {"slider whole step",
         [](float* z) -> std::unique_ptr<vstUIObject> {
             // A whole step takes the integer path, so this row covers the bounds of a different
             // way of formatting.
             return std::make_unique<vstSlider>("s", z, 0.0f, -1e7f, 1e7f, 1.0f);
         },
         -1234567.0f, "-1234567"},
        {"toggle off",
         [](float* z) -> std::unique_ptr<vstUIObject> { return std::make_unique<vstCheckButton>("t", z); }, 0.0f,
         "OFF"},
        {"button on", [](float* z) -> std::unique_ptr<vstUIObject> { return std::make_unique<vstButton>("b", z); },
         1.0f, "ON"},
        {"base largest float",
         [](float* z) -> std::unique_ptr<vstUIObject> { return std::make_unique<vstUIObject>("o", z); }, FLT_MAX,
         "340282346638528859811704183484516925440.000000"},
    };
    for (const Case& c : cases) {
        float zone = c.zone;
        // One control serves all capacities of a case, so formatting must leave the zone as it
        // found it.
        auto control = c.make(&zone);
        const std::string full = c.full;
        // Runs from nothing, through every cut, to the exact fit at full.size() + 1 and one byte
        // to spare. The longest text has 46 characters, so the capacity reaches 48 and stays below
        // the 80 bytes of buf.
        for (std::size_t capacity = 0; capacity <= full.size() + 2; ++capacity) {
            SCOPED_TRACE(std::string(c.name) + ", capacity " + std::to_string(capacity));
            char buf[kBufferSize];
            std::memset(buf, kGuard, sizeof buf);
            control->formatValue(buf, capacity);
            expectBoundedWrite(buf, capacity, full);
        }
    }
}

}  // namespace
