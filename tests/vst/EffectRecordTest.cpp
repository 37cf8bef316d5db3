// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The AEffect record as a host finds it, and the base classes' default
// answers, observed only through the record.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AudioEffectX.h"
#include "RecordingEffect.h"

namespace {

// The numbers hosts rely on, as published for VST 2.4.
struct PublishedNumber {
    // The value is taken from the constant itself, so an edit to the header that defines it shows
    // up here.
    VstInt32 actual;
    // Written out as a plain number, never through another constant, so the two sides cannot drift
    // together.
    VstInt32 published;
};

// The table is constexpr so that it can be read while compiling. A new opcode, flag or limit needs
// only a new row, with its number written by hand.
constexpr PublishedNumber kPublishedNumbers[] = {
    {effOpen, 0},
    {effClose, 1},
    {effSetProgram, 2},
    {effGetProgram, 3},
    {effSetProgramName, 4},
    {effGetProgramName, 5},
    {effGetParamLabel, 6},
    {effGetParamDisplay, 7},
    {effGetParamName, 8},
    {effSetSampleRate, 10},
    {effSetBlockSize, 11},
    {effMainsChanged, 12},
    {effEditGetRect, 13},
    {effEditOpen, 14},
    {effEditClose, 15},
    {effEditIdle, 19},
    {effGetChunk, 23},
    {effSetChunk, 24},
    {effProcessEvents, 25},
    {effCanBeAutomated, 26},
    {effString2Parameter, 27},
    {effGetProgramNameIndexed, 29},
    {effGetInputProperties, 33},
    {effGetOutputProperties, 34},
    {effGetPlugCategory, 35},
    {effSetSpeakerArrangement, 42},
    {effSetBypass, 44},
    {effGetEffectName, 45},
    {effGetVendorString, 47},
    {effGetProductString, 48},
    {effGetVendorVersion, 49},
    {effVendorSpecific, 50},
    {effCanDo, 51},
    {effGetTailSize, 52},
    {effGetParameterProperties, 56},
    {effGetVstVersion, 58},
    {effGetMidiProgramName, 62},
    {effGetCurrentMidiProgram, 63},
    {effGetMidiProgramCategory, 64},
    {effGetSpeakerArrangement, 69},
    {effStartProcess, 71},
    {effStopProcess, 72},
    {effSetProcessPrecision, 77},
    {effGetNumMidiInputChannels, 78},
    {effGetNumMidiOutputChannels, 79},
    {audioMasterAutomate, 0},
    {audioMasterVersion, 1},
    {audioMasterCurrentId, 2},
    {audioMasterIdle, 3},
    {audioMasterWantMidi, 6},
    {audioMasterGetTime, 7},
    {audioMasterProcessEvents, 8},
    {audioMasterIOChanged, 13},
    {audioMasterSizeWindow, 15},
    {audioMasterGetSampleRate, 16},
    {audioMasterGetBlockSize, 17},
    {audioMasterGetVendorString, 32},
    {audioMasterGetProductString, 33},
    {audioMasterGetVendorVersion, 34},
    {audioMasterCanDo, 37},
    {audioMasterUpdateDisplay, 42},
    {audioMasterBeginEdit, 43},
    {audioMasterEndEdit, 44},
    {effFlagsHasEditor, 0x1},
    {effFlagsCanReplacing, 0x10},
    {effFlagsProgramChunks, 0x20},
    {effFlagsIsSynth, 0x100},
    {effFlagsNoSoundInStop, 0x200},
    {effFlagsCanDoubleReplacing, 0x1000},
    {kEffectMagic, ('V' << 24) | ('s' << 16) | ('t' << 8) | 'P'},
    {kVstMidiType, 1},
    {kVstSysExType, 6},
    {kVstPinIsActive, 1},
    {kVstPinIsStereo, 2},
    {kVstPinUseSpeaker, 4},
    {kVstParameterIsSwitch, 1},
    {kVstParameterUsesIntegerMinMax, 2},
    {kVstParameterUsesFloatStep, 4},
    {kVstParameterUsesIntStep, 8},
    {kPlugCategUnknown, 0},
    {kPlugCategEffect, 1},
    {kPlugCategSynth, 2},
    {kPlugCategShell, 10},
    {kVstVersion, 2400},
    {kVstMaxProgNameLen, 24},
    {kVstMaxParamStrLen, 8},
    {kVstMaxVendorStrLen, 64},
    {kVstMaxProductStrLen, 64},
    {kVstMaxEffectNameLen, 32},
    {kVstMaxLabelLen, 64},
    {kVstMaxShortLabelLen, 8},
};

// Runs during compilation through the static_assert below, so a wrong number stops the build and
// no test has to run. It gives up at the first mismatch and does not say which row failed.
constexpr bool allPublishedNumbersMatch()
{
    for (const PublishedNumber& number : kPublishedNumbers) {
        if (number.actual != number.published) return false;
    }
    return true;
}
static_assert(allPublishedNumbersMatch());

// Packs four characters with the first in the top byte: 0x4E, 0x6F, 0x45 and 0x66 give 0x4E6F4566.
// The top bit is clear, so the value fits a signed 32-bit integer.
constexpr VstInt32 kNoEffectID = ('N' << 24) | ('o' << 16) | ('E' << 8) | 'f';

// The caller gets a raw pointer and must hand it to a HostedEffect, which ends its life with
// effClose. The 3 programs and 5 parameters are counts that other tests lean on, for instance when
// they pick program 3 as the first one out of range.
AudioEffectX* plainEffect(audioMasterCallback host = nullptr) { return new AudioEffectX(host, 3, 5); }

TEST(EffectRecord, StartsWithThePublishedDefaults)
{
    HostedEffect host(plainEffect());
    const AEffect& record = *host.record();

    // The magic number is spelled as hex bytes, 0x56 0x73 0x74 0x50 for "VstP", so this check does
    // not depend on the constant.
    EXPECT_EQ(record.magic, 0x56737450);
    EXPECT_EQ(record.numPrograms, 3);
    EXPECT_EQ(record.numParams, 5);
    EXPECT_EQ(record.numInputs, 1);
    EXPECT_EQ(record.numOutputs, 2);
    // No capability is claimed until a setter is called; the flag test below builds on this empty
    // start.
    EXPECT_EQ(record.flags, 0);
    EXPECT_EQ(record.resvd1, 0);
    EXPECT_EQ(record.resvd2, 0);
    EXPECT_EQ(record.initialDelay, 0);
    EXPECT_EQ(record.realQualities, 0);
    EXPECT_EQ(record.offQualities, 0);
    EXPECT_EQ(record.ioRatio, 1.0f);
    EXPECT_NE(record.object, nullptr);
    EXPECT_EQ(record.user, nullptr);
    EXPECT_EQ(record.uniqueID, kNoEffectID);
    EXPECT_EQ(record.version, 1);
    // A host calls these pointers straight from the record, so even an effect that overrides
    // nothing must fill all six.
    EXPECT_NE(record.dispatcher, nullptr);
    EXPECT_NE(record.process, nullptr);
    EXPECT_NE(record.setParameter, nullptr);
    EXPECT_NE(record.getParameter, nullptr);
    EXPECT_NE(record.processReplacing, nullptr);
    EXPECT_NE(record.processDoubleReplacing, nullptr);
    // Sized from the field itself, so the comparison covers all of the reserved bytes even if
    // their number changes.
    const char zeros[sizeof record.future] = {};
    EXPECT_EQ(std::memcmp(record.future, zeros, sizeof zeros), 0);
}

TEST(EffectRecord, PublicationSettersWriteTheirFields)
{
    // The setters are methods of the effect and have no opcode here, so the test keeps its own
    // pointer beside the host. That pointer may be used only while the host has not closed the
    // effect.
    AudioEffectX* effect = plainEffect();
    HostedEffect host(effect);
    // Each value differs from the default checked in the test above (1, 2, kNoEffectID and 0), so
    // a setter that did nothing would fail.
    effect->setNumInputs(0);
    effect->setNumOutputs(7);
    effect->setUniqueID(0x5A454D7A);
    effect->setInitialDelay(64);

    EXPECT_EQ(host.record()->numInputs, 0);
    EXPECT_EQ(host.record()->numOutputs, 7);
    EXPECT_EQ(host.record()->uniqueID, 0x5A454D7A);
    EXPECT_EQ(host.record()->initialDelay, 64);
}

TEST(EffectRecord, EachFlagSetterSetsAndClearsOnlyItsOwnBit)
{
    struct FlagCase {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(AudioEffectX&, bool);
        VstInt32 bit;
    };
    // The bits are written as numbers, so the test checks what a host reads and not merely that
    // setter and constant agree.
    const FlagCase cases[] = {
        {"canProcessReplacing", [](AudioEffectX& e, bool s) { e.canProcessReplacing(s); }, 0x10},
        {"canDoubleReplacing", [](AudioEffectX& e, bool s) { e.canDoubleReplacing(s); }, 0x1000},
        {"programsAreChunks", [](AudioEffectX& e, bool s) { e.programsAreChunks(s); }, 0x20},
        {"isSynth", [](AudioEffectX& e, bool s) { e.isSynth(s); }, 0x100},
    };
    for (const FlagCase& flag : cases) {
        SCOPED_TRACE(flag.name);
        // Each round takes a fresh effect, since flags left by an earlier round would spoil the
        // exact comparisons.
        AudioEffectX* effect = plainEffect();
        HostedEffect host(effect);
        // The other flags are set first: this setter must leave them alone.
        VstInt32 others = 0;
        // For canDoubleReplacing this gives 0x10 | 0x20 | 0x100 = 0x130, and setting the flag
        // itself must then give 0x1130.
        for (const FlagCase& other : cases) {
            // Comparing addresses works only because both loops walk the same array by reference;
            // a copied element would never match.
            if (&other == &flag) continue;
            other.set(*effect, true);
            others |= other.bit;
        }
        // An assertion, because the checks that follow mean nothing from a wrong starting value.
        ASSERT_EQ(host.record()->flags, others);

        flag.set(*effect, true);
        EXPECT_EQ(host.record()->flags, others | flag.bit);
        // Setting twice must change nothing. A setter that toggled the bit would clear it here,
        // and one that added it would carry into the next bit, 0x10 + 0x10 = 0x20.
        flag.set(*effect, true);
        EXPECT_EQ(host.record()->flags, others | flag.bit);
        // Clearing must remove one bit and keep the rest, so an assignment of zero would fail.
        flag.set(*effect, false);
        EXPECT_EQ(host.record()->flags, others);
    }
}

TEST(EffectRecord, DefaultAnswersMeanNotSupported)
{
    HostedEffect host(plainEffect());
    // One buffer stands in for text and for the structures some opcodes expect, so it gets the
    // alignment of their widest members, which a char array alone does not promise.
    alignas(8) char buffer[256] = {};

    struct DefaultCase {
        VstInt32 opcode;
        VstIntPtr answer;
    };
    // Not every default is zero: automation and the category count answer 1, the version 2400 and
    // the current MIDI program -1, which has to stay negative in the wider return type.
    const DefaultCase cases[] = {
        {effOpen, 0},
        {effGetProgram, 0},
        {effProcessEvents, 0},
        {effCanBeAutomated, 1},
        {effGetNumProgramCategories, 1},
        {effGetProgramNameIndexed, 0},
        {effGetInputProperties, 0},
        {effGetOutputProperties, 0},
        {effGetPlugCategory, kPlugCategUnknown},
        {effGetEffectName, 0},
        {effGetVendorString, 0},
        {effGetProductString, 0},
        {effGetVendorVersion, 0},
        {effCanDo, 0},
        {effGetParameterProperties, 0},
        {effGetVstVersion, 2400},
        {effGetMidiProgramName, 0},
        {effGetCurrentMidiProgram, -1},
        {effGetMidiProgramCategory, 0},
        {effGetNumMidiInputChannels, 0},
        {effGetNumMidiOutputChannels, 0},
    };
    for (const DefaultCase& test : cases) {
        SCOPED_TRACE(test.opcode);
        // Written anew in each round because the opcodes share the buffer. For effCanDo it is the
        // question asked, a real capability name, so the 0 is not merely the answer to an empty
        // string.
        std::strcpy(buffer, "receiveVstMidiEvent");
        EXPECT_EQ(host.dispatch(test.opcode, 0, 0, buffer), test.answer);
    }
}

TEST(EffectRecord, DefaultTextAnswersAreEmpty)
{
    HostedEffect host(plainEffect());
    for (VstInt32 opcode : {effGetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName}) {
        SCOPED_TRACE(opcode);
        char text[32];
        // Without the fill, a handler that wrote nothing could pass by chance on a zero byte
        // already in the buffer.
        std::memset(text, 'x', sizeof text);
        // Index 1 lies within the 5 parameters. The return value is 0 even though text was
        // written, so a caller has to read the buffer and not the answer.
        EXPECT_EQ(host.dispatch(opcode, 1, 0, text), 0);
        EXPECT_EQ(text[0], '\0');
    }
}

TEST(EffectRecord, DefaultCallbacksLeaveTheHostsBuffersAlone)
{
    HostedEffect host(plainEffect());
    AEffect* record = host.record();
    float in[4] = {1, 2, 3, 4};
    // Filled with 9 so that each kind of write shows: silence would give 0, a copy of the input 1
    // to 4, and adding the input 10 to 13.
    float out[4] = {9, 9, 9, 9};
    float* inputs[] = {in};
    float* outputs[] = {out};
    double inD[4] = {1, 2, 3, 4};
    double outD[4] = {9, 9, 9, 9};
    double* inputsD[] = {inD};
    double* outputsD[] = {outD};

    // The base stores no parameters, so the value just set is not read back; an effect with
    // parameters must override both methods.
    record->setParameter(record, 0, 0.5f);
    EXPECT_EQ(record->getParameter(record, 0), 0.0f);
    record->processReplacing(record, inputs, outputs, 4);
    record->process(record, inputs, outputs, 4);
    record->processDoubleReplacing(record, inputsD, outputsD, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i], 9.0f);
        EXPECT_EQ(outD[i], 9.0);
    }
}

TEST(EffectRecord, BaseKeepsTheProgramTheDispatcherLetsThrough)
{
    HostedEffect host(plainEffect());
    // The program number travels in the value argument, not in index. 2 is the last of the 3
    // programs.
    host.dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(host.dispatch(effGetProgram), 2);
    // The dispatcher drops a number at or above the count, so the program set before stays
    // current.
    host.dispatch(effSetProgram, 0, 3);  // the program count
    EXPECT_EQ(host.dispatch(effGetProgram), 2);
    // Only the upper end is checked before the call: -1 reaches the base, is kept and comes back
    // as -1.
    host.dispatch(effSetProgram, 0, -1);
    EXPECT_EQ(host.dispatch(effGetProgram), -1);
}

TEST(EffectRecord, BaseKeepsSampleRateAndBlockSize)
{
    AudioEffectX* effect = plainEffect();
    HostedEffect host(effect);
    EXPECT_EQ(effect->getSampleRate(), 44100.0f);
    EXPECT_EQ(effect->getBlockSize(), 1024);

    // The rate travels in opt and the block size in value. The fraction shows that the rate never
    // passes through an integer, which would turn 48000.7 into 48000.
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.7f);
    host.dispatch(effSetBlockSize, 0, 256);
    EXPECT_EQ(effect->getSampleRate(), 48000.7f);
    EXPECT_EQ(effect->getBlockSize(), 256);
}

TEST(EffectRecord, SynthFlagMakesTheCategorySynth)
{
    AudioEffectX* effect = plainEffect();
    HostedEffect host(effect);
    effect->isSynth(true);
    EXPECT_EQ(host.dispatch(effGetPlugCategory), kPlugCategSynth);
    // Clearing the flag must bring the category back, so the answer follows the flag and is not
    // remembered from the first call.
    effect->isSynth(false);
    EXPECT_EQ(host.dispatch(effGetPlugCategory), kPlugCategUnknown);
}

TEST(EffectRecord, EntryPointsIgnoreANullEffectOrObject)
{
    // Declared before the host so that it is destroyed after it: closing the effect at the end of
    // the test still writes to this log.
    std::vector<Call> log;
    HostedEffect host(new RecordingEffect(log));
    // A copy, so that clearing its object leaves the real record whole and the host can still
    // close the effect through it.
    AEffect orphan = *host.record();
    orphan.object = nullptr;
    float sample = 3.0f;
    float* channels[] = {&sample};
    double sampleD = 3.0;
    double* channelsD[] = {&sampleD};
    char text[16] = {};

    // The cast is needed because the list must have one element type, and a bare nullptr does not
    // match AEffect*.
    for (AEffect* record : {static_cast<AEffect*>(nullptr), &orphan}) {
        SCOPED_TRACE(record == nullptr ? "null record" : "null object");
        // The functions are fetched from the copy because a null record has none to offer; only
        // the record argument varies. RecordingEffect would answer 2300 here and 1 for the name,
        // so a 0 shows that no effect was asked.
        EXPECT_EQ(orphan.dispatcher(record, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
        EXPECT_EQ(orphan.dispatcher(record, effGetEffectName, 0, 0, text, 0.0f), 0);
        // Closing with no effect behind the record must do nothing, so the host's own close at the
        // end is still the first one to arrive.
        EXPECT_EQ(orphan.dispatcher(record, effClose, 0, 0, nullptr, 0.0f), 0);
        EXPECT_EQ(orphan.getParameter(record, 0), 0.0f);
        orphan.setParameter(record, 0, 1.0f);
        orphan.processReplacing(record, channels, channels, 1);
        orphan.processDoubleReplacing(record, channelsD, channelsD, 1);
        orphan.process(record, channels, channels, 1);
    }
    // Has to run while the host is alive, because closing the effect adds entries of its own.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(sample, 3.0f);
}

}  // namespace
