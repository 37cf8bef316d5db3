// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The reverb seen through its binary interface only: the built library is
// loaded with dlopen and driven through the AEffect record, as a host does.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PluginHost.h"

namespace {

// Checks the answers the built reverb library gives to a host, from creation and the published
// record to parameters, programs, MIDI records, pins and null pointers. The fixture opens the
// library through PluginHost, and the tests then read the AEffect record directly or send opcodes
// through the host's dispatch and text helpers. Buffers and records are mostly filled with a known
// byte pattern before a call, so that a test sees what was written as well as what was left alone.
// Expected values are exact, down to terminators and return codes, so a change in any checked
// answer shows up here.
constexpr VstInt32 kReverbIdentifier = 0x5A454D7A;

// GoogleTest builds a new fixture object for each test, so parameter and program changes made
// through one host are not carried into the next test by the fixture.
class ReverbHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use effect
        // without checking it for null.
        ASSERT_NE(host.open(), nullptr);
        effect = host.effect();
    }

    PluginHost host{libraryPath("Mossgarden.so")};
    // Borrowed from host, which must outlive its use; nothing in the fixture releases it.
    AEffect* effect = nullptr;
};

// A buffer filled with a guard byte, to see exactly how much an answer wrote.
struct GuardedBuffer {
    // This is the character 'Z'. An answer that ended in it would be counted short, but a text
    // answer ends in a zero byte, which differs from the guard.
    static constexpr char kGuard = '\x5A';
    explicit GuardedBuffer(std::size_t size) : bytes(size, kGuard) {}
    char* data() { return bytes.data(); }
    // Scans back from the end to the last byte that is no longer the guard, so zero bytes count as
    // written. "IndexOut" gives 9: eight characters and the terminator. An untouched or empty
    // buffer gives 0.
    std::size_t written() const
    {
        std::size_t last = bytes.size();
        while (last > 0 && bytes[last - 1] == kGuard) --last;
        return last;
    }
    std::vector<char> bytes;
};

}  // namespace

TEST_F(ReverbHost, RecordPublishesOneInOneOutInPlaceFloatProcessingOnly)
{
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->numInputs, 1);
    EXPECT_EQ(effect->numOutputs, 1);
    // Compares the whole word rather than testing one bit, so an additional flag, such as the
    // synth flag, fails as well.
    EXPECT_EQ(effect->flags, effFlagsCanReplacing);
    EXPECT_EQ(effect->numParams, 3);
    EXPECT_EQ(effect->numPrograms, 1);
    // The value follows the formula in TestLibrariesTest: the characters of "bypass", "res" and
    // "wet" sum to 658 + 330 + 336 = 1324, whose remainder modulo 128 is 44, and 0x5A454D4E + 44
    // is 0x5A454D7A. Renaming a parameter can therefore change the identifier, by which hosts
    // recognise a plug-in in saved projects.
    EXPECT_EQ(effect->uniqueID, kReverbIdentifier);
    EXPECT_EQ(effect->uniqueID, 1514491258);
    EXPECT_EQ(effect->version, 1);
    EXPECT_EQ(effect->initialDelay, 0);
    EXPECT_NE(effect->processReplacing, nullptr);
    EXPECT_NE(effect->dispatcher, nullptr);
}

TEST_F(ReverbHost, EntryPointAsksOnlyForTheHostVersion)
{
    // Must be fatal, because the next line indexes the first recorded call.
    ASSERT_EQ(host.hostCalls().size(), 1u);
    EXPECT_EQ(host.hostCalls()[0].opcode, audioMasterVersion);
}

// Uses no fixture, since ReverbHost::SetUp requires that opening the library yields an effect.
TEST(ReverbEntry, ZeroVersionAnswerCreatesNothing)
{
    PluginHost host(libraryPath("Mossgarden.so"));
    EXPECT_EQ(host.open(0), nullptr);
}

TEST_F(ReverbHost, ParameterNamesDisplaysAndLabelsAtInitialValues)
{
    struct Case {
        VstInt32 index;
        const char* name;
        const char* display;
    };
    for (const Case& c : {Case{0, "bypass", "OFF"}, Case{1, "res", "0.500000"}, Case{2, "wet", "0.000000"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host.text(effGetParamName, c.index), c.name);
        EXPECT_EQ(host.text(effGetParamDisplay, c.index), c.display);
        GuardedBuffer label(32);
        host.dispatch(effGetParamLabel, c.index, 0, label.data());
        // An empty label is still nine bytes of output, so the host's buffer needs room for nine
        // even when there is no text to show.
        EXPECT_EQ(label.written(), 9u);
        // Built with an explicit length so that all nine zeros are compared; a C string comparison
        // would stop at the first.
        EXPECT_EQ(std::string(label.data(), 9), std::string(9, '\0'));
    }
}

TEST_F(ReverbHost, OutOfRangeParameterAnswers)
{
    // 3 is the first index past the three parameters. The smallest 32-bit integer is written as a
    // subtraction because the literal 2147483648 does not fit an int before the minus sign is
    // applied.
    for (VstInt32 index : {3, -1, 1000, -2147483647 - 1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(host.getParameter(index), 0.0f);
        GuardedBuffer name(32);
        host.dispatch(effGetParamName, index, 0, name.data());
        EXPECT_STREQ(name.data(), "IndexOut");
        EXPECT_EQ(name.written(), 9u);
        EXPECT_EQ(host.text(effGetParamDisplay, index), "IndexOut");
        GuardedBuffer label(32);
        host.dispatch(effGetParamLabel, index, 0, label.data());
        EXPECT_EQ(label.written(), 9u);
        EXPECT_EQ(std::string(label.data(), 9), std::string(9, '\0'));
        VstParameterProperties untouched;
        // A nonzero fill makes a stray write of zeros visible in the comparison below.
        std::memset(&untouched, 0x33, sizeof(untouched));
        VstParameterProperties properties = untouched;
        EXPECT_EQ(host.dispatch(effGetParameterProperties, index, 0, &properties), 0);
        EXPECT_EQ(std::memcmp(&properties, &untouched, sizeof(properties)), 0);
    }
    // Out-of-range writes must be dropped, not clamped to a neighbouring index: -1 would otherwise
    // land on "bypass" and 3 on "wet", and 0.9 would show in their displays.
    host.setParameter(3, 0.9f);
    host.setParameter(-1, 0.9f);
    EXPECT_EQ(host.text(effGetParamDisplay, 0), "OFF");
    EXPECT_EQ(host.text(effGetParamDisplay, 1), "0.500000");
    EXPECT_EQ(host.text(effGetParamDisplay, 2), "0.000000");
}

TEST_F(ReverbHost, ParameterWritesMapThroughTheirControls)
{
    host.setParameter(1, 0.3f);
    EXPECT_EQ(host.text(effGetParamDisplay, 1), "0.300000");
    EXPECT_FLOAT_EQ(host.getParameter(1), 0.3f);
    // The switch keeps only two states: 0.5 still counts as off and reads back as 0.0, while 0.75
    // turns it on and reads back as 1.0. A host does not get back the value it wrote.
    host.setParameter(0, 0.5f);
    EXPECT_EQ(host.text(effGetParamDisplay, 0), "OFF");
    EXPECT_EQ(host.getParameter(0), 0.0f);
    host.setParameter(0, 0.75f);
    EXPECT_EQ(host.text(effGetParamDisplay, 0), "ON");
    EXPECT_EQ(host.getParameter(0), 1.0f);
    // A value above the slider's range is clamped to its maximum, so 7.0 reads back as 1.0.
    host.setParameter(2, 7.0f);
    EXPECT_EQ(host.getParameter(2), 1.0f);
}

// A host that does not clear the record first (MusE's scanner) must still
// read exactly the flags meant: the whole word is written, the switch bit
// or nothing. The label and, for a slider, the integers are written too;
// every other byte stays as the host left it.
TEST_F(ReverbHost, ParameterPropertiesWriteTheirFieldsWholeAndLeaveTheRest)
{
    constexpr unsigned char kFill = 0xAB;
    VstInt32 filled;
    // Gives the integer whose four bytes all hold the fill, which is what a field reads as when
    // the library has not written it.
    std::memset(&filled, kFill, sizeof(filled));
    // No reverb control is a gate, so none is a switch (the test DSPs' gate
    // is: TestLibrariesTest).
    const struct {
        VstInt32 index;
        const char* label;
        // When false, the three integers must still hold the fill, so the zeros in the "bypass"
        // row are never compared.
        bool slider;
        VstInt32 minimum, maximum, step;
    } cases[] = {
        {0, "bypass", false, 0, 0, 0},
        {1, "res", true, 0, 1, 0},
        {2, "wet", true, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VstParameterProperties properties;
        std::memset(&properties, kFill, sizeof(properties));
        ASSERT_EQ(host.dispatch(effGetParameterProperties, c.index, 0, &properties), 1);
        // Zero differs from the fill, so this passes only if the library stored the flags itself;
        // setting or clearing single bits in the host's word would leave other fill bits behind.
        EXPECT_EQ(properties.flags, 0);
        EXPECT_STREQ(properties.label, c.label);
        EXPECT_EQ(properties.minInteger, c.slider ? c.minimum : filled);
        EXPECT_EQ(properties.maxInteger, c.slider ? c.maximum : filled);
        EXPECT_EQ(properties.stepInteger, c.slider ? c.step : filled);

        // Everything else: the bytes before the label, and those from
        // largeStepInteger on.
        VstParameterProperties untouched;
        std::memset(&untouched, kFill, sizeof(untouched));
        EXPECT_EQ(std::memcmp(&properties, &untouched, offsetof(VstParameterProperties, label)), 0);
        const std::size_t rest = offsetof(VstParameterProperties, largeStepInteger);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&properties) + rest,
                              reinterpret_cast<const char*>(&untouched) + rest, sizeof(properties) - rest),
                  0);
    }
}

TEST_F(ReverbHost, IdentityAndCapabilities)
{
    EXPECT_EQ(host.text(effGetEffectName), "Mossgarden");
    EXPECT_EQ(host.text(effGetProductString), "Mossgarden");
    EXPECT_EQ(host.text(effGetVendorString), "Vendor String goes here");
    // The temporary string lives until the end of the full expression, so the buffer is still
    // valid while the library writes into it.
    EXPECT_EQ(host.dispatch(effGetEffectName, 0, 0, std::string(64, 'x').data()), 1);
    EXPECT_EQ(host.dispatch(effGetVendorVersion), 0);
    EXPECT_EQ(host.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(host.dispatch(effGetPlugCategory), 0);
    EXPECT_EQ(host.dispatch(effCanBeAutomated, 1), 1);
    EXPECT_EQ(host.dispatch(effGetNumMidiInputChannels), 1);
    EXPECT_EQ(host.dispatch(effGetNumMidiOutputChannels), 0);

    struct Capability {
        const char* text;
        VstIntPtr answer;
    };
    // Matching is exact: a trailing space, a different capital or an empty string gets -1, the
    // same answer as an unknown capability.
    for (const Capability& c :
         {Capability{"receiveVstEvents", 1}, Capability{"receiveVstMidiEvent", 1}, Capability{"midiProgramNames", 1},
          Capability{"", -1}, Capability{"sendVstEvents", -1}, Capability{"receiveVstEvents ", -1},
          Capability{"ReceiveVstEvents", -1}, Capability{"bypass", -1}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(host.dispatch(effCanDo, 0, 0, const_cast<char*>(c.text)), c.answer);
    }
}

TEST_F(ReverbHost, ProgramAnswers)
{
    EXPECT_EQ(host.text(effGetProgramName), "Default");
    EXPECT_EQ(host.dispatch(effGetProgram), 0);
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 0, 0, std::string(64, 'x').data()), 1);

    const std::string longName = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
    host.dispatch(effSetProgramName, 0, 0, const_cast<char*>(longName.c_str()));
    GuardedBuffer name(64);
    host.dispatch(effGetProgramName, 0, 0, name.data());
    // Names are cut to 24 characters, so the 30 given end at 'x'; with the terminator, 25 bytes
    // are written.
    EXPECT_EQ(std::string(name.data()), longName.substr(0, 24));
    EXPECT_EQ(name.written(), 25u);

    GuardedBuffer indexed(64);
    // The value argument, 7 here, has no influence on the answer; the index alone selects the
    // program.
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 0, 7, indexed.data()), 1);
    EXPECT_EQ(std::string(indexed.data()), longName.substr(0, 24));
    GuardedBuffer second(64);
    // Index 1 is past the single program, so the answer is 0 and the buffer keeps its guard bytes.
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 1, 0, second.data()), 0);
    EXPECT_EQ(second.written(), 0u);
}

TEST_F(ReverbHost, SetProgramReportsOutOfRangeNumbers)
{
    StderrCapture inRange;
    host.dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(inRange.finish(), "");
    EXPECT_EQ(host.dispatch(effGetProgram), 0);

    StderrCapture negative;
    // The program number travels in the value argument, not in the index.
    host.dispatch(effSetProgram, 0, -1);
    EXPECT_EQ(negative.finish(), "*** Zemno vsti: setting program to -1 is OUT OF RANGE\n");
    EXPECT_EQ(host.dispatch(effGetProgram), 0);

    // Numbers at or above the program count never reach the effect.
    StderrCapture above;
    host.dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(above.finish(), "");
}

TEST_F(ReverbHost, MidiProgramAnswers)
{
    MidiProgramName record;
    std::memset(&record, 0x11, sizeof(record));
    // The return value is the current program's index, so 0 means success here and -1 refusal.
    // Channel 15 is the last one accepted; 16 is refused below.
    EXPECT_EQ(host.dispatch(effGetCurrentMidiProgram, 15, 0, &record), 0);
    EXPECT_EQ(record.thisProgramIndex, 0);
    EXPECT_STREQ(record.name, "Default");
    EXPECT_EQ(record.midiProgram, 0);
    // char is unsigned on AArch64: -1 is the byte 0xFF on every target.
    EXPECT_EQ(record.midiBankMsb, static_cast<char>(-1));
    EXPECT_EQ(record.midiBankLsb, static_cast<char>(-1));
    EXPECT_EQ(record.reserved, 0);
    EXPECT_EQ(record.parentCategoryIndex, -1);
    EXPECT_EQ(record.flags, 0);

    for (VstInt32 channel : {16, -1}) {
        MidiProgramName untouched;
        std::memset(&untouched, 0x22, sizeof(untouched));
        MidiProgramName probe = untouched;
        EXPECT_EQ(host.dispatch(effGetCurrentMidiProgram, channel, 0, &probe), -1);
        EXPECT_EQ(std::memcmp(&probe, &untouched, sizeof(probe)), 0);
    }
    EXPECT_EQ(host.dispatch(effGetCurrentMidiProgram, 0, 0, nullptr), -1);

    MidiProgramName named;
    std::memset(&named, 0x11, sizeof(named));
    // This field is an input: the caller names the wanted program in the record. Index 0 is
    // answered with 1, while index 1 is answered with 0 and leaves the record as it was.
    named.thisProgramIndex = 0;
    EXPECT_EQ(host.dispatch(effGetMidiProgramName, 3, 0, &named), 1);
    EXPECT_STREQ(named.name, "Default");
    EXPECT_EQ(named.parentCategoryIndex, -1);
    MidiProgramName other;
    std::memset(&other, 0x44, sizeof(other));
    other.thisProgramIndex = 1;
    MidiProgramName otherBefore = other;
    EXPECT_EQ(host.dispatch(effGetMidiProgramName, 0, 0, &other), 0);
    EXPECT_EQ(std::memcmp(&other, &otherBefore, sizeof(other)), 0);

    MidiProgramCategory category;
    std::memset(&category, 0x55, sizeof(category));
    EXPECT_EQ(host.dispatch(effGetMidiProgramCategory, 0, 0, &category), 1);
    EXPECT_STREQ(category.name, "Zemno Patch");
    EXPECT_EQ(category.parentCategoryIndex, -1);
    EXPECT_EQ(category.flags, 0);
    // Four untouched fill bytes: the category index belongs to the caller and is not overwritten.
    EXPECT_EQ(category.thisCategoryIndex, 0x55555555);
}

TEST_F(ReverbHost, PinProperties)
{
    struct Pin {
        VstInt32 opcode;
        const char* label;
        const char* shortLabel;
    };
    for (const Pin& pin : {Pin{effGetInputProperties, "Plevo Zemno DSP input: 0", "In 0"},
                           Pin{effGetOutputProperties, "Plevo Zemno DSP output: 0", "Out 0"}}) {
        SCOPED_TRACE(pin.label);
        VstPinProperties properties;
        std::memset(&properties, 0, sizeof(properties));
        // A marker value, to show that a successful answer leaves the arrangement type alone.
        properties.arrangementType = 1234;
        EXPECT_EQ(host.dispatch(pin.opcode, 0, 0, &properties), 1);
        EXPECT_STREQ(properties.label, pin.label);
        EXPECT_STREQ(properties.shortLabel, pin.shortLabel);
        // The stereo flag must be absent, since the reverb has a single channel each way.
        EXPECT_EQ(properties.flags, kVstPinIsActive);
        EXPECT_EQ(properties.arrangementType, 1234);
        for (VstInt32 index : {1, -1}) {
            VstPinProperties untouched;
            std::memset(&untouched, 0x66, sizeof(untouched));
            VstPinProperties probe = untouched;
            EXPECT_EQ(host.dispatch(pin.opcode, index, 0, &probe), 0);
            EXPECT_EQ(std::memcmp(&probe, &untouched, sizeof(probe)), 0);
        }
    }
}

TEST_F(ReverbHost, NullRecordsAndBuffersAreRefusedWithoutWriting)
{
    for (VstInt32 opcode : {effGetParamName, effGetParamDisplay, effGetParamLabel, effGetProgramName, effSetProgramName,
                            effGetProgramNameIndexed, effGetInputProperties, effGetOutputProperties, effGetEffectName,
                            effGetVendorString, effGetProductString, effGetParameterProperties, effGetMidiProgramName,
                            effGetMidiProgramCategory, effProcessEvents, effCanDo}) {
        SCOPED_TRACE(opcode);
        // Refusal is 0 for some opcodes and -1 for others, so both are accepted. A library that
        // dereferenced the null pointer would typically crash the test process here.
        EXPECT_LE(host.dispatch(opcode, 0, 0, nullptr), 0);
    }
}

TEST_F(ReverbHost, ResumeAsksTheHostForMidi)
{
    host.dispatch(effMainsChanged, 0, 1);
    bool askedForMidi = false;
    // Searches the whole list, because it already holds the version request made while opening.
    for (const auto& call : host.hostCalls()) askedForMidi |= call.opcode == audioMasterWantMidi;
    EXPECT_TRUE(askedForMidi);
}
