// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MetadataKeys.h"
#include "mydsp.h"
#include "vstUI.h"
#include "vstUIObject.h"

namespace {

// Checks what a vstUI collects when controls are declared to it: the table of control objects, the
// positions of the specially labelled ones, and the metadata attached to zones, a zone being the
// float that a control reads and writes. One group of tests lets the reverb's mydsp declare its
// real controls; another feeds tables of adder calls through declare() and compares the result
// with expected positions. Controls keep pointers to their zones, so the zones have to stay in
// place for as long as the collector is used. The last test deletes a filled collector through its
// base type.
std::string labelOf(vstUIObject* control)
{
    char text[64];
    control->copyLabel(text, sizeof text);
    return text;
}

// Positions in fUITable, with -1 for a label that no control took. The tables below fill this by
// position, so the order freq, gain, gate, prevFreq, pitchBend must stay as it is.
struct SpecialIndices {
    int freq, gain, gate, prevFreq, pitchBend;
};

void expectIndices(const vstUI& ui, const SpecialIndices& expected)
{
    EXPECT_EQ(ui.fFreqIndex, expected.freq) << "freq";
    EXPECT_EQ(ui.fGainIndex, expected.gain) << "gain";
    EXPECT_EQ(ui.fGateIndex, expected.gate) << "gate";
    EXPECT_EQ(ui.fPrevFreqIndex, expected.prevFreq) << "prevfreq";
    EXPECT_EQ(ui.fPitchBendIndex, expected.pitchBend) << "pitchbend";
}

constexpr SpecialIndices kNone = {-1, -1, -1, -1, -1};

TEST(Collector, StartsEmpty)
{
    vstUI ui;
    EXPECT_TRUE(ui.fUITable.empty());
    EXPECT_TRUE(ui.fZoneMetadata.empty());
    expectIndices(ui, kNone);
}

class ReverbCollector : public ::testing::Test {
protected:
    void SetUp() override
    {
        fDSP.reset(new mydsp());
        // Comes before the declaration, and collecting writes no zone. The values the tests read
        // from the zones, such as 0.5 for res, are therefore those the DSP itself put there.
        fDSP->prepare(44100);
        fDSP->declareControls(&fUI);
    }

    // Declared before fUI and so destroyed after it: the controls in fUI point at floats inside
    // this object.
    std::unique_ptr<mydsp> fDSP;
    vstUI fUI;
};

TEST_F(ReverbCollector, TableHoldsBypassResAndWetInOrder)
{
    ASSERT_EQ(fUI.fUITable.size(), 3u);

    // The init field is compared for sliders alone; the bypass row carries it just to fill the
    // place.
    struct Row {
        const char* label;
        float* zone;
        bool slider;
        float init;
        const char* display;
    };
    const Row rows[] = {
        {"bypass", &fDSP->fBypass, false, 0.0f, "OFF"},
        {"res", &fDSP->fRes, true, 0.5f, "0.500000"},
        {"wet", &fDSP->fWet, true, 0.0f, "0.000000"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("position " + std::to_string(i));
        vstUIObject* control = fUI.fUITable[i];
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(labelOf(control), rows[i].label);
        // The control must work on the DSP's own member and not on a copy, or a host's change
        // would not reach the sound.
        EXPECT_EQ(control->zone(), rows[i].zone);
        char text[32];
        control->formatValue(text, sizeof text);
        EXPECT_STREQ(text, rows[i].display);
        if (rows[i].slider) {
            auto* slider = dynamic_cast<vstSlider*>(control);
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->init(), rows[i].init);
            EXPECT_EQ(slider->min(), 0.0f);
            EXPECT_EQ(slider->max(), 1.0f);
            EXPECT_EQ(slider->step(), 0.01f);
            // The step 0.01f does not become whole when multiplied by ten in single precision, so
            // the precision ends at its cap of six and 0.5 reads "0.500000".
            EXPECT_EQ(slider->precision(), 6);
        } else {
            EXPECT_NE(dynamic_cast<vstCheckButton*>(control), nullptr);
        }
    }

    // Writes 1 to fDSP->fBypass through the zone; the text is then made from the zone, which shows
    // that writing and display share it.
    fUI.fUITable[0]->setNormalized(1.0);
    char text[8];
    fUI.fUITable[0]->formatValue(text, sizeof text);
    EXPECT_STREQ(text, "ON");
}

TEST_F(ReverbCollector, DeclaresNoVoiceControl) { expectIndices(fUI, kNone); }

TEST_F(ReverbCollector, KnobsCarryTheirStyleUnderTheSharedKeyOnly)
{
    // Same text, another address: keys are matched by pointer.
    static const char kOtherStyle[] = "style";
    // Proves that the two texts are equal, so that the null result for kOtherStyle further down
    // can come from the differing address alone.
    ASSERT_STREQ(kOtherStyle, metadata::kStyle);

    for (float* zone : {&fDSP->fRes, &fDSP->fWet}) {
        const char* style = fUI.findMetadata(zone, metadata::kStyle);
        ASSERT_NE(style, nullptr);
        EXPECT_STREQ(style, "knob");
        EXPECT_EQ(fUI.findMetadata(zone, kOtherStyle), nullptr);
        EXPECT_EQ(fUI.findMetadata(zone, metadata::kUnit), nullptr);
    }
    EXPECT_EQ(fUI.fZoneMetadata.count(&fDSP->fBypass), 0u);
    // Exactly res and wet have an entry, so the reverb attaches nothing to another zone or to the
    // null zone.
    EXPECT_EQ(fUI.fZoneMetadata.size(), 2u);
}

// A declaration as a list of adder calls, so that each case below is data.
enum class Adder { momentary, toggle, columnSlider, rowSlider, numberBox, rowMeter, columnMeter, sampleFile };

struct Declared {
    Adder adder;
    const char* label;
};

// Tells which adders take a position in fUITable. Meters and sample files do not, so a control's
// position can be smaller than its index in the declaration.
bool makesControl(Adder adder)
{
    return adder != Adder::rowMeter && adder != Adder::columnMeter && adder != Adder::sampleFile;
}

// The expected positions count controls, not entries of the declaration.
struct IndexCase {
    const char* name;
    std::vector<Declared> declaration;
    SpecialIndices expected;
};

// In the second case gain, gate, freq, prevfreq and pitchbend are declared in that order, which
// gives {2, 0, 1, 3, 4}. In the last case "a" takes position 0, the two meters and the sample file
// take none, so the slider "freq", fifth in the list, gets position 1 and "pitchbend" position 2.
const IndexCase kIndexCases[] = {
    {"nothing but groups", {}, kNone},
    {"each label through each slider adder",
     {{Adder::columnSlider, "gain"},
      {Adder::rowSlider, "gate"},
      {Adder::numberBox, "freq"},
      {Adder::columnSlider, "prevfreq"},
      {Adder::rowSlider, "pitchbend"}},
     {2, 0, 1, 3, 4}},
    {"number box and row slider take the others",
     {{Adder::rowSlider, "freq"},
      {Adder::numberBox, "gain"},
      {Adder::columnSlider, "gate"},
      {Adder::numberBox, "prevfreq"},
      {Adder::numberBox, "pitchbend"}},
     {0, 1, 2, 3, 4}},
    {"momentary button is the gate", {{Adder::toggle, "bypass"}, {Adder::momentary, "gate"}}, {-1, -1, 1, -1, -1}},
    {"toggle is never special",
     {{Adder::toggle, "gate"},
      {Adder::toggle, "freq"},
      {Adder::toggle, "gain"},
      {Adder::toggle, "prevfreq"},
      {Adder::toggle, "pitchbend"}},
     kNone},
    {"momentary button answers to gate only",
     {{Adder::momentary, "freq"},
      {Adder::momentary, "gain"},
      {Adder::momentary, "prevfreq"},
      {Adder::momentary, "pitchbend"}},
     kNone},
    {"second freq wins",
     {{Adder::columnSlider, "freq"}, {Adder::rowSlider, "x"}, {Adder::numberBox, "freq"}},
     {2, -1, -1, -1, -1}},
    {"a later toggle gate leaves the slider gate",
     {{Adder::columnSlider, "gate"}, {Adder::toggle, "gate"}},
     {-1, -1, 0, -1, -1}},
    {"slider gate after button gate wins",
     {{Adder::momentary, "gate"}, {Adder::columnSlider, "gate"}, {Adder::momentary, "other"}},
     {-1, -1, 1, -1, -1}},
    {"near misses are ordinary",
     {{Adder::columnSlider, "Freq"},
      {Adder::columnSlider, "freqx"},
      {Adder::columnSlider, "xfreq"},
      {Adder::columnSlider, "fre"},
      {Adder::columnSlider, "freq "},
      {Adder::columnSlider, "GAIN"},
      {Adder::momentary, "Gate"},
      {Adder::columnSlider, "prevFreq"},
      {Adder::columnSlider, "pitch"},
      {Adder::columnSlider, ""}},
     kNone},
    {"meters and a sound-file input make no position",
     {{Adder::columnSlider, "a"},
      {Adder::rowMeter, "freq"},
      {Adder::columnMeter, "gain"},
      {Adder::sampleFile, "gate"},
      {Adder::rowSlider, "freq"},
      {Adder::columnMeter, "level"},
      {Adder::numberBox, "pitchbend"}},
     {1, -1, -1, -1, 2}},
};

// Declares case.declaration into ui, wrapped in groups that must leave no
// trace, and with metadata that must make no control.
void declare(vstUI& ui, const std::vector<Declared>& declaration, std::vector<float>& zones)
{
    // Sized once, before an address is taken: growing the vector later could move its floats away
    // from the controls that point at them. The fill of 9 lies inside the sliders' range of 0 to
    // 10 but is not their init of 0.5, so a control that wrote its init would be noticed.
    zones.assign(declaration.size(), 9.0f);
    ui.openTabGroup("tabs");
    ui.openRowGroup("row");
    ui.attachMetadata(nullptr, metadata::kName, "nothing in particular");
    for (std::size_t i = 0; i < declaration.size(); ++i) {
        const char* label = declaration[i].label;
        float* zone = &zones[i];
        ui.openColumnGroup("column");
        switch (declaration[i].adder) {
        case Adder::momentary: ui.addMomentaryButton(label, zone); break;
        case Adder::toggle: ui.addToggleButton(label, zone); break;
        case Adder::columnSlider: ui.addColumnSlider(label, zone, 0.5f, 0.0f, 10.0f, 0.5f); break;
        case Adder::rowSlider: ui.addRowSlider(label, zone, 0.5f, 0.0f, 10.0f, 0.5f); break;
        case Adder::numberBox: ui.addNumberBox(label, zone, 0.5f, 0.0f, 10.0f, 0.5f); break;
        case Adder::rowMeter: ui.addRowMeter(label, zone, 0.0f, 1.0f); break;
        case Adder::columnMeter: ui.addColumnMeter(label, zone, 0.0f, 1.0f); break;
        // Takes no zone, so zones[i] stays unused for this entry.
        case Adder::sampleFile: ui.addSampleFile(label, "a.wav;b.wav", nullptr); break;
        }
        ui.closeGroup();
    }
    // The column groups were closed inside the loop; these two calls close the row and the tab
    // group.
    ui.closeGroup();
    ui.closeGroup();
}

TEST(CollectorIndices, FollowTheSpecialLabelRules)
{
    for (const IndexCase& c : kIndexCases) {
        SCOPED_TRACE(c.name);
        vstUI ui;
        std::vector<float> zones;
        declare(ui, c.declaration, zones);

        // One control per button, toggle, slider or number box, in order,
        // whatever its label, each on its own zone and of its adder's kind.
        std::size_t position = 0;
        for (std::size_t i = 0; i < c.declaration.size(); ++i) {
            const Declared& d = c.declaration[i];
            // From here on i and position may differ: the zone is found by i, the control by
            // position.
            if (!makesControl(d.adder)) continue;
            ASSERT_LT(position, ui.fUITable.size());
            vstUIObject* control = ui.fUITable[position];
            SCOPED_TRACE("position " + std::to_string(position));
            EXPECT_EQ(labelOf(control), d.label);
            EXPECT_EQ(control->zone(), &zones[i]);
            switch (d.adder) {
            case Adder::momentary: EXPECT_NE(dynamic_cast<vstButton*>(control), nullptr); break;
            case Adder::toggle: EXPECT_NE(dynamic_cast<vstCheckButton*>(control), nullptr); break;
            // Covers the column slider, the row slider and the number box, which all yield a
            // vstSlider; the adders without a control were skipped above.
            default: EXPECT_NE(dynamic_cast<vstSlider*>(control), nullptr); break;
            }
            ++position;
        }
        // The loop found each expected control; equal sizes show that no further one was made.
        EXPECT_EQ(ui.fUITable.size(), position);
        expectIndices(ui, c.expected);

        // Collecting never writes a zone.
        for (float zone : zones) EXPECT_EQ(zone, 9.0f);
    }
}

TEST(CollectorMetadata, IsKeptPerZoneAndKeyPointer)
{
    static const char kOtherUnit[] = "unit";
    float zone = 0.0f;
    float lonely = 0.0f;
    vstUI ui;

    // Attached before the control exists, as the reverb does, and twice.
    ui.attachMetadata(&zone, metadata::kUnit, "Hz");
    // The same zone and key pointer again, so "dB" replaces "Hz" and does not add a second pair.
    ui.attachMetadata(&zone, metadata::kUnit, "dB");
    ui.attachMetadata(&zone, kOtherUnit, "ms");
    ui.addColumnSlider("level", &zone, 0.0f, 0.0f, 1.0f, 0.1f);
    // This zone gets no control at all, yet its metadata is kept. The null zone below is a key
    // like another.
    ui.attachMetadata(&lonely, metadata::kStyle, "knob");
    ui.attachMetadata(nullptr, metadata::kAuthor, "nobody");

    ASSERT_EQ(ui.fUITable.size(), 1u);
    // The entries are zone, lonely and the null pointer.
    ASSERT_EQ(ui.fZoneMetadata.size(), 3u);

    ASSERT_EQ(ui.fZoneMetadata.count(&zone), 1u);
    const vstUI::MetadataMap& pairs = *ui.fZoneMetadata.at(&zone);
    // Two pairs from three calls: kUnit with its later value, and kOtherUnit, which has the same
    // text at another address.
    EXPECT_EQ(pairs.size(), 2u);
    ASSERT_NE(ui.findMetadata(&zone, metadata::kUnit), nullptr);
    EXPECT_STREQ(ui.findMetadata(&zone, metadata::kUnit), "dB");
    ASSERT_NE(ui.findMetadata(&zone, kOtherUnit), nullptr);
    EXPECT_STREQ(ui.findMetadata(&zone, kOtherUnit), "ms");

    EXPECT_STREQ(ui.findMetadata(&lonely, metadata::kStyle), "knob");
    EXPECT_STREQ(ui.findMetadata(nullptr, metadata::kAuthor), "nobody");
    EXPECT_EQ(ui.findMetadata(&lonely, metadata::kUnit), nullptr);
    float absent = 0.0f;
    // A zone that was not declared gives a null pointer, just as a missing key on a known zone
    // does.
    EXPECT_EQ(ui.findMetadata(&absent, metadata::kUnit), nullptr);
}

// Under LeakSanitizer this shows that deleting a filled collector through the
// interface releases its control objects and metadata maps.
TEST(CollectorLifetime, DeletingThroughTheInterfaceReleasesEverything)
{
    // Lives on the stack and outlasts the collector, which holds pointers into it but must not
    // free them.
    float zones[4] = {};
    UI* ui = new vstUI();
    ui->addMomentaryButton("gate", &zones[0]);
    ui->addToggleButton("bypass", &zones[1]);
    ui->addColumnSlider("freq", &zones[2], 440.0f, 20.0f, 2000.0f, 1.0f);
    ui->attachMetadata(&zones[2], metadata::kUnit, "Hz");
    ui->attachMetadata(&zones[3], metadata::kStyle, "knob");
    EXPECT_EQ(static_cast<vstUI*>(ui)->fUITable.size(), 3u);
    // The entries are zones[2], which also has a control, and zones[3], which has none, so both
    // kinds have to be released.
    EXPECT_EQ(static_cast<vstUI*>(ui)->fZoneMetadata.size(), 2u);
    // Reaches the vstUI destructor only if the destructor of the static type is virtual; without
    // that the delete is undefined behaviour.
    delete ui;
}

}  // namespace
