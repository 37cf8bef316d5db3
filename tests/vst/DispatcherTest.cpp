// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Where each host request goes: the dispatcher's routing, its guards against
// a misbehaving host, and the life-cycle opcodes, driven through the AEffect
// record as a host drives them.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "AudioEffectX.h"
#include "RecordingEffect.h"

namespace {

// Each test gets a fresh recording effect behind a host wrapper. Requests go in through fHost, the
// effect writes what reached it into fLog, and the tests compare that log with the calls they
// expect.
class Dispatcher : public ::testing::Test {
protected:
    // The buffer starts with a non-zero pattern, so that even a single terminator written by
    // mistake shows up as a change.
    Dispatcher() : fHost(new RecordingEffect(fLog)) { std::memset(fBuffer, 0x5A, sizeof fBuffer); }

    bool bufferUntouched() const
    {
        return std::all_of(std::begin(fBuffer), std::end(fBuffer), [](char c) { return c == 0x5A; });
    }

    // Declared before fHost because the effect logs into it, down to its own destructor. Members
    // are destroyed in reverse order, so the log outlives the effect.
    std::vector<Call> fLog;
    HostedEffect fHost;
    // Stands in for whatever an opcode's pointer refers to, text or structure, which is why it is
    // aligned and larger than any short string needs.
    alignas(8) char fBuffer[256];
};

// A request as the host sends it, the one call it must turn into and the
// answer the host must get back (the recording effect's distinctive one).
struct Route {
    // The first five fields are what the host sends, in the order dispatch takes them after the
    // opcode.
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    // The buffer belongs to the fixture and has no address in a constant table, so a row only says
    // whether to pass it; the loop turns that into fBuffer or null.
    bool withPtr;
    float opt;
    // From here on the fields describe the logged call. An argument the operation does not take is
    // expected as 0, so index 7 and value 9 sent with effGetProgram must leave no trace in the
    // log.
    const char* call;
    VstInt32 callIndex;
    VstIntPtr callValue;
    float callOpt;
    // Values such as 2 for getProgram or 1234 for getVendorVersion show that the effect's own
    // answer came back rather than a fixed one.
    VstIntPtr answer;
};

// Unused arguments carry junk so that a mix-up of index and value shows.
// One route a row, the columns aligned by hand.
// clang-format off
constexpr Route kRoutes[] = {
    // opcode                     index value ptr    opt       call                       index value opt     answer
    {effOpen,                     7,    9,    false, 0.0f,     "open",                    0,    0,    0.0f,   0},
    {effSetProgram,               7,    1,    false, 0.0f,     "setProgram",              0,    1,    0.0f,   0},
    {effGetProgram,               7,    9,    false, 0.0f,     "getProgram",              0,    0,    0.0f,   2},
    {effSetProgramName,           7,    9,    true,  0.0f,     "setProgramName",          0,    0,    0.0f,   0},
    {effGetProgramName,           7,    9,    true,  0.0f,     "getProgramName",          0,    0,    0.0f,   0},
    {effGetParamLabel,            4,    9,    true,  0.0f,     "getParameterLabel",       4,    0,    0.0f,   0},
    {effGetParamDisplay,          3,    9,    true,  0.0f,     "getParameterDisplay",     3,    0,    0.0f,   0},
    {effGetParamName,             2,    9,    true,  0.0f,     "getParameterName",        2,    0,    0.0f,   0},
    {effSetSampleRate,            7,    9,    false, 48000.5f, "setSampleRate",           0,    0,    48000.5f, 0},
    {effSetBlockSize,             7,    512,  false, 0.0f,     "setBlockSize",            0,    512,  0.0f,   0},
    {effMainsChanged,             7,    0,    false, 0.0f,     "suspend",                 0,    0,    0.0f,   0},
    {effMainsChanged,             7,    1,    false, 0.0f,     "resume",                  0,    0,    0.0f,   0},
    {effMainsChanged,             7,    -1,   false, 0.0f,     "resume",                  0,    0,    0.0f,   0},
    {effProcessEvents,            7,    9,    true,  0.0f,     "processEvents",           0,    0,    0.0f,   1},
    {effCanBeAutomated,           4,    9,    false, 0.0f,     "canParameterBeAutomated", 4,    0,    0.0f,   0},
    {effGetNumProgramCategories,  7,    9,    false, 0.0f,     "getNumCategories",        0,    0,    0.0f,   9},
    {effGetProgramNameIndexed,    2,    1,    true,  0.0f,     "getProgramNameIndexed",   2,    1,    0.0f,   1},
    {effGetInputProperties,       1,    9,    true,  0.0f,     "getInputProperties",      1,    0,    0.0f,   1},
    {effGetOutputProperties,      6,    9,    true,  0.0f,     "getOutputProperties",     6,    0,    0.0f,   1},
    {effGetPlugCategory,          7,    9,    false, 0.0f,     "getPlugCategory",         0,    0,    0.0f,   kPlugCategRoomFx},
    {effGetEffectName,            7,    9,    true,  0.0f,     "getEffectName",           0,    0,    0.0f,   1},
    {effGetVendorString,          7,    9,    true,  0.0f,     "getVendorString",         0,    0,    0.0f,   1},
    {effGetProductString,         7,    9,    true,  0.0f,     "getProductString",        0,    0,    0.0f,   1},
    {effGetVendorVersion,         7,    9,    false, 0.0f,     "getVendorVersion",        0,    0,    0.0f,   1234},
    {effCanDo,                    7,    9,    true,  0.0f,     "canDo",                   0,    0,    0.0f,   -1},
    {effGetParameterProperties,   3,    9,    true,  0.0f,     "getParameterProperties",  3,    0,    0.0f,   1},
    {effGetVstVersion,            7,    9,    false, 0.0f,     "getVstVersion",           0,    0,    0.0f,   2300},
    {effGetMidiProgramName,       3,    9,    true,  0.0f,     "getMidiProgramName",      3,    0,    0.0f,   5},
    {effGetCurrentMidiProgram,    15,   9,    true,  0.0f,     "getCurrentMidiProgram",   15,   0,    0.0f,   6},
    {effGetMidiProgramCategory,   11,   9,    true,  0.0f,     "getMidiProgramCategory",  11,   0,    0.0f,   7},
    {effGetNumMidiInputChannels,  7,    9,    false, 0.0f,     "getNumMidiInputChannels", 0,    0,    0.0f,   16},
    {effGetNumMidiOutputChannels, 7,    9,    false, 0.0f,     "getNumMidiOutputChannels", 0,   0,    0.0f,   3},
};
// clang-format on

TEST_F(Dispatcher, EachOpcodeReachesItsOneOperationWithItsArguments)
{
    for (const Route& route : kRoutes) {
        // The opcode alone would not identify a row: effMainsChanged appears three times, once for
        // suspend and twice for resume.
        SCOPED_TRACE(route.call);
        SCOPED_TRACE(route.opcode);
        // Emptied for each row, so that the comparison below covers this request alone.
        fLog.clear();
        void* ptr = route.withPtr ? fBuffer : nullptr;
        const VstIntPtr answer = fHost.dispatch(route.opcode, route.index, route.value, ptr, route.opt);

        EXPECT_EQ(answer, route.answer);
        // The pointer is compared by address: the operation must be given the host's own buffer,
        // not a copy.
        const Call expected{route.call, route.callIndex, route.callValue, ptr, route.callOpt};
        // Comparing the whole log also catches an extra call, not just a wrong or absent one.
        EXPECT_EQ(fLog, std::vector<Call>{expected});
    }
}

// These operations have their own function pointers in the record and do not pass through the
// dispatcher, so they need a route test of their own.
TEST_F(Dispatcher, RecordCallbacksReachTheirOperations)
{
    AEffect* record = fHost.record();
    float sample = 0.0f;
    float* inputs[] = {&sample};
    float* outputs[] = {&sample};
    double sampleD = 0.0;
    double* inputsD[] = {&sampleD};
    double* outputsD[] = {&sampleD};

    record->setParameter(record, 4, 0.75f);
    // The effect answers 0.625 for this parameter, not the 0.75 set on another one just before.
    // The value is exact in binary, so plain equality is enough.
    EXPECT_EQ(record->getParameter(record, 3), 0.625f);
    // The block lengths 64, 32 and 16 differ so that the log tells the three processing callbacks
    // apart. The one-sample buffers suffice only because the recording effect does not process the
    // samples.
    record->processReplacing(record, inputs, outputs, 64);
    record->processDoubleReplacing(record, inputsD, outputsD, 32);
    record->process(record, inputs, outputs, 16);  // deprecated: reaches nothing

    // A processing call leaves two log entries, one with the input array and one with the output
    // array, both carrying the frame count in the index place. Swapped arrays would therefore
    // show. Nothing with length 16 may appear.
    const std::vector<Call> expected = {
        {"setParameter", 4, 0, nullptr, 0.75f},     {"getParameter", 3},
        {"processReplacing", 64, 0, inputs},        {"processReplacing.outputs", 64, 0, outputs},
        {"processDoubleReplacing", 32, 0, inputsD}, {"processDoubleReplacing.outputs", 32, 0, outputsD},
    };
    EXPECT_EQ(fLog, expected);
}

// The opcodes listed here take a pointer. Without one, the host must get the failure value and the
// effect must not be called at all.
TEST_F(Dispatcher, NullPointerNeverReachesAnOperation)
{
    struct PointerCase {
        VstInt32 opcode;
        // Mostly 0, but effGetCurrentMidiProgram fails with -1, because 0 is a valid program
        // number there.
        VstIntPtr failure;
    };
    const PointerCase cases[] = {
        {effSetProgramName, 0},
        {effGetProgramName, 0},
        {effGetParamLabel, 0},
        {effGetParamDisplay, 0},
        {effGetParamName, 0},
        {effEditGetRect, 0},
        {effGetChunk, 0},
        {effSetChunk, 0},
        {effProcessEvents, 0},
        {effGetProgramNameIndexed, 0},
        {effGetInputProperties, 0},
        {effGetOutputProperties, 0},
        {effGetEffectName, 0},
        {effGetVendorString, 0},
        {effGetProductString, 0},
        {effCanDo, 0},
        {effGetParameterProperties, 0},
        {effGetMidiProgramName, 0},
        {effGetCurrentMidiProgram, -1},
        {effGetMidiProgramCategory, 0},
    };
    for (const PointerCase& test : cases) {
        SCOPED_TRACE(test.opcode);
        // Index and value are 0, which is in range for these opcodes, so the null pointer is the
        // only thing that can stop the request.
        EXPECT_EQ(fHost.dispatch(test.opcode, 0, 0, nullptr), test.failure);
    }
    // Checked once after the loop: the log is not cleared between cases, so a call from any of
    // them would still be here.
    EXPECT_EQ(fLog, std::vector<Call>{});
}

// Numbers outside their range stop at the gate with the fixed answers: the
// recording effect would answer otherwise, and would log the call.
TEST_F(Dispatcher, OutOfRangeNumbersGetTheFixedAnswersWithoutReachingTheEffect)
{
    struct RangeCase {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr answer;
        // An empty string and null mean different things: "" expects nine zero bytes to be
        // written, null expects the buffer to stay as it was.
        const char* text;  // the 9 bytes written, or null: nothing written
    };
    // The count itself is the first index out of range, as the last valid one is one less.
    const VstInt32 parameters = RecordingEffect::kParameters;
    const RangeCase cases[] = {
        {effGetParamName, parameters, 0, "IndexOut"},
        {effGetParamName, -1, 0, "IndexOut"},
        {effGetParamDisplay, parameters + 1, 0, "IndexOut"},
        {effGetParamDisplay, INT32_MIN, 0, "IndexOut"},
        {effGetParamLabel, parameters, 0, ""},
        {effGetParamLabel, -1, 0, ""},
        {effGetParameterProperties, parameters, 0, nullptr},
        {effGetParameterProperties, -1, 0, nullptr},
        {effGetProgramNameIndexed, RecordingEffect::kPrograms, 0, nullptr},
        {effGetProgramNameIndexed, INT32_MAX, 0, nullptr},
        {effGetCurrentMidiProgram, 16, -1, nullptr},
        {effGetCurrentMidiProgram, -1, -1, nullptr},
    };
    for (const RangeCase& test : cases) {
        SCOPED_TRACE(test.opcode);
        SCOPED_TRACE(test.index);
        // Refilled for each case, since the text of an earlier case would otherwise still be in
        // the buffer.
        std::memset(fBuffer, 0x5A, sizeof fBuffer);
        EXPECT_EQ(fHost.dispatch(test.opcode, test.index, 0, fBuffer), test.answer);
        if (test.text == nullptr) {
            EXPECT_TRUE(bufferUntouched());
        } else {
            // Starts zeroed, so the comparison covers the padding as well as the text. "IndexOut"
            // fills 8 bytes and leaves one terminator, while "" leaves all nine at zero.
            char expected[kVstMaxParamStrLen + 1] = {};
            std::memcpy(expected, test.text, std::strlen(test.text));
            EXPECT_EQ(std::memcmp(fBuffer, expected, sizeof expected), 0);
            // The byte just past the parameter string must still hold the fill pattern, which
            // proves that the write stopped at nine bytes.
            EXPECT_EQ(fBuffer[sizeof expected], 0x5A);
        }
    }

    AEffect* record = fHost.record();
    // The record's parameter callbacks take an index without going through the dispatcher, so
    // their range check is tested separately: one past the end, just below zero and both integer
    // extremes.
    for (VstInt32 index : {parameters, -1, INT32_MIN, INT32_MAX}) {
        record->setParameter(record, index, 0.5f);
        // An index that got through would bring back the recording effect's own answer and a log
        // entry; the gate gives 0 and logs nothing.
        EXPECT_EQ(record->getParameter(record, index), 0.0f);
    }
    EXPECT_EQ(fLog, std::vector<Call>{});
}

// The lower ends that do pass: negative program indices (the effect answers
// them) and the first and last channel, parameter and program.
TEST_F(Dispatcher, NumbersAtTheEndsOfTheirRangesReachTheEffect)
{
    // The program index has an upper limit only, so -1 is passed on unchanged instead of being
    // refused like a negative parameter index.
    fHost.dispatch(effGetProgramNameIndexed, -1, 0, fBuffer);
    fHost.dispatch(effGetProgramNameIndexed, RecordingEffect::kPrograms - 1, 0, fBuffer);
    fHost.dispatch(effGetCurrentMidiProgram, 0, 0, fBuffer);
    // Channels run from 0 to 15; the range test above sends 16 and expects the refusal.
    fHost.dispatch(effGetCurrentMidiProgram, 15, 0, fBuffer);
    fHost.dispatch(effGetParamName, 0, 0, fBuffer);
    fHost.dispatch(effGetParamName, RecordingEffect::kParameters - 1, 0, fBuffer);
    const std::vector<Call> expected = {
        {"getProgramNameIndexed", -1, 0, fBuffer},
        {"getProgramNameIndexed", RecordingEffect::kPrograms - 1, 0, fBuffer},
        {"getCurrentMidiProgram", 0, 0, fBuffer},
        {"getCurrentMidiProgram", 15, 0, fBuffer},
        {"getParameterName", 0, 0, fBuffer},
        {"getParameterName", RecordingEffect::kParameters - 1, 0, fBuffer},
    };
    EXPECT_EQ(fLog, expected);
}

// The effect is still called, but with a length of 0, so a processing loop or an unsigned
// conversion inside it never sees a negative count.
TEST_F(Dispatcher, ANegativeBlockLengthArrivesAsAnEmptyBlock)
{
    AEffect* record = fHost.record();
    float sample = 0.0f;
    float* channels[] = {&sample};
    double sampleD = 0.0;
    double* channelsD[] = {&sampleD};
    record->processReplacing(record, channels, channels, -1);
    // The extreme matters because negating it would overflow; only a clamp to 0 gives the expected
    // result.
    record->processReplacing(record, channels, channels, INT32_MIN);
    record->processDoubleReplacing(record, channelsD, channelsD, -64);
    // Lengths -1, INT32_MIN and -64 are all logged as 0, while the channel arrays still arrive as
    // sent. Inputs and outputs are the same array here, so both entries of a pair carry the same
    // pointer.
    const std::vector<Call> expected = {
        {"processReplacing", 0, 0, channels},        {"processReplacing.outputs", 0, 0, channels},
        {"processReplacing", 0, 0, channels},        {"processReplacing.outputs", 0, 0, channels},
        {"processDoubleReplacing", 0, 0, channelsD}, {"processDoubleReplacing.outputs", 0, 0, channelsD},
    };
    EXPECT_EQ(fLog, expected);
}

TEST_F(Dispatcher, SetProgramPassesOnlyNumbersBelowTheProgramCount)
{
    // The number is held in the pointer-sized type the host sends, so that values wider than 32
    // bits can be listed too.
    struct ProgramCase {
        VstIntPtr value;
        bool reaches;
    };
    std::vector<ProgramCase> cases = {
        {0, true},
        {RecordingEffect::kPrograms - 1, true},
        {RecordingEffect::kPrograms, false},
        {RecordingEffect::kPrograms + 1, false},
        {INT32_MAX, false},
        {-1, true},  // the effect reports negative numbers itself
        {INT32_MIN, true},
    };
    // Where the pointer-sized type has only 32 bits, these values cannot be expressed, so the
    // block is left out at compile time.
    if constexpr (sizeof(VstIntPtr) > sizeof(VstInt32)) {
        // No 32-bit program number; truncating it would select program 0.
        cases.push_back({static_cast<VstIntPtr>(INT32_MIN) - 1, false});
        // Minus 2 to the 32nd has 32 zero low bits, so a narrowing before the range check would
        // turn it into a valid 0. The check has to be made on the full value.
        cases.push_back({-(static_cast<VstIntPtr>(1) << 32), false});
    }
    for (const ProgramCase& test : cases) {
        SCOPED_TRACE(test.value);
        fLog.clear();
        // The answer is 0 whether or not the number is accepted, so only the log can tell the two
        // outcomes apart.
        EXPECT_EQ(fHost.dispatch(effSetProgram, 0, test.value), 0);
        // An accepted number must be logged exactly as sent, including the negative ones; a
        // refused one must leave the log empty.
        const std::vector<Call> expected =
            test.reaches ? std::vector<Call>{{"setProgram", 0, test.value}} : std::vector<Call>{};
        EXPECT_EQ(fLog, expected);
    }
}

TEST_F(Dispatcher, UnansweredOpcodesAnswerZeroAndTouchNothing)
{
    // The opcodes that the sweep below must skip. An opcode that gains an answer has to be added
    // here, or the sweep will fail on it. effClose is on the list because sending it would delete
    // the effect in the middle of the loop.
    const std::vector<VstInt32> answered = {effOpen,
                                            effClose,
                                            effSetProgram,
                                            effGetProgram,
                                            effSetProgramName,
                                            effGetProgramName,
                                            effGetParamLabel,
                                            effGetParamDisplay,
                                            effGetParamName,
                                            effSetSampleRate,
                                            effSetBlockSize,
                                            effMainsChanged,
                                            effProcessEvents,
                                            effCanBeAutomated,
                                            effGetNumProgramCategories,
                                            effGetProgramNameIndexed,
                                            effGetInputProperties,
                                            effGetOutputProperties,
                                            effGetPlugCategory,
                                            effGetEffectName,
                                            effGetVendorString,
                                            effGetProductString,
                                            effGetVendorVersion,
                                            effCanDo,
                                            effGetParameterProperties,
                                            effGetVstVersion,
                                            effGetMidiProgramName,
                                            effGetCurrentMidiProgram,
                                            effGetMidiProgramCategory,
                                            effGetNumMidiInputChannels,
                                            effGetNumMidiOutputChannels};

    // Far-off values are added to the continuous run from -3 to 100, to catch a dispatcher that
    // indexes a table or narrows the opcode without checking it.
    std::vector<VstInt32> opcodes = {INT32_MIN, -100, INT32_MAX, 1000};
    for (VstInt32 opcode = -3; opcode <= 100; ++opcode) opcodes.push_back(opcode);

    for (VstInt32 opcode : opcodes) {
        if (std::find(answered.begin(), answered.end(), opcode) != answered.end()) continue;
        SCOPED_TRACE(opcode);
        // Index, value, pointer and float are all non-zero, so an opcode wrongly routed to an
        // operation has usable arguments and is not stopped by the null-pointer guard.
        EXPECT_EQ(fHost.dispatch(opcode, 1, 1, fBuffer, 1.0f), 0);
        EXPECT_TRUE(bufferUntouched());
    }
    EXPECT_EQ(fLog, std::vector<Call>{});
}

// The order is the point: the effect's close operation has to run while the object is whole, and
// the destructor after it.
TEST_F(Dispatcher, CloseClosesThenDeletesTheEffect)
{
    EXPECT_EQ(fHost.close(), 1);
    // The log can still be read at this stage because it belongs to the fixture and not to the
    // deleted effect.
    EXPECT_EQ(fLog, (std::vector<Call>{{"close"}, {"~RecordingEffect"}}));
}

// The host side of resume's MIDI request.
struct HostRequest {
    // Kept so that the test can check that the request names the record of the effect being
    // resumed.
    AEffect* effect;
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
};

// Global because the host callback is a plain function pointer and has no place for a test's own
// state. Each case empties it before use.
std::vector<HostRequest> gHostRequests;

// Records the request and answers 0 to everything. The pointer and float arguments are not kept,
// as the checks below do not use them.
VstIntPtr VST_CALLBACK recordingHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float)
{
    gHostRequests.push_back({effect, opcode, index, value});
    return 0;
}

// Keeps the base's resume and answers canDo from a table.
class MidiEffect : public AudioEffectX {
public:
    // One program and no parameters. The host callback may be null, as the last Resume test uses
    // it.
    MidiEffect(audioMasterCallback host, std::map<std::string, VstInt32> answers)
        : AudioEffectX(host, 1, 0), fAnswers(std::move(answers))
    {
    }
    VstInt32 canDo(const char* text) override
    {
        // A string that is not in the table gets 0, which is neither the 1 of a yes nor the -1 of
        // a no. The plain effect, with an empty table, answers 0 throughout.
        const auto found = fAnswers.find(text);
        return found != fAnswers.end() ? found->second : 0;
    }

private:
    std::map<std::string, VstInt32> fAnswers;
};

// The synth flag is enough by itself. Without it, resume must ask only if canDo answers 1 for
// "receiveVstMidiEvent".
TEST(Resume, AsksTheHostForMidiOnlyForASynthOrAMidiReceiver)
{
    struct ResumeCase {
        const char* name;
        bool synth;
        std::map<std::string, VstInt32> answers;
        bool asks;
    };
    // The declining synth shows that the flag outranks canDo, and the declining effect shows that
    // -1 must not count as a yes just because it is non-zero. The last case checks that related
    // strings do not trigger the request.
    const ResumeCase cases[] = {
        {"plain effect", false, {}, false},
        {"synth", true, {}, true},
        {"synth that declines MIDI", true, {{"receiveVstMidiEvent", -1}}, true},
        {"receives MIDI events", false, {{"receiveVstMidiEvent", 1}}, true},
        {"declines MIDI events", false, {{"receiveVstMidiEvent", -1}}, false},
        {"receives other events only", false, {{"receiveVstEvents", 1}, {"midiProgramNames", 1}}, false},
    };
    for (const ResumeCase& test : cases) {
        SCOPED_TRACE(test.name);
        auto* effect = new MidiEffect(recordingHost, test.answers);
        // Set for both values and before the first resume, since resume decides by this flag.
        effect->isSynth(test.synth);
        HostedEffect host(effect);
        // Drops any request made while the effect was being built, so that the counts below belong
        // to suspend and resume alone.
        gHostRequests.clear();

        host.dispatch(effMainsChanged, 0, 0);  // suspend asks for nothing
        EXPECT_TRUE(gHostRequests.empty());
        EXPECT_EQ(host.dispatch(effMainsChanged, 0, 1), 0);

        // An assertion that ends the test, because the checks below read element 0 and need it to
        // exist. It also shows that resume asks no more than once.
        ASSERT_EQ(gHostRequests.size(), test.asks ? 1u : 0u);
        if (test.asks) {
            EXPECT_EQ(gHostRequests[0].effect, host.record());
            EXPECT_EQ(gHostRequests[0].opcode, audioMasterWantMidi);
            EXPECT_EQ(gHostRequests[0].index, 0);
            EXPECT_EQ(gHostRequests[0].value, 1);
        }
    }
}

// An effect built without a host (as tools and tests build it) must not
// call through a null callback when it is resumed.
TEST(Resume, WithoutAHostCallbackASynthStillResumes)
{
    // Marked as a synth below so that resume takes the path on which it would call the host; a
    // plain effect would pass without testing the null callback.
    auto* effect = new MidiEffect(nullptr, {});
    effect->isSynth(true);
    HostedEffect host(effect);
    EXPECT_EQ(host.dispatch(effMainsChanged, 0, 1), 0);
    // The effect still answers after the resume, and its category follows from the synth flag.
    EXPECT_EQ(host.dispatch(effGetPlugCategory), kPlugCategSynth);
}

}  // namespace

// An operation that cannot build its answer throws; the host gets that
// operation's failure value instead of an exception.
class ThrowingEffect : public AudioEffectX {
public:
    // Needs no host callback, as the requests in the test go straight to the overridden
    // operations.
    ThrowingEffect() : AudioEffectX(nullptr, 1, 1) {}
    // The three overrides differ in return type and failure value: false becomes 0, the MIDI
    // program becomes -1 and the version number becomes 0.
    bool getEffectName(char*) override { throw std::bad_alloc(); }
    VstInt32 getCurrentMidiProgram(VstInt32, MidiProgramName*) override { throw std::bad_alloc(); }
    VstInt32 getVendorVersion() override { throw std::bad_alloc(); }
};

TEST(DispatcherFailures, ExceptionsBecomeTheOperationsFailureValue)
{
    // An exception must not leave the dispatcher, because the caller is host code on the far side
    // of a C-style function pointer.
    HostedEffect host(new ThrowingEffect());
    char name[64] = "untouched";
    // A real structure is passed so that the -1 below comes from the exception and not from the
    // null-pointer guard, which gives the same answer.
    MidiProgramName program{};
    EXPECT_EQ(host.dispatch(effGetEffectName, 0, 0, name), 0);
    EXPECT_EQ(host.dispatch(effGetCurrentMidiProgram, 0, 0, &program), -1);
    EXPECT_EQ(host.dispatch(effGetVendorVersion), 0);
    // This operation is not overridden, so its normal answer shows that the same effect still
    // works after three exceptions.
    EXPECT_EQ(host.dispatch(effGetVstVersion), kVstVersion);
}
