// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The host layer built around test DSPs, through each library's binary
// interface: the identifier formula, synth mode and the answers that depend
// on what the DSP declares.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "PluginHost.h"

namespace {
// Loads small libraries whose DSPs declare unusual things, such as no inputs, no channels at all,
// no parameters or a label with bytes above 0x7F, and checks how the shared host layer turns those
// declarations into answers. Each test opens its own library and reads the effect record or
// dispatches opcodes. The identifier is recomputed here from the labels, independently of the
// library. Where messages are checked, the stderr capture starts before open(), because the
// warning is written while the effect is being built.
constexpr VstInt32 kIdentifierBase = 0x5A454D4E;  // 'ZEMN'
// The identifier is the base plus the label checksum's remainder modulo 128
// (truncated toward zero, so within 127 of the base).
constexpr int kChecksumModulus = 128;

// Adds up the label's bytes as signed values. The cast fixes the sign on platforms where plain
// char is unsigned: 0xC8 counts as -56, not 200.
int checksum(const char* label)
{
    int sum = 0;
    for (const char* c = label; *c != '\0'; ++c) sum += static_cast<signed char>(*c);
    return sum;
}
}  // namespace

TEST(TestLibraries, IdentifierAddsTheTruncatedRemainderOfTheLabelChecksum)
{
    // rich: "level", thirty bytes 0xC8 (-56 each), "gate", "count".
    const int sum = checksum("level") + 30 * -56 + checksum("gate") + checksum("count");
    // A negative sum is needed for the test to tell truncation from a modulus that is never
    // negative.
    ASSERT_LT(sum, 0);
    PluginHost rich(libraryPath("TestPlugin-rich.so"));
    ASSERT_NE(rich.open(), nullptr);
    // The sum is 536 - 1680 + 417 + 553 = -174, and C++ truncates the remainder to -46, so the
    // identifier lies 46 below the base. A floored modulus would give 82 and land above it.
    EXPECT_EQ(rich.effect()->uniqueID, kIdentifierBase + sum % kChecksumModulus);
    EXPECT_LT(rich.effect()->uniqueID, kIdentifierBase);
    EXPECT_EQ(rich.effect()->numParams, 4);

    PluginHost empty(libraryPath("TestPlugin-empty.so"));
    ASSERT_NE(empty.open(), nullptr);
    // Without parameters there are no labels to add, so the remainder is 0 and the base itself is
    // published.
    EXPECT_EQ(empty.effect()->uniqueID, kIdentifierBase);
    EXPECT_EQ(empty.effect()->numParams, 0);
    EXPECT_EQ(empty.text(effGetParamName, 0), "IndexOut");
}

TEST(TestLibraries, DspWithoutInputsIsASynthAndSaysNothing)
{
    PluginHost probe(libraryPath("TestPlugin-probe.so"));
    StderrCapture capture;
    ASSERT_NE(probe.open(), nullptr);
    // Having no inputs is not enough for the warning: this DSP still has three outputs, so
    // building it stays quiet.
    EXPECT_EQ(capture.finish(), "");
    EXPECT_EQ(probe.effect()->flags, effFlagsCanReplacing | effFlagsIsSynth);
    EXPECT_EQ(probe.effect()->numInputs, 0);
    EXPECT_EQ(probe.effect()->numOutputs, 3);
    EXPECT_EQ(probe.dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(probe.dispatch(effGetNumMidiInputChannels), 1);
    EXPECT_EQ(probe.dispatch(effGetNumMidiOutputChannels), 0);
}

TEST(TestLibraries, DspWithoutInputsOrOutputsIsBuiltWithAWarning)
{
    PluginHost silent(libraryPath("TestPlugin-silent.so"));
    StderrCapture capture;
    ASSERT_NE(silent.open(), nullptr);
    const std::string written = capture.finish();
    EXPECT_EQ(written, "*** zemno: vsti: No signal inputs or outputs, and Zemno has no MIDI outputs!\n");
    EXPECT_EQ(written.size(), 77u);
    EXPECT_NE(silent.effect()->flags & effFlagsIsSynth, 0);
    EXPECT_EQ(silent.effect()->numOutputs, 0);
    // With no channels there is no sample pointer to follow. The arrays themselves are valid but
    // hold null, so the call must return without touching a channel.
    float* none = nullptr;
    silent.process(&none, &none, 64);
}

TEST(TestLibraries, AnswersFollowWhatTheDspDeclares)
{
    PluginHost rich(libraryPath("TestPlugin-rich.so"));
    ASSERT_NE(rich.open(), nullptr);

    // Names are cut to the host's 32, 64 and 8 characters.
    std::string name(64, '\x7F');
    rich.dispatch(effGetEffectName, 0, 0, name.data());
    EXPECT_EQ(std::string(name.c_str()), std::string("A Reverberator Whose Name Runs Past Thirty-Two Characters", 32));
    EXPECT_EQ(name[33], '\x7F');
    EXPECT_EQ(rich.text(effGetProductString), "A Reverberator Whose Name Runs Past Thirty-Two Characters");
    EXPECT_EQ(rich.text(effGetVendorString), "Rich Test Works");
    EXPECT_EQ(rich.dispatch(effGetVendorVersion), 2);  // "2.5.1"
    EXPECT_EQ(rich.text(effGetParamLabel, 0), "decibels");
    EXPECT_EQ(rich.text(effGetParamLabel, 1), "");
    EXPECT_EQ(rich.text(effGetParamDisplay, 0), "1.0");
    EXPECT_EQ(rich.text(effGetParamDisplay, 3), "3");

    // The number box labelled "gate" is a switch; its range truncates. The
    // flags are written whole over whatever the host's record held.
    VstParameterProperties gate;
    std::memset(&gate, 0xAB, sizeof(gate));
    EXPECT_EQ(rich.dispatch(effGetParameterProperties, 2, 0, &gate), 1);
    EXPECT_EQ(gate.flags, kVstParameterIsSwitch);
    EXPECT_EQ(gate.minInteger, -3);
    EXPECT_EQ(gate.maxInteger, 9);
    EXPECT_EQ(gate.stepInteger, 1);
    VstParameterProperties level;
    std::memset(&level, 0xAB, sizeof(level));
    EXPECT_EQ(rich.dispatch(effGetParameterProperties, 0, 0, &level), 1);
    EXPECT_EQ(level.flags, 0);

    for (VstInt32 opcode : {effGetInputProperties, effGetOutputProperties}) {
        for (VstInt32 index : {0, 1}) {
            VstPinProperties pin;
            std::memset(&pin, 0, sizeof(pin));
            EXPECT_EQ(rich.dispatch(opcode, index, 0, &pin), 1);
            EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
        }
        VstPinProperties third;
        EXPECT_EQ(rich.dispatch(opcode, 2, 0, &third), 0);
    }
}
