// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "MetadataKeys.h"
#include "ReverbTestSupport.h"

namespace {

using reverbtest::bitsOf;
using reverbtest::makeBlankReverb;
using reverbtest::makeReverb;
using reverbtest::stateBytes;

// One collector call with all of its arguments; texts are kept as pointers
// (their identity matters) and floats as bit patterns.
struct Call {
    std::string operation;
    const char* label = nullptr;
    // The address of the control's float; comparing it shows that a control is tied to the right
    // member of the DSP.
    float* zone = nullptr;
    std::uint32_t init = 0, min = 0, max = 0, step = 0;
    const char* key = nullptr;
    const char* value = nullptr;
};

// Turns each UI call into one Call at the end of fCalls, so that a whole declaration can be
// compared as a list. The fields are filled by position, which is why calls without certain
// arguments pass zeros or null as placeholders; trailing fields keep their defaults.
class RecordingUI : public UI {
public:
    void openTabGroup(const char* label) override { fCalls.push_back({"openTabGroup", label}); }
    void openRowGroup(const char* label) override { fCalls.push_back({"openRowGroup", label}); }
    void openColumnGroup(const char* label) override { fCalls.push_back({"openColumnGroup", label}); }
    void closeGroup() override { fCalls.push_back({"closeGroup"}); }
    void addMomentaryButton(const char* label, float* zone) override
    {
        fCalls.push_back({"addMomentaryButton", label, zone});
    }
    void addToggleButton(const char* label, float* zone) override
    {
        fCalls.push_back({"addToggleButton", label, zone});
    }
    void addColumnSlider(const char* label, float* zone, float init, float min, float max, float step) override
    {
        fCalls.push_back({"addColumnSlider", label, zone, bitsOf(init), bitsOf(min), bitsOf(max), bitsOf(step)});
    }
    void addRowSlider(const char* label, float* zone, float init, float min, float max, float step) override
    {
        fCalls.push_back({"addRowSlider", label, zone, bitsOf(init), bitsOf(min), bitsOf(max), bitsOf(step)});
    }
    void addNumberBox(const char* label, float* zone, float init, float min, float max, float step) override
    {
        fCalls.push_back({"addNumberBox", label, zone, bitsOf(init), bitsOf(min), bitsOf(max), bitsOf(step)});
    }
    void addRowMeter(const char* label, float* zone, float min, float max) override
    {
        // A meter has no initial value; the 0 takes that place so that the limits land in min and
        // max.
        fCalls.push_back({"addRowMeter", label, zone, 0, bitsOf(min), bitsOf(max)});
    }
    void addColumnMeter(const char* label, float* zone, float min, float max) override
    {
        fCalls.push_back({"addColumnMeter", label, zone, 0, bitsOf(min), bitsOf(max)});
    }
    // The file list goes into the key field, as Call has no field for it, and the slot pointer is
    // not recorded.
    void addSampleFile(const char* label, const char* fileList, SoundFileSlot**) override
    {
        fCalls.push_back({"addSampleFile", label, nullptr, 0, 0, 0, 0, fileList});
    }
    void attachMetadata(float* zone, const char* key, const char* value) override
    {
        fCalls.push_back({"attachMetadata", nullptr, zone, 0, 0, 0, 0, key, value});
    }

    std::vector<Call> fCalls;
};

// strcmp must not be given a null pointer, so a missing text counts as different.
bool sameText(const char* actual, const char* expected)
{
    return actual != nullptr && std::strcmp(actual, expected) == 0;
}

TEST(ReverbDeclaration, DeclaresTheThreeControlsInOrderWithTheirExactArguments)
{
    auto reverb = makeBlankReverb();
    // Sentinels: the declaration must not write the zones.
    reverb->fBypass = 7.0f;
    reverb->fRes = 8.0f;
    reverb->fWet = 9.0f;
    RecordingUI collector;
    reverb->declareControls(&collector);

    // Floats as their IEEE 754 bits: 0x3F000000 is 0.5 and 0x3F800000 is 1.0. Comparing bits
    // leaves no room for rounding in a declared range.
    constexpr std::uint32_t kZero = 0x00000000u, kHalf = 0x3F000000u, kOne = 0x3F800000u;
    constexpr std::uint32_t kStep = 0x3C23D70Au;  // the float nearest to 0.01
    struct Expected {
        const char* operation;
        const char* label;
        float* zone;
        std::uint32_t init, min, max, step;
        const char* value;
    };
    // The order is part of what is checked: the style for a zone comes before the slider on that
    // zone, and the group closes last.
    const Expected expected[] = {
        {"openColumnGroup", "Mossgarden", nullptr, 0, 0, 0, 0, nullptr},
        {"addToggleButton", "bypass", &reverb->fBypass, 0, 0, 0, 0, nullptr},
        {"attachMetadata", nullptr, &reverb->fRes, 0, 0, 0, 0, "knob"},
        {"addColumnSlider", "res", &reverb->fRes, kHalf, kZero, kOne, kStep, nullptr},
        {"attachMetadata", nullptr, &reverb->fWet, 0, 0, 0, 0, "knob"},
        {"addColumnSlider", "wet", &reverb->fWet, kZero, kZero, kOne, kStep, nullptr},
        {"closeGroup", nullptr, nullptr, 0, 0, 0, 0, nullptr},
    };
    // The sizes must agree before the loop, which indexes the recorded calls by the length of the
    // expected list.
    ASSERT_EQ(collector.fCalls.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const Call& call = collector.fCalls[i];
        const Expected& want = expected[i];
        EXPECT_EQ(call.operation, want.operation);
        if (want.label != nullptr) {
            // A null label is printed as a word, because streaming a null char pointer is
            // undefined.
            EXPECT_TRUE(sameText(call.label, want.label)) << (call.label ? call.label : "(null)");
        }
        EXPECT_EQ(call.zone, want.zone);
        EXPECT_EQ(call.init, want.init);
        EXPECT_EQ(call.min, want.min);
        EXPECT_EQ(call.max, want.max);
        EXPECT_EQ(call.step, want.step);
        if (want.value != nullptr) {
            // Readers match keys by address, so the key must be the constant itself.
            EXPECT_EQ(call.key, metadata::kStyle);
            EXPECT_TRUE(sameText(call.value, want.value));
        }
    }
    EXPECT_EQ(reverb->fBypass, 7.0f);
    EXPECT_EQ(reverb->fRes, 8.0f);
    EXPECT_EQ(reverb->fWet, 9.0f);
}

// nullptr stands for a value the table gives only by role: any non-empty text.
struct MetadataPair {
    const char* key;
    const char* value;
};
// The number of rows is also the expected size of the sink, so a pair added to the DSP's metadata
// needs a row here.
constexpr MetadataPair kMetadata[] = {
    {"compilation_options", "-single -scal -I libraries/ -I project/ -lang wasm"},
    {"delays_lib_name", "Zemno Delay Library"},
    {"delays_lib_version", "0.1"},
    {"filename", "Mossgarden.dsp"},
    {"filters_lib_allpass_comb_author", nullptr},
    {"filters_lib_allpass_comb_copyright", nullptr},
    {"filters_lib_allpass_comb_license", nullptr},
    {"filters_lib_lowpass0_highpass1", nullptr},
    {"filters_lib_name", "Zemno Filters Library"},
    {"library_path", "ZemnoDSP"},
    {"maths_lib_author", nullptr},
    {"maths_lib_copyright", nullptr},
    {"maths_lib_license", nullptr},
    {"maths_lib_name", "Zemno Math Library"},
    {"maths_lib_version", "2.1"},
    {"name", "Mossgarden"},
    {"reverbs_lib_name", "Zemno Reverb Library"},
    {"reverbs_lib_version", "0.0"},
};

// The value stored under the key with this text; null when there is none.
// Fails the test if two stored keys have the same text.
const char* valueByText(const MetadataSink& sink, const char* keyText)
{
    const char* found = nullptr;
    int matches = 0;
    for (const auto& [key, value] : sink.pairs()) {
        // Compares the text and not the address, so it also finds a key that was stored from a
        // different string constant.
        if (std::strcmp(key, keyText) == 0) {
            found = value;
            ++matches;
        }
    }
    EXPECT_LE(matches, 1) << keyText;
    return found;
}

TEST(ReverbMetadata, StoresTheEighteenPairs)
{
    auto reverb = makeBlankReverb();
    MetadataSink sink;
    reverb->reportMetadata(&sink);

    // The size check completes the loop: each row's key must be found, the keys in the table all
    // differ, and the count then leaves no room for an additional pair.
    EXPECT_EQ(sink.size(), std::size(kMetadata));
    for (const MetadataPair& pair : kMetadata) {
        SCOPED_TRACE(pair.key);
        const char* value = valueByText(sink, pair.key);
        // Stops the test on a missing key, since the string checks below would read through the
        // null.
        ASSERT_NE(value, nullptr);
        if (pair.value != nullptr) {
            EXPECT_STREQ(value, pair.value);
        } else {
            EXPECT_GT(std::strlen(value), 0u);
        }
    }
    // These values are not spelled out in the table, but they can still be held against each
    // other.
    EXPECT_STREQ(valueByText(sink, "filters_lib_lowpass0_highpass1"),
                 valueByText(sink, "filters_lib_allpass_comb_copyright"));
    EXPECT_STREQ(valueByText(sink, "maths_lib_copyright"), valueByText(sink, "maths_lib_author"));
}

TEST(ReverbMetadata, NameIsFoundUnderTheSharedKeyAndAuthorAndVersionAreAbsent)
{
    auto reverb = makeBlankReverb();
    MetadataSink sink;
    reverb->reportMetadata(&sink);
    // The lookup uses the shared constant itself. A null default makes an absent key show up as
    // null in the lines below.
    EXPECT_STREQ(sink.find(metadata::kName, nullptr), "Mossgarden");
    EXPECT_EQ(sink.find(metadata::kAuthor, nullptr), nullptr);
    EXPECT_EQ(sink.find(metadata::kVersion, nullptr), nullptr);
    // The search by text rules out that the key is there under another address, where a lookup by
    // address would miss it.
    EXPECT_EQ(valueByText(sink, "author"), nullptr);
    EXPECT_EQ(valueByText(sink, "version"), nullptr);
}

TEST(ReverbMetadata, StoringTwiceKeepsEighteenPairsAndChangesNothingOfTheInstance)
{
    auto reverb = makeReverb(44100, 1.0f, 0.5f, 0.7f);
    // Some sound is rendered first, so that the comparison covers an instance in use and not just
    // its starting state.
    reverbtest::renderBlock(*reverb, reverbtest::noiseWithImpulses(2000, 3u));
    const std::vector<unsigned char> before = stateBytes(*reverb);
    MetadataSink sink;
    reverb->reportMetadata(&sink);
    // A copy, so that the second report cannot change what it is compared with.
    const auto first = sink.pairs();
    reverb->reportMetadata(&sink);
    EXPECT_EQ(sink.size(), std::size(kMetadata));
    // The second report has to replace or skip the pairs already there; appending them again would
    // give 36.
    EXPECT_EQ(sink.pairs(), first);
    EXPECT_EQ(stateBytes(*reverb), before);
}

}  // namespace
