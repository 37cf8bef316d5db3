// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// A fuzzing host. The plug-in is linked into this executable (so that the
// fuzzer's coverage sees its code) and is reached only as a host reaches it:
// VSTPluginMain, then the AEffect record's dispatcher and callbacks. Each
// input is one session, decoded into a sequence of calls.
//
// The host misbehaves only in ways real hosts do: odd opcodes, indices,
// values, rates and block lengths, null pointers, non-finite numbers. It
// never lies about a size: text buffers and records are as large as the
// interface says (or larger, as most hosts give), audio buffers hold exactly
// the block, and an event list holds exactly numEvents events.
//
// Input format, read front to back (a read past the end gives 0):
//   byte 0   answer to audioMasterVersion: 0 means 0, anything else 2400
//   then up to kMaxOperations operations: a selector byte (modulo
//   kOperationCount, see Operation) followed by the operands that operation
//   reads. fuzz/make_corpus.py writes inputs in this format.
//
// Besides the sanitizers' checks, each call is checked against the answers
// the plug-in promises whatever it is given; a broken promise aborts.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <sanitizer/common_interface_defs.h>

#include "FuzzInput.h"
#include "FuzzSamples.h"
#include "VstInterface.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback hostCallback);

namespace {

constexpr int kMaxOperations = 256;
constexpr int kMaxFrames = 16384;
// Work per input at most, so that one input stays fast: frames rendered, and
// DSP instances built (an effect builds eleven, an identity answer one, each
// a third of a megabyte to clear). Calls past a budget are left out.
constexpr long kFrameBudget = 1L << 14;
constexpr int kInstanceBudget = 48;
constexpr int kInstancesPerEffect = 11;
constexpr int kMaxChannels = 16;
constexpr std::size_t kHostTextSize = 256;
constexpr unsigned char kCanary = 0x5A;
// Written into output buffers before a block; no computation yields it,
// because no input sample carries it (see fillInput).
constexpr std::uint32_t kOutputCanaryBits = 0x7FC0DEADu;

enum Operation : int {
    kDispatch,
    kSetParameter,
    kGetParameter,
    kProcess,
    kEvents,
    kSampleRate,
    kSuspendResume,
    kReopen,
    kTextSweep,
    kBoundary,
    kProgramName,
    kOtherProcess,
    kOperationCount
};

float fromBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::uint32_t bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Arithmetic passes a not-a-number on with its payload, made quiet, and may
// keep or drop its sign: an input NaN that differs from the canary only in
// those bits (the signalling 0x7F80DEAD, say) comes out as the canary.
bool becomesCanary(float sample)
{
    constexpr std::uint32_t kSignAndQuietBits = 0x80400000u;
    return (bitsOf(sample) | kSignAndQuietBits) == (kOutputCanaryBits | kSignAndQuietBits);
}

// Parameter values, sample rates and audio samples: every class of float a
// host can produce.
float readFloat(Reader& in)
{
    switch (in.byte() % 22) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return std::numeric_limits<float>::infinity();
    case 2: return -std::numeric_limits<float>::infinity();
    case 3: return std::numeric_limits<float>::max();
    case 4: return -std::numeric_limits<float>::max();
    case 5: return std::numeric_limits<float>::denorm_min() * static_cast<float>(in.byte() + 1);
    case 6: return -1e-40f;
    case 7: return 0.0f;
    case 8: return -0.0f;
    case 9: return 1.0f;
    case 10: return static_cast<float>(in.byte()) / 255.0f;
    case 11: return fromBits(in.u32());
    case 12: return 1e12f;
    case 13: return -1.0f - static_cast<float>(in.byte());
    case 14: return 0.5f;
    case 15: return static_cast<float>(static_cast<int>(in.byte()) - 128) / 64.0f;
    case 16: return 44100.0f;
    case 17: return 48000.7f;
    case 18: return 192000.0f;
    case 19: return static_cast<float>(in.u16()) * 8.0f;
    case 20: return -std::numeric_limits<float>::quiet_NaN();
    default: return std::numeric_limits<float>::signaling_NaN();
    }
}

VstInt32 readIndex(Reader& in)
{
    switch (in.byte() % 8) {
    case 0: return static_cast<VstInt32>(in.byte() % 8) - 1;
    case 1: return -1;
    case 2: return std::numeric_limits<VstInt32>::min();
    case 3: return std::numeric_limits<VstInt32>::max();
    case 4: return static_cast<VstInt32>(in.u32());
    case 5: return static_cast<VstInt32>(in.byte());
    case 6: return -static_cast<VstInt32>(in.byte());
    default: return static_cast<VstInt32>(in.byte() % 4);
    }
}

VstIntPtr readValue(Reader& in)
{
    switch (in.byte() % 7) {
    case 0: return static_cast<VstIntPtr>(in.byte());
    case 1: return 0;
    case 2: return 1;
    case 3: return -1;
    case 4: return static_cast<VstIntPtr>(in.u64());
    case 5: return std::numeric_limits<VstIntPtr>::min();
    default: return std::numeric_limits<VstIntPtr>::max();
    }
}

VstInt32 readOpcode(Reader& in)
{
    const std::uint8_t tag = in.byte();
    if (tag < 200) return tag % 90;  // every listed opcode and some beyond
    switch (tag % 6) {
    case 0: return -1;
    case 1: return std::numeric_limits<VstInt32>::min();
    case 2: return std::numeric_limits<VstInt32>::max();
    case 3: return static_cast<VstInt32>(in.u32());
    case 4: return 80 + in.byte();
    default: return 1000;
    }
}

VstInt32 readFrames(Reader& in)
{
    switch (in.byte() % 9) {
    case 0: return 0;
    case 1: return in.byte();
    case 2: return in.u16() % (kMaxFrames + 1);
    case 3: return kMaxFrames;
    case 4: return 1;
    case 5: return -1 - static_cast<VstInt32>(in.byte());
    case 6: return std::numeric_limits<VstInt32>::min();
    case 7: return 512;
    default: return static_cast<VstInt32>(in.byte()) * 64;
    }
}

VstInt32 readDelta(Reader& in)
{
    switch (in.byte() % 8) {
    case 0: return in.byte();
    case 1: return -static_cast<VstInt32>(in.byte()) - 1;
    case 2: return std::numeric_limits<VstInt32>::min();
    case 3: return std::numeric_limits<VstInt32>::max();
    case 4: return in.u16();
    case 5: return 0;
    case 6: return static_cast<VstInt32>(in.u32());
    default: return in.byte() % 16;
    }
}

// A heap block of exactly size bytes, filled with the canary, so that the
// address sanitizer catches a write past it and the canary shows what was
// written inside it.
struct Block {
    explicit Block(std::size_t size) : fBytes(new unsigned char[size]), fSize(size)
    {
        std::memset(fBytes.get(), kCanary, size);
    }
    template <typename T>
    T* as()
    {
        return reinterpret_cast<T*>(fBytes.get());
    }
    bool untouchedFrom(std::size_t offset) const
    {
        return offset >= fSize || allBytesAre(fBytes.get() + offset, fSize - offset, kCanary);
    }
    bool terminatedWithin(std::size_t length) const
    {
        return std::memchr(fBytes.get(), 0, length < fSize ? length : fSize) != nullptr;
    }

    std::unique_ptr<unsigned char[]> fBytes;
    std::size_t fSize;
};

struct Session {
    AEffect* fEffect = nullptr;
    VstIntPtr fVersionAnswer = kVstVersion;
    long fFramesLeft = kFrameBudget;
    int fInstancesLeft = kInstanceBudget;
    // Every parameter's value before a sample-rate change, which keeps them.
    std::vector<std::uint32_t> fValuesBefore;
};

Session gSession;

bool spendInstances(int count)
{
    if (gSession.fInstancesLeft < count) return false;
    gSession.fInstancesLeft -= count;
    return true;
}

bool isIdentityQuery(VstInt32 opcode)
{
    return opcode == effGetEffectName || opcode == effGetVendorString || opcode == effGetProductString ||
           opcode == effGetVendorVersion;
}

VstIntPtr VST_CALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    // The entry point asks for the version before the record exists; resume
    // asks for MIDI. The plug-in uses no other host service.
    require(effect == nullptr || effect == gSession.fEffect, "the host callback names this session's record");
    require(opcode == audioMasterVersion || opcode == audioMasterWantMidi, "only version and MIDI are asked for");
    return opcode == audioMasterVersion ? gSession.fVersionAnswer : 0;
}

VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
{
    AEffect* effect = gSession.fEffect;
    const VstIntPtr answer = effect->dispatcher(effect, opcode, index, value, ptr, opt);
    if (opcode == effClose) gSession.fEffect = nullptr;
    return answer;
}

bool parameterInRange(VstInt32 index) { return index >= 0 && index < gSession.fEffect->numParams; }

void checkParameterValue(VstInt32 index, float value)
{
    if (parameterInRange(index))
        require(value >= 0.0f && value <= 1.0f, "a parameter value is in [0, 1]");
    else
        require(bitsOf(value) == 0, "an out-of-range parameter reads as 0");
}

void open(std::uint8_t versionTag)
{
    if (!spendInstances(kInstancesPerEffect)) return;
    if (gSession.fEffect != nullptr) dispatch(effClose);
    gSession.fVersionAnswer = versionTag == 0 ? 0 : kVstVersion;
    gSession.fEffect = VSTPluginMain(hostCallback);
    if (gSession.fVersionAnswer == 0) {
        require(gSession.fEffect == nullptr, "no effect for a host of version 0");
        return;
    }
    AEffect* effect = gSession.fEffect;
    require(effect != nullptr && effect->magic == kEffectMagic, "an effect for a host of version 2400");
    require(effect->numInputs >= 0 && effect->numInputs <= kMaxChannels && effect->numOutputs >= 0 &&
                effect->numOutputs <= kMaxChannels,
            "plausible channel counts");
    gSession.fValuesBefore.assign(effect->numParams > 0 ? effect->numParams : 0, 0);
}

// The bits of every value the host reads, kept before a sample-rate change.
void keepValues()
{
    AEffect* effect = gSession.fEffect;
    for (VstInt32 i = 0; i < effect->numParams; ++i)
        gSession.fValuesBefore[i] = bitsOf(effect->getParameter(effect, i));
}

void checkValuesKept()
{
    AEffect* effect = gSession.fEffect;
    for (VstInt32 i = 0; i < effect->numParams; ++i)
        require(bitsOf(effect->getParameter(effect, i)) == gSession.fValuesBefore[i],
                "a sample-rate change keeps every value the host set");
}

// The text limit of an answered text opcode (characters, terminator not
// counted), or -1 for an opcode whose text the plug-in does not write.
int textLimit(VstInt32 opcode)
{
    switch (opcode) {
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName: return kVstMaxParamStrLen;
    case effGetProgramName:
    case effGetProgramNameIndexed: return kVstMaxProgNameLen;
    case effGetEffectName: return kVstMaxEffectNameLen;
    case effGetVendorString: return kVstMaxVendorStrLen;
    case effGetProductString: return kVstMaxProductStrLen;
    default: return -1;
    }
}

// A text query with a host buffer: 256 bytes (what most hosts give), or
// exactly the limit and a terminator.
VstIntPtr textQuery(VstInt32 opcode, VstInt32 index, VstIntPtr value, bool exactSize)
{
    const int limit = textLimit(opcode);
    Block text(exactSize && limit >= 0 ? static_cast<std::size_t>(limit) + 1 : kHostTextSize);
    const VstIntPtr answer = dispatch(opcode, index, value, text.as<char>());
    if (opcode == effGetProgramNameIndexed && answer == 0) {
        require(text.untouchedFrom(0), "nothing written for a program that does not exist");
    } else if (limit >= 0) {
        require(text.terminatedWithin(limit + 1), "a text answer is terminated within its limit");
        require(text.untouchedFrom(limit + 1), "a text answer stays within its limit");
    }
    return answer;
}

// A zero-terminated text of random bytes, in a buffer of its own length.
Block readText(Reader& in, std::size_t maxLength)
{
    static const char* const kKnown[] = {
        "receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames", "", "sendVstEvents",
        "bypass",           "receiveVstTimeInfo"};
    const std::uint8_t tag = in.byte();
    if (tag < 2 * std::size(kKnown)) {
        const char* known = kKnown[tag % std::size(kKnown)];
        Block text(std::strlen(known) + 1);
        std::memcpy(text.as<char>(), known, text.fSize);
        return text;
    }
    const std::size_t length = in.byte() % (maxLength + 1);
    Block text(length + 1);
    for (std::size_t i = 0; i < length; ++i) text.fBytes[i] = in.byte() | 1;  // no early terminator
    text.fBytes[length] = 0;
    return text;
}

// An event list holding exactly numEvents events, each in a record of its
// own type's size. Storage lives in the returned owner.
struct EventList {
    std::unique_ptr<unsigned char[]> fHeader;
    std::vector<std::unique_ptr<unsigned char[]>> fRecords;
    VstEvents* events() { return reinterpret_cast<VstEvents*>(fHeader.get()); }
};

EventList readEvents(Reader& in)
{
    EventList list;
    const std::uint8_t countTag = in.byte();
    int count = countTag < 240 ? countTag % 33 : (countTag < 250 ? 256 : 0);
    const VstInt32 declared = countTag >= 250 ? -1 - (countTag - 250) : count;
    const std::size_t slotCount = count > 2 ? static_cast<std::size_t>(count) : 2;
    const std::size_t size = offsetof(VstEvents, events) + slotCount * sizeof(VstEvent*);
    list.fHeader.reset(new unsigned char[size]());
    VstEvents* events = list.events();
    events->numEvents = declared;
    events->reserved = 0;
    // The pointers are stored through the raw storage: the record declares
    // only two slots.
    auto** slots = reinterpret_cast<VstEvent**>(list.fHeader.get() + offsetof(VstEvents, events));
    static const std::uint8_t kStatus[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};
    static const std::uint8_t kControllers[] = {123, 126, 120, 121, 64, 7};
    for (int i = 0; i < count; ++i) {
        const std::uint8_t kind = in.byte() % 10;
        if (kind <= 6) {
            std::unique_ptr<unsigned char[]> record(new unsigned char[sizeof(VstMidiEvent)]());
            auto* midi = reinterpret_cast<VstMidiEvent*>(record.get());
            midi->type = kVstMidiType;
            midi->byteSize = sizeof(VstMidiEvent);
            midi->deltaFrames = readDelta(in);
            midi->flags = in.byte() & 1;
            // Below 128: a status from the table on a random channel; above: the
            // byte itself. Control changes mostly name a controller that acts.
            const std::uint8_t tag = in.byte();
            const std::uint8_t status = tag < 128 ? kStatus[tag % 8] | (in.byte() & 0x0F) : tag;
            midi->midiData[0] = static_cast<char>(status);
            const std::uint8_t first = in.byte();
            midi->midiData[1] = static_cast<char>(
                (status & 0xF0) == 0xB0 && first < 128 ? kControllers[first % std::size(kControllers)] : first);
            midi->midiData[2] = static_cast<char>(in.byte());
            midi->detune = static_cast<char>(in.byte());
            slots[i] = reinterpret_cast<VstEvent*>(midi);
            list.fRecords.push_back(std::move(record));
        } else if (kind == 7) {
            const std::size_t dumpBytes = in.byte() % 64;
            std::unique_ptr<unsigned char[]> record(new unsigned char[sizeof(VstMidiSysexEvent) + dumpBytes + 1]());
            auto* sysex = reinterpret_cast<VstMidiSysexEvent*>(record.get());
            sysex->type = kVstSysExType;
            sysex->byteSize = sizeof(VstMidiSysexEvent);
            sysex->deltaFrames = readDelta(in);
            sysex->dumpBytes = static_cast<VstInt32>(dumpBytes);
            sysex->sysexDump = reinterpret_cast<char*>(record.get() + sizeof(VstMidiSysexEvent));
            for (std::size_t b = 0; b < dumpBytes; ++b) sysex->sysexDump[b] = static_cast<char>(in.byte());
            slots[i] = reinterpret_cast<VstEvent*>(sysex);
            list.fRecords.push_back(std::move(record));
        } else if (kind == 8) {
            // Some other event type; its head is all a receiver may read.
            std::unique_ptr<unsigned char[]> record(new unsigned char[sizeof(VstEvent)]());
            auto* event = reinterpret_cast<VstEvent*>(record.get());
            event->type = static_cast<VstInt32>(in.u32());
            event->byteSize = sizeof(VstEvent) - 8;
            event->deltaFrames = readDelta(in);
            for (char& b : event->data) b = static_cast<char>(in.byte());
            // A MIDI type in a record too short for a MIDI event would be a
            // lie about its size.
            if (event->type == kVstMidiType) event->type = kVstSysExType + 1;
            slots[i] = event;
            list.fRecords.push_back(std::move(record));
        } else {
            slots[i] = nullptr;
        }
    }
    return list;
}

// The pointer an opcode needs, built for it: a host text buffer, a record of
// its type, an event list, or a generic block for opcodes whose records this
// host does not model. Unanswered opcodes get the same care.
struct Argument {
    std::vector<Block> fBlocks;
    EventList fEvents;
    void* fPointer = nullptr;
    VstIntPtr fValue = 0;
};

void* newBlock(Argument& argument, std::size_t size)
{
    argument.fBlocks.emplace_back(size);
    return argument.fBlocks.back().fBytes.get();
}

Argument buildArgument(Reader& in, VstInt32 opcode, VstIntPtr value)
{
    Argument argument;
    argument.fValue = value;
    switch (opcode) {
    case effSetProgramName:
    case effString2Parameter:
    case effCanDo:
        argument.fBlocks.push_back(readText(in, 100));
        argument.fPointer = argument.fBlocks.back().fBytes.get();
        break;
    case effProcessEvents:
        argument.fEvents = readEvents(in);
        argument.fPointer = argument.fEvents.events();
        break;
    case effGetInputProperties:
    case effGetOutputProperties: argument.fPointer = newBlock(argument, sizeof(VstPinProperties)); break;
    case effGetParameterProperties: argument.fPointer = newBlock(argument, sizeof(VstParameterProperties)); break;
    case effGetMidiProgramName:
    case effGetCurrentMidiProgram: {
        auto* record = static_cast<MidiProgramName*>(newBlock(argument, sizeof(MidiProgramName)));
        record->thisProgramIndex = readIndex(in);
        argument.fPointer = record;
        break;
    }
    case effGetMidiProgramCategory: {
        auto* record = static_cast<MidiProgramCategory*>(newBlock(argument, sizeof(MidiProgramCategory)));
        record->thisCategoryIndex = readIndex(in);
        argument.fPointer = record;
        break;
    }
    case effEditGetRect:
    case effGetChunk: {
        // The answer is a pointer the plug-in writes into the host's slot.
        auto* slot = static_cast<void**>(newBlock(argument, sizeof(void*)));
        *slot = nullptr;
        argument.fPointer = slot;
        break;
    }
    case effSetChunk: {
        const std::size_t size = in.byte();
        argument.fPointer = newBlock(argument, size + 1);
        argument.fValue = static_cast<VstIntPtr>(size);
        break;
    }
    case effSetSpeakerArrangement:
        // Both value and ptr point to arrangements; this host gives zeroed
        // storage larger than any stereo arrangement.
        argument.fValue = reinterpret_cast<VstIntPtr>(std::memset(newBlock(argument, 2048), 0, 2048));
        argument.fPointer = std::memset(newBlock(argument, 2048), 0, 2048);
        break;
    case effGetSpeakerArrangement: {
        auto* input = static_cast<void**>(newBlock(argument, sizeof(void*)));
        auto* output = static_cast<void**>(newBlock(argument, sizeof(void*)));
        *input = nullptr;
        *output = nullptr;
        argument.fValue = reinterpret_cast<VstIntPtr>(input);
        argument.fPointer = output;
        break;
    }
    default:
        if (textLimit(opcode) >= 0 || opcode == effGetErrorText || opcode == effShellGetNextPlugin) {
            argument.fPointer = newBlock(argument, kHostTextSize);
        } else {
            // Editor handles, offline and variable-I/O records, key names,
            // bank information and unknown opcodes: zeroed storage.
            argument.fPointer = std::memset(newBlock(argument, 1024), 0, 1024);
        }
        break;
    }
    return argument;
}

void checkAnswer(VstInt32 opcode, VstInt32 index, const Argument& argument, VstIntPtr answer)
{
    const bool haveRecord = argument.fPointer != nullptr;
    switch (opcode) {
    case effGetVstVersion: require(answer == kVstVersion, "the VST version is 2400"); break;
    case effGetNumMidiInputChannels: require(answer == 1, "one MIDI input channel"); break;
    case effGetNumMidiOutputChannels: require(answer == 0, "no MIDI output channel"); break;
    case effCanBeAutomated: require(answer == 1, "every parameter can be automated"); break;
    case effGetProgram: require(answer == 0, "program 0 is the only program"); break;
    case effProcessEvents: require(answer == (haveRecord ? 1 : 0), "processEvents answers 1"); break;
    case effCanDo: {
        VstIntPtr expected = 0;
        if (haveRecord) {
            expected = -1;
            for (const char* known : {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames"}) {
                if (std::strcmp(static_cast<const char*>(argument.fPointer), known) == 0) expected = 1;
            }
        }
        require(answer == expected, "canDo answers 1 for the three capabilities, else -1");
        break;
    }
    case effGetParameterProperties:
        if (!parameterInRange(index)) {
            require(answer == 0, "no properties for an out-of-range parameter");
            if (haveRecord)
                require(argument.fBlocks[0].untouchedFrom(0), "nothing written for an out-of-range parameter");
        }
        break;
    case effGetInputProperties:
    case effGetOutputProperties: {
        const VstInt32 pins =
            opcode == effGetInputProperties ? gSession.fEffect->numInputs : gSession.fEffect->numOutputs;
        const bool exists = index >= 0 && index < pins;
        require(answer == (exists && haveRecord ? 1 : 0), "pin answers follow the channel count");
        if (!exists && haveRecord) require(argument.fBlocks[0].untouchedFrom(0), "nothing written for a missing pin");
        break;
    }
    default: break;
    }
}

void dispatchOperation(Reader& in)
{
    const VstInt32 opcode = readOpcode(in);
    const VstInt32 index = readIndex(in);
    const VstIntPtr value = readValue(in);
    const float opt = readFloat(in);
    const std::uint8_t pointerKind = in.byte() % 4;
    if (isIdentityQuery(opcode) && !spendInstances(1)) return;
    if (textLimit(opcode) >= 0 && pointerKind != 0) {
        textQuery(opcode, index, value, pointerKind == 3);
        return;
    }
    Argument argument = pointerKind == 0 ? Argument{} : buildArgument(in, opcode, value);
    if (pointerKind == 0) argument.fValue = value;
    if (opcode == effSetSampleRate) keepValues();
    const VstIntPtr answer = dispatch(opcode, index, argument.fValue, argument.fPointer, opt);
    if (opcode == effClose) return;
    checkAnswer(opcode, index, argument, answer);
    if (opcode == effSetSampleRate) checkValuesKept();
}

void setParameterOperation(Reader& in)
{
    AEffect* effect = gSession.fEffect;
    const VstInt32 index = readIndex(in);
    effect->setParameter(effect, index, readFloat(in));
    checkParameterValue(index, effect->getParameter(effect, index));
}

void getParameterOperation(Reader& in)
{
    AEffect* effect = gSession.fEffect;
    const VstInt32 index = readIndex(in);
    checkParameterValue(index, effect->getParameter(effect, index));
}

// Input samples: silence, an impulse, or a short pattern of any floats
// (non-finite ones included) repeated over the block.
void fillInput(Reader& in, float* samples, int frames)
{
    const std::uint8_t kind = in.byte() % 4;
    float pattern[8];
    const int patternLength = 1 + in.byte() % 8;
    for (float& sample : pattern) sample = 0.0f;
    if (kind >= 2) {
        for (int i = 0; i < patternLength; ++i) {
            pattern[i] = readFloat(in);
            if (becomesCanary(pattern[i])) pattern[i] = 0.0f;
        }
    }
    if (kind < 2) {
        // Silence, or an impulse: a pattern of one zero, then the first frame.
        fillRepeated(samples, frames, pattern, 1);
        if (kind == 1 && frames > 0) samples[0] = 1.0f;
    } else {
        fillRepeated(samples, frames, pattern, patternLength);
    }
}

void processOperation(Reader& in)
{
    AEffect* effect = gSession.fEffect;
    VstInt32 frames = readFrames(in);
    const bool inPlace = (in.byte() & 1) != 0;
    if (frames > 0) {
        if (gSession.fFramesLeft < frames) frames = 0;
        gSession.fFramesLeft -= frames;
    }
    // A negative length gets buffers of no samples: the plug-in may not read
    // or write any.
    const std::size_t length = frames > 0 ? static_cast<std::size_t>(frames) : 0;
    const int inputCount = effect->numInputs;
    const int outputCount = effect->numOutputs;
    std::vector<std::unique_ptr<float[]>> storage;
    float* inputs[kMaxChannels] = {};
    float* outputs[kMaxChannels] = {};
    for (int c = 0; c < inputCount; ++c) {
        storage.emplace_back(new float[length]);
        inputs[c] = storage.back().get();
        fillInput(in, inputs[c], static_cast<int>(length));
    }
    for (int c = 0; c < outputCount; ++c) {
        if (inPlace && c < inputCount) {
            outputs[c] = inputs[c];
            continue;
        }
        storage.emplace_back(new float[length]);
        outputs[c] = storage.back().get();
        fillWithBits(outputs[c], length, kOutputCanaryBits);
    }
    // A host may pass no channel table at all to a plug-in without inputs.
    float** inputTable = inputCount == 0 && (in.byte() & 1) != 0 ? nullptr : inputs;
    effect->processReplacing(effect, inputTable, outputs, frames);
    for (int c = 0; c < outputCount; ++c) {
        if (outputs[c] == inputs[c]) continue;
        require(noneHasBits(outputs[c], length, kOutputCanaryBits), "every output sample of a block is written");
    }
}

void eventsOperation(Reader& in)
{
    EventList list = readEvents(in);
    require(dispatch(effProcessEvents, 0, 0, list.events()) == 1, "processEvents answers 1");
}

void changeSampleRate(float rate)
{
    keepValues();
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    checkValuesKept();
}

void sampleRateOperation(Reader& in) { changeSampleRate(readFloat(in)); }

void suspendResumeOperation(Reader& in)
{
    dispatch(effMainsChanged, 0, 0);
    if (in.byte() & 1) changeSampleRate(readFloat(in));
    dispatch(effSetBlockSize, 0, readFrames(in));
    dispatch(effMainsChanged, 0, 1);
}

void textSweepOperation(Reader& in)
{
    const VstInt32 index = readIndex(in);
    const bool exactSize = (in.byte() & 1) != 0;
    for (VstInt32 opcode : {effGetParamName, effGetParamDisplay, effGetParamLabel, effGetProgramName, effGetEffectName,
                            effGetVendorString, effGetProductString}) {
        if (!isIdentityQuery(opcode) || spendInstances(1)) textQuery(opcode, index, 0, exactSize);
    }
    require(textQuery(effGetProgramNameIndexed, index, 0, exactSize) == (index > 0 ? 0 : 1),
            "only program 0 has an indexed name");
    for (VstInt32 opcode : {effGetParameterProperties, effGetInputProperties, effGetOutputProperties}) {
        Reader none(nullptr, 0);
        Argument argument = buildArgument(none, opcode, 0);
        checkAnswer(opcode, index, argument, dispatch(opcode, index, 0, argument.fPointer));
    }
    if (spendInstances(1)) dispatch(effGetVendorVersion);
}

// Calls through records that hold no effect: a host that lost track of its
// plug-in. Nothing may be reached, and every answer is empty.
void boundaryOperation(Reader& in)
{
    const VstInt32 opcode = readOpcode(in);
    const VstInt32 index = readIndex(in);
    const VstInt32 frames = readFrames(in) % 64;
    if (gSession.fEffect == nullptr) return;
    AEffect* effect = gSession.fEffect;
    AEffect orphan = *effect;
    orphan.object = nullptr;
    const std::size_t length = frames > 0 ? static_cast<std::size_t>(frames) : 0;
    std::unique_ptr<float[]> samples(new float[length]());
    float* channels[kMaxChannels] = {samples.get()};
    Block text(kHostTextSize);
    for (AEffect* record : {static_cast<AEffect*>(nullptr), &orphan}) {
        require(effect->dispatcher(record, opcode, index, 0, text.as<char>(), 0.0f) == 0,
                "no answer without an effect");
        effect->setParameter(record, index, 0.5f);
        require(bitsOf(effect->getParameter(record, index)) == 0, "no value without an effect");
        effect->processReplacing(record, channels, channels, frames);
    }
    require(text.untouchedFrom(0), "nothing written without an effect");
}

void programNameOperation(Reader& in)
{
    Block name = readText(in, 100);
    dispatch(effSetProgramName, 0, 0, name.as<char>());
    textQuery(effGetProgramName, 0, 0, (in.byte() & 1) != 0);
    dispatch(effSetProgram, 0, readValue(in));
}

// The accumulating process and double-precision processing are not offered:
// both leave the buffers alone.
void otherProcessOperation(Reader& in)
{
    AEffect* effect = gSession.fEffect;
    const VstInt32 frames = in.byte();
    Block single(frames * sizeof(float) + 1);
    Block twice(frames * sizeof(double) + 1);
    float* singles[kMaxChannels];
    double* doubles[kMaxChannels];
    for (int c = 0; c < kMaxChannels; ++c) {
        singles[c] = single.as<float>();
        doubles[c] = twice.as<double>();
    }
    effect->process(effect, singles, singles, frames);
    effect->processDoubleReplacing(effect, doubles, doubles, frames);
    require(single.untouchedFrom(0) && twice.untouchedFrom(0), "no accumulating or double-precision processing");
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    gSession = Session{};
    open(in.byte());
    for (int step = 0; step < kMaxOperations && !in.empty(); ++step) {
        const int operation = in.byte() % kOperationCount;
        if (operation == kReopen) {
            open(in.byte());
            continue;
        }
        if (gSession.fEffect == nullptr) continue;
        switch (operation) {
        case kDispatch: dispatchOperation(in); break;
        case kSetParameter: setParameterOperation(in); break;
        case kGetParameter: getParameterOperation(in); break;
        case kProcess: processOperation(in); break;
        case kEvents: eventsOperation(in); break;
        case kSampleRate: sampleRateOperation(in); break;
        case kSuspendResume: suspendResumeOperation(in); break;
        case kTextSweep: textSweepOperation(in); break;
        case kBoundary: boundaryOperation(in); break;
        case kProgramName: programNameOperation(in); break;
        case kOtherProcess: otherProcessOperation(in); break;
        default: break;
        }
    }
    if (gSession.fEffect != nullptr) dispatch(effClose);
    gSession = Session{};
    return 0;
}
