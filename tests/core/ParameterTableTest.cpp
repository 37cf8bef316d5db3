// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The parameter table against the VST edition's own answers, for whichever
// DSP this test is built with (the reverb, and the rich test DSP with units
// and odd ranges): names, displays and units byte for byte, the host-value
// mapping, identity, and text parsing back to values.

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "PluginInstance.h"
#include "Zemno.h"

namespace {

// Compares two builds of the same plugin, the VST effect object and the format-neutral instance,
// parameter by parameter. Tests create fresh objects, give both sides the same host value and
// require equal floats and equal texts, with no tolerance. Formatting and parsing are also run in
// a circle, so that a shown text leads back to itself. The loops run to the table's own count and
// ask each entry whether it is a toggle, which lets the checks hold for different DSPs. The host
// callback here answers the version question and returns 0 for other opcodes.
VstIntPtr VST_CALLBACK answeringHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

std::unique_ptr<Zemno> makeEffect()
{
    // The cast is unchecked and relies on the factory building a Zemno; the tests need that type
    // to reach collector(). The unique_ptr takes over the object and deletes it at the end of the
    // test.
    return std::unique_ptr<Zemno>(static_cast<Zemno*>(createEffectInstance(answeringHost)));
}

// Host values that reach both ends, the middle, both sides of a toggle's
// switching point and values past the range.
constexpr double kHostValues[] = {0.0, 1.0, 0.5, 0.49, 0.51, 0.3, 0.123456, 0.999, 1e-7, -0.25, 1.75};

}  // namespace

TEST(ParameterTable, NamesDisplaysUnitsAndHostValuesAreTheVstEditions)
{
    auto effect = makeEffect();
    PluginInstance instance;
    const ParameterTable& table = instance.parameters();
    // This has to stop the test on a mismatch, because the loop uses the table's count to index
    // the effect's fUITable.
    ASSERT_EQ(table.count(), effect->getAeffect()->numParams);

    for (int i = 0; i < table.count(); ++i) {
        SCOPED_TRACE(i);
        // The extra zeroed byte keeps the text terminated even when a name fills all
        // kVstMaxParamStrLen characters.
        char vstName[kVstMaxParamStrLen + 1] = {};
        effect->getParameterName(i, vstName);
        // The table may hold a longer name than the VST call returns, so its name is cut to the
        // same limit first; substr leaves a shorter name whole.
        EXPECT_EQ(table.info(i).fName.substr(0, kVstMaxParamStrLen), vstName);

        char vstUnit[kVstMaxParamStrLen + 1] = {};
        effect->getParameterLabel(i, vstUnit);
        char unit[64];
        ASSERT_TRUE(table.formatUnit(i, unit, sizeof(unit)));
        EXPECT_STREQ(unit, vstUnit);

        for (double hostValue : kHostValues) {
            SCOPED_TRACE(hostValue);
            // Both sides get the host value narrowed to float in the same way. Passing the double
            // to one of them could differ in the last bit and fail the exact comparisons below.
            effect->setParameter(i, static_cast<float>(hostValue));
            instance.setNormalized(i, static_cast<float>(hostValue));
            // The zone is the float that the effect's control writes to, so this compares plain
            // values after the mapping, not host values.
            EXPECT_EQ(instance.value(i), *effect->collector()->fUITable[i]->zone());
            EXPECT_EQ(instance.normalized(i), effect->getParameter(i));
            // The table's mapping, which stores nothing, has to agree with what the instance
            // stored through setNormalized.
            EXPECT_EQ(table.valueFromNormalized(i, static_cast<float>(hostValue)), instance.value(i));

            char vstDisplay[kVstMaxParamStrLen + 1];
            // Non-zero filler shows whether the effect writes its own terminator; a zeroed buffer
            // would hide a missing one.
            std::memset(vstDisplay, 0x7F, sizeof(vstDisplay));
            effect->getParameterDisplay(i, vstDisplay);
            char display[64];
            ASSERT_TRUE(instance.formatCurrentValue(i, display, sizeof(display)));
            EXPECT_STREQ(display, vstDisplay);

            // The display reads back to a value with the same display.
            float parsed = -100.0f;
            // The texts are compared and not the values, since a display may round digits away and
            // the parsed number then differs from the stored one.
            ASSERT_TRUE(table.parseValue(i, display, parsed)) << display;
            char again[64];
            table.formatValue(i, parsed, again, sizeof(again));
            EXPECT_STREQ(again, display);
        }
    }
}

TEST(ParameterTable, TextsAreCutToTheCallersBufferAndUnknownIndicesRefused)
{
    PluginInstance instance;
    const ParameterTable& table = instance.parameters();
    char text[3] = {'x', 'x', 'x'};
    // A capacity of 1 has room for the terminator alone: the call still succeeds, text[0] becomes
    // zero and the 'x' in text[1] proves that nothing was written past the limit.
    ASSERT_TRUE(table.formatValue(0, 0.0f, text, 1));
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(text[1], 'x');
    // One index below the range, the first one past its end, and one so far out that an unchecked
    // access would hardly go unnoticed.
    for (int index : {-1, table.count(), 1 << 30}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(table.formatValue(index, 0.0f, text, sizeof(text)));
        EXPECT_FALSE(table.formatUnit(index, text, sizeof(text)));
        // The 7 is a marker: a refused parse must leave the caller's variable as it was.
        float value = 7.0f;
        EXPECT_FALSE(table.parseValue(index, "0", value));
        EXPECT_EQ(value, 7.0f);
        EXPECT_EQ(instance.value(index), 0.0f);
        // The setters give no result to compare; the calls are made so that an index used without
        // a check can show itself as a crash.
        instance.setValue(index, 1.0f);
        instance.setNormalized(index, 1.0f);
    }
}

TEST(ParameterTable, ParsingRefusesGarbageAndBringsNumbersIntoRange)
{
    PluginInstance instance;
    const ParameterTable& table = instance.parameters();
    for (int i = 0; i < table.count(); ++i) {
        SCOPED_TRACE(table.info(i).fName);
        const ParameterInfo& info = table.info(i);
        // Several of these pass a plain strtof: it reads "nan" and "inf", turns "1e999" into
        // infinity, and stops quietly after the number in "0.5x" and "1 2". The parser therefore
        // has to check for finite results and for leftover characters.
        for (const char* garbage : {"", "   ", "abc", "0.5x", "1 2", "nan", "inf", "-inf", "1e999", "--1", "O N"}) {
            SCOPED_TRACE(garbage);
            float value = 7.0f;
            EXPECT_FALSE(table.parseValue(i, garbage, value));
            EXPECT_EQ(value, 7.0f);
        }
        float value = 7.0f;
        if (info.fIsToggle) {
            // Words count in either case and with blanks around them, but not with a blank inside,
            // as "O N" above shows.
            for (const char* on : {"ON", " on ", "1"}) {
                EXPECT_TRUE(table.parseValue(i, on, value));
                EXPECT_EQ(value, 1.0f);
            }
            for (const char* off : {"OFF", "off", "0"}) {
                EXPECT_TRUE(table.parseValue(i, off, value));
                EXPECT_EQ(value, 0.0f);
            }
            // A toggle takes 0 and 1 as numbers but does not round 0.7 to the nearer one.
            EXPECT_FALSE(table.parseValue(i, "0.7", value));
        } else {
            // Finite numbers outside the range are clamped, not refused, which assumes that the
            // control's range lies within -1e9 to 1e9.
            EXPECT_TRUE(table.parseValue(i, " 1e9 ", value));
            EXPECT_EQ(value, info.fMaximum);
            EXPECT_TRUE(table.parseValue(i, "-1e9", value));
            EXPECT_EQ(value, info.fMinimum);
        }
    }
}

// A display read back as a host value must show that display again, also
// where single precision puts the plain value a step below an integer.
TEST(ParameterTable, DisplaysReadBackAsHostValuesThatShowThemAgain)
{
    PluginInstance instance;
    const ParameterTable& table = instance.parameters();
    for (int i = 0; i < table.count(); ++i) {
        SCOPED_TRACE(table.info(i).fName);
        const ParameterInfo& info = table.info(i);
        // Forty steps give 41 host values 0.025 apart, with both ends included: k = 0 is 0.0, k =
        // 20 is 0.5 and k = 40 is 1.0.
        for (int k = 0; k <= 40; ++k) {
            const float value = table.valueFromNormalized(i, k / 40.0);
            char shown[ParameterTable::kTextCapacity];
            ASSERT_TRUE(table.formatValue(i, value, shown, sizeof(shown)));
            float parsed = 0.0f;
            ASSERT_TRUE(table.parseValue(i, shown, parsed)) << shown;
            const double normalized = table.normalizedForValue(i, parsed);
            EXPECT_GE(normalized, 0.0);
            EXPECT_LE(normalized, 1.0);
            char again[ParameterTable::kTextCapacity];
            table.formatValue(i, table.valueFromNormalized(i, normalized), again, sizeof(again));
            EXPECT_STREQ(again, shown) << "host value " << normalized;
        }
        // The step is tested in the loop's condition, so a control whose step is not exactly 1
        // makes no pass at all.
        if (!info.fIsToggle) {
            // Every step of an integer range maps back onto itself.
            for (float plain = info.fMinimum; info.fStep == 1.0f && plain <= info.fMaximum; plain += 1.0f)
                EXPECT_EQ(table.valueFromNormalized(i, table.normalizedForValue(i, plain)), plain);
        }
    }
}

TEST(ParameterTable, InfoFollowsTheDeclaration)
{
    PluginInstance instance;
    const ParameterTable& table = instance.parameters();
    auto effect = makeEffect();
    const vstUI& collector = *effect->collector();
    for (int i = 0; i < table.count(); ++i) {
        SCOPED_TRACE(i);
        const ParameterInfo& info = table.info(i);
        // The table holds base pointers, and the cast gives null for an entry that is not a
        // vstSlider; that null is what the next check equates with a toggle.
        auto* slider = dynamic_cast<vstSlider*>(collector.fUITable[i]);
        EXPECT_EQ(info.fIsToggle, slider == nullptr);
        if (slider != nullptr) {
            EXPECT_EQ(info.fMinimum, slider->min());
            EXPECT_EQ(info.fMaximum, slider->max());
            EXPECT_EQ(info.fDefault, slider->init());
            EXPECT_EQ(info.fStep, slider->step());
        }
        // A fresh instance holds the declared defaults.
        EXPECT_EQ(instance.value(i), info.fDefault);
    }
}

TEST(ParameterTable, IdentityIsTheVstEditionsAnswers)
{
    auto effect = makeEffect();
    PluginInstance instance;
    char name[kVstMaxEffectNameLen + 1] = {};
    char vendor[kVstMaxVendorStrLen + 1] = {};
    char product[kVstMaxProductStrLen + 1] = {};
    effect->getEffectName(name);
    effect->getVendorString(vendor);
    effect->getProductString(product);
    // Names are cut to the VST length limits before comparing, as the effect's answers were
    // written into buffers of those sizes.
    EXPECT_EQ(instance.identity().fName.substr(0, kVstMaxEffectNameLen), name);
    EXPECT_EQ(instance.identity().fVendor.substr(0, kVstMaxVendorStrLen), vendor);
    EXPECT_EQ(instance.identity().fProduct.substr(0, kVstMaxProductStrLen), product);
    EXPECT_EQ(instance.identity().fVersion, effect->getVendorVersion());

    // What a factory publishes without an instance is the same.
    const PluginInstance::Product published = PluginInstance::describeProduct();
    EXPECT_EQ(published.fIdentity.fName, instance.identity().fName);
    EXPECT_EQ(published.fIdentity.fVendor, instance.identity().fVendor);
    EXPECT_EQ(published.fIdentity.fVersion, instance.identity().fVersion);
    EXPECT_EQ(published.fIsInstrument, instance.isInstrument());
    EXPECT_EQ(published.fInputCount, instance.inputCount());
    EXPECT_EQ(published.fOutputCount, instance.outputCount());
}
