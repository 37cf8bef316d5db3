// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The VST3 binary interface as Mossgarden uses it: basic types, result codes,
// interface ids, the interfaces' slot order and the records a host and a
// plug-in exchange. An interface is a class of pure virtual functions with
// single inheritance from FUnknown, so its vtable holds the inherited slots
// first, then its own in the order declared. Every record is followed by
// compile-time checks of its size and offsets, so a wrong layout fails the
// build instead of a host session.
//
// Supported targets: x86-64 Linux, AArch64 Linux and x86-64 Windows, which
// share every size and offset below (natural alignment, no field wider than
// 8 bytes).

#include <cstddef>
#include <cstdint>
#include <cstring>

// Fixes the types, ids and vtable shapes through which a host drives Mossgarden. A host gets an
// IPluginFactory from the module, asks it for class records, and has createInstance build an
// object for a class id and an interface id. That object's other interfaces are reached by
// queryInterface with one of the ids below. Audio then flows through IAudioProcessor::process,
// whose ProcessData points at the buses, parameter queues and event list of one block. The
// pointers inside these records are why the offsets hold only for 8-byte pointers.
static_assert(sizeof(void*) == 8, "the VST3 edition is built for 64-bit targets only");

#if defined(_WIN32)
// Without effect on x86-64, where one calling convention serves all, but it
// is part of the declared interface.
#define VST3_CALL __stdcall
#else
#define VST3_CALL
#endif

namespace vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

using tresult = int32;
using TBool = uint8;
using char16 = char16_t;
using String128 = char16[128];
using FIDString = const char*;
using ParamID = uint32;
using ParamValue = double;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using CtrlNumber = int16;
using TQuarterNotes = double;
using TSamples = int64;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64;

// String128 is an array type: as a record member it embeds all 256 bytes, but as a function
// parameter it would decay to a pointer, which is why the methods below spell char16* instead.
static_assert(sizeof(char16) == 2 && sizeof(String128) == 256);

// ---------------------------------------------------------------- result codes

// Windows keeps COM's values; Linux has small integers of its own.
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
// kResultOk and kResultTrue share the value 0 on every platform, so a switch cannot have a case
// for each. kResultFalse is 1 and not negative, so a COM-style sign test would take it for
// success.
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
// The literal does not fit a signed 32-bit integer, hence the cast from unsigned. 0x80070057
// becomes -2147024809, so on Windows the error codes are negative.
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
// Here only this code is negative and the other errors are small positive numbers. A test such as
// "result < 0" would therefore behave differently on the two platforms; compare with the named
// constants.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// ---------------------------------------------------------------- ids

// Sixteen id bytes in memory order. An id is written as four 32-bit words;
// Linux stores every word most significant byte first, Windows stores the
// first word and the two halves of the second least significant byte first.
struct Uid {
    // Raw bytes, not text: zero bytes are ordinary content and there is no terminator. Plain char
    // is signed on x86-64 and unsigned on AArch64 Linux, so cast a byte to unsigned char before
    // comparing it with a number.
    char bytes[16];

    // Reads exactly 16 bytes from a non-null pointer, so the caller must pass a full id. A string
    // comparison would not do, since kFUnknownId starts with eight zero bytes and would end at
    // once.
    bool matches(const void* other) const { return other != nullptr && std::memcmp(bytes, other, 16) == 0; }
};

// Builds the bytes with shifts instead of copying words from memory, so the result depends on the
// platform branch below and not on the byte order of the machine that compiles it. Being
// constexpr, it lets the ids be checked by static_assert.
constexpr Uid makeUid(uint32 word1, uint32 word2, uint32 word3, uint32 word4)
{
    Uid id{};
    // Writes the lowest bytes of word, starting at position at; bits above the requested width are
    // dropped. For 0xE831FF31 and four bytes, the big-endian shifts 24, 16, 8, 0 give E8 31 FF 31,
    // and the little-endian shifts 0, 8, 16, 24 give 31 FF 31 E8.
    auto put = [&id](int at, uint32 word, int bytes, bool littleEndian) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = littleEndian ? 8 * i : 8 * (bytes - 1 - i);
            id.bytes[at + i] = static_cast<char>((word >> shift) & 0xFFu);
        }
    };
#if defined(_WIN32)
    put(0, word1, 4, true);
    // The second word goes in as two separate halves, because swapping it whole would give another
    // order. 0xF2D54301 splits into F2D5 and 4301, stored as D5 F2 and 01 43; swapped as one word
    // it would read 01 43 D5 F2.
    put(4, word2 >> 16, 2, true);
    put(6, word2 & 0xFFFFu, 2, true);
#else
    put(0, word1, 4, false);
    put(4, word2, 4, false);
#endif
    // The last eight bytes are alike on all platforms, so an id built with the wrong rule still
    // agrees in its second half and differs only in the first.
    put(8, word3, 4, false);
    put(12, word4, 4, false);
    return id;
}

// The same id as COM's IUnknown. Its first two words are zero, so its bytes are identical under
// both byte orders and it cannot serve to test the rule.
inline constexpr Uid kFUnknownId = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Uid kIPluginBaseId = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Uid kIPluginFactoryId = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid kIPluginFactory2Id = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
// Vst3Factory does not match this id in its queryInterface and answers kNoInterface, so its class
// data goes out through PClassInfo and PClassInfo2.
inline constexpr Uid kIPluginFactory3Id = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Uid kIBStreamId = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Uid kIComponentId = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Uid kIAudioProcessorId = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Uid kIProcessContextRequirementsId = makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
inline constexpr Uid kIEditControllerId = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Uid kIComponentHandlerId = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr Uid kIMidiMappingId = makeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
inline constexpr Uid kIParamValueQueueId = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
inline constexpr Uid kIParameterChangesId = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Uid kIEventListId = makeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
inline constexpr Uid kIHostApplicationId = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
inline constexpr Uid kIConnectionPointId = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Uid kIUnitInfoId = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

// The byte order rule, checked on the one id the format shows in both orders.
#if defined(_WIN32)
static_assert(static_cast<unsigned char>(kIComponentId.bytes[0]) == 0x31 &&
              static_cast<unsigned char>(kIComponentId.bytes[3]) == 0xE8 &&
              static_cast<unsigned char>(kIComponentId.bytes[4]) == 0xD5 &&
              static_cast<unsigned char>(kIComponentId.bytes[7]) == 0x43);
#else
// The casts matter where char is signed: the stored byte 0xE8 would read as -24 and never equal
// 0xE8, which is 232.
static_assert(static_cast<unsigned char>(kIComponentId.bytes[0]) == 0xE8 &&
              static_cast<unsigned char>(kIComponentId.bytes[3]) == 0x31 &&
              static_cast<unsigned char>(kIComponentId.bytes[4]) == 0xF2 &&
              static_cast<unsigned char>(kIComponentId.bytes[7]) == 0x01);
#endif
// These two bytes lie in the half that no platform reorders, so the check stands outside the
// conditional.
static_assert(static_cast<unsigned char>(kIComponentId.bytes[8]) == 0x92 &&
              static_cast<unsigned char>(kIComponentId.bytes[15]) == 0x02);

// ---------------------------------------------------------------- enumerations

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
// Records and methods carry these values as plain int32 aliases, not as the enum types, so the
// compiler does not reject a number outside the list. Code that receives one from a host has to
// handle the unknown case itself.
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1u << 0, kIsControlVoltage = 1u << 1 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
// The chosen value decides which pointer of the union in AudioBusBuffers is meaningful.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

inline constexpr uint32 kNoTail = 0;
// A marker rather than a length: adding even one sample to it wraps to 0, which is kNoTail. Test
// for it before doing arithmetic on a tail.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

// One bit per speaker, so the number of set bits is the channel count. The shifts are done in 32
// bits and then widened; a speaker at bit 32 or higher would need a 64-bit literal.
inline constexpr SpeakerArrangement kSpeakerL = 1u << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1u << 1;
inline constexpr SpeakerArrangement kSpeakerM = 1u << 19;
inline constexpr SpeakerArrangement kArrangementEmpty = 0;
// Mono is the middle speaker, bit 19, not the left one. An arrangement of 1 has one channel too
// but does not equal kArrangementMono, while stereo is 1 | 2 = 3.
inline constexpr SpeakerArrangement kArrangementMono = kSpeakerM;
inline constexpr SpeakerArrangement kArrangementStereo = kSpeakerL | kSpeakerR;

// Bits to be combined. Joining two enumerators with | gives a plain int, which fits
// ParameterInfo::flags without a cast.
enum ParameterFlags : int32 {
    kNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16,
};

inline constexpr UnitID kRootUnitId = 0;
// The largest id, far from those in use: control ids run from 0 up to the parameter count, and the
// pitch-bend parameter sits at 0x10000.
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;

// The underlying type matches Event::type, and 65535 is the largest value it can hold; in a signed
// 16-bit field it would turn into -1.
enum EventTypes : uint16 {
    kNoteOnEvent = 0,
    kNoteOffEvent = 1,
    kDataEvent = 2,
    kPolyPressureEvent = 3,
    kNoteExpressionValueEvent = 4,
    kNoteExpressionTextEvent = 5,
    kChordEvent = 6,
    kScaleEvent = 7,
    kLegacyMIDICCOutEvent = 65535,
};

// MIDI controller numbers of IMidiMapping beyond MIDI's own 0 to 127.
enum ControllerNumbers : CtrlNumber { kAfterTouch = 128, kPitchBend = 129 };

// The largest int32, placed in the cardinality of a class record to say that any number of
// instances may exist.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;

enum FactoryFlags : int32 {
    kFactoryNoFlags = 0,
    kClassesDiscardable = 1 << 0,
    kLicenseCheck = 1 << 1,
    kComponentNonDiscardable = 1 << 3,
    kUnicode = 1 << 4,
};

enum SeekModes : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

// Bits for IComponentHandler::restartComponent; several changes can go out in one call, for
// example kParamValuesChanged | kLatencyChanged = 4 | 8 = 12.
enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
};

// Hosts recognise an audio plug-in class by this exact text, so its spelling is part of the
// interface. Its 18 characters and terminator fit the 32-byte category field.
inline constexpr char kAudioModuleClass[] = "Audio Module Class";

// ---------------------------------------------------------------- records

struct PFactoryInfo {
    char vendor[64];
    char url[256];
    char email[128];
    int32 flags;
};
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320 &&
              offsetof(PFactoryInfo, flags) == 448);

// The cid holds 16 raw id bytes and is filled with memcpy; a bounded text copy would stop at the
// first zero byte. The other char arrays are text, and their sizes include the terminator.
struct PClassInfo {
    char cid[16];
    int32 cardinality;
    char category[32];
    char name[64];
};
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20 &&
              offsetof(PClassInfo, name) == 52);

// Repeats the fields of PClassInfo at the same offsets up to byte 116, then adds its own.
// Inheriting them would spread data over two classes, and the record would no longer be
// standard-layout, which offsetof relies on.
struct PClassInfo2 {
    char cid[16];
    int32 cardinality;
    char category[32];
    char name[64];
    uint32 classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, cardinality) == 16 && offsetof(PClassInfo2, category) == 20 &&
              offsetof(PClassInfo2, name) == 52 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};
static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, direction) == 4 && offsetof(BusInfo, channelCount) == 8 &&
              offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};
static_assert(sizeof(RoutingInfo) == 12 && offsetof(RoutingInfo, busIndex) == 4 && offsetof(RoutingInfo, channel) == 8);

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};
// Three int32 fields end at byte 12, and the double needs a multiple of 8, so four bytes of
// padding put sampleRate at 16 and the total at 24.
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4 && offsetof(ProcessSetup, maxSamplesPerBlock) == 8 &&
              offsetof(ProcessSetup, sampleRate) == 16);

struct AudioBusBuffers {
    int32 numChannels;
    // One bit per channel, the lowest for channel 0: a stereo bus with both channels silent
    // carries 3.
    uint64 silenceFlags;
    // Both members occupy the same eight bytes, and nothing in this record says which applies;
    // ProcessData::symbolicSampleSize does. Reading 32-bit buffers through the 64-bit pointer
    // would merge two samples into one and run past the end of the block.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 && offsetof(AudioBusBuffers, channelBuffers32) == 16 &&
              offsetof(AudioBusBuffers, channelBuffers64) == 16);

struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // The number of steps, not of states: 0 means continuous, 1 a switch, and 3 gives four states
    // at the normalized values 0, 1/3, 2/3 and 1.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};
// The id and three strings take 4 + 3 * 256 = 772 bytes, and stepCount fills up to 776, a multiple
// of 8, so the double follows without padding.
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784 &&
              offsetof(ParameterInfo, flags) == 788);

struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    int32 noteId;
};
static_assert(sizeof(NoteOnEvent) == 20 && alignof(NoteOnEvent) == 4);
static_assert(offsetof(NoteOnEvent, pitch) == 2 && offsetof(NoteOnEvent, tuning) == 4 &&
              offsetof(NoteOnEvent, velocity) == 8 && offsetof(NoteOnEvent, length) == 12 &&
              offsetof(NoteOnEvent, noteId) == 16);

// The fields are not in the order of NoteOnEvent: offset 4 holds the velocity here but the tuning
// there. Reading the wrong union member would therefore take one for the other without any error.
struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};
static_assert(sizeof(NoteOffEvent) == 16 && alignof(NoteOffEvent) == 4);
static_assert(offsetof(NoteOffEvent, pitch) == 2 && offsetof(NoteOffEvent, velocity) == 4 &&
              offsetof(NoteOffEvent, noteId) == 8 && offsetof(NoteOffEvent, tuning) == 12);

// The largest member of the event union, which sets its size and alignment;
// Mossgarden reads no note expression.
struct NoteExpressionTextEvent {
    uint32 typeId;
    int32 noteId;
    uint32 textLen;
    const char16* text;
};
// The pointer is what gives the event union its shape. With the two note records alone, the union
// would be 20 bytes aligned to 4, it would start at offset 20 of Event, and Event would shrink
// from 48 to 40 bytes, so each entry would be misread.
static_assert(sizeof(NoteExpressionTextEvent) == 24 && alignof(NoteExpressionTextEvent) == 8);

struct Event {
    int32 busIndex;
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    // Says which union member is valid, so it has to be read first: kNoteOnEvent goes with noteOn,
    // kNoteOffEvent with noteOff.
    uint16 type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        NoteExpressionTextEvent noteExpressionText;
    };
};
static_assert(sizeof(Event) == 48 && alignof(Event) == 8);
static_assert(offsetof(Event, sampleOffset) == 4 && offsetof(Event, ppqPosition) == 8 && offsetof(Event, flags) == 16 &&
              offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24 && offsetof(Event, noteOff) == 24);

struct ProcessContext {
    // Bits that tell which of the fields below the host has filled in; an optional field whose bit
    // is clear holds nothing to rely on.
    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    uint8 chordKeyNote;
    uint8 chordRootNote;
    int16 chordMask;
    int32 smpteOffsetSubframes;
    uint32 framesPerSecond;
    uint32 frameRateFlags;
    int32 samplesToNextClock;
};
// The last field ends at byte 108; four bytes of tail padding round the size up to a multiple of
// 8.
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
static_assert(offsetof(ProcessContext, sampleRate) == 8 && offsetof(ProcessContext, tempo) == 72 &&
              offsetof(ProcessContext, timeSigNumerator) == 80 && offsetof(ProcessContext, chordKeyNote) == 88 &&
              offsetof(ProcessContext, chordMask) == 90 && offsetof(ProcessContext, smpteOffsetSubframes) == 92 &&
              offsetof(ProcessContext, framesPerSecond) == 96 && offsetof(ProcessContext, samplesToNextClock) == 104);

// Declared ahead because ProcessData refers to both only by pointer, whose size is known before
// the classes are defined.
class IParameterChanges;
class IEventList;

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    // Points at an array of numInputs entries, one per bus and not per channel; the channels are
    // found inside each entry. The same holds for outputs and numOutputs.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
static_assert(offsetof(ProcessData, numSamples) == 8 && offsetof(ProcessData, numOutputs) == 16 &&
              offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, outputs) == 32 &&
              offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, inputEvents) == 56 &&
              offsetof(ProcessData, outputEvents) == 64 && offsetof(ProcessData, processContext) == 72);

// ---------------------------------------------------------------- interfaces
//
// Slot numbers in the comments count from 0 and include the inherited slots.
// Where the format passes a reference, these declarations take a pointer,
// which is the same thing in the binary interface; unlike a reference, it may
// be checked for the null a misbehaving host passes.
// The destructors are protected and not virtual: an interface pointer is
// never deleted, only released, and a destructor must not take a slot.

class FUnknown {
public:
    // The iid is 16 raw id bytes, as Uid::matches expects. A successful answer carries a reference
    // that the caller must release. An object with several interfaces has a separate vtable
    // pointer for each, so it must cast itself to the requested interface before storing the
    // address in the void pointer; the address of another base would send calls into the wrong
    // slots.
    virtual tresult VST3_CALL queryInterface(const char* iid, void** object) = 0;  // 0
    virtual uint32 VST3_CALL addRef() = 0;                                         // 1
    virtual uint32 VST3_CALL release() = 0;                                        // 2

protected:
    ~FUnknown() = default;
};

class IPluginBase : public FUnknown {
public:
    // IComponent and IEditController both inherit this slot, and Vst3Effect implements both, so
    // its single initialize can be reached through either vtable. The same goes for terminate.
    virtual tresult VST3_CALL initialize(FUnknown* context) = 0;  // 3
    virtual tresult VST3_CALL terminate() = 0;                    // 4

protected:
    ~IPluginBase() = default;
};

class IBStream : public FUnknown {
public:
    // A stream may deliver fewer bytes than asked for; numBytesRead, not the result code alone,
    // tells how much of the buffer is filled.
    virtual tresult VST3_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;      // 3
    virtual tresult VST3_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;  // 4
    virtual tresult VST3_CALL seek(int64 position, int32 mode, int64* result) = 0;              // 5
    virtual tresult VST3_CALL tell(int64* position) = 0;                                        // 6

protected:
    ~IBStream() = default;
};

class IComponent : public IPluginBase {
public:
    virtual tresult VST3_CALL getControllerClassId(char* classId) = 0;                                            // 5
    virtual tresult VST3_CALL setIoMode(IoMode mode) = 0;                                                         // 6
    virtual int32 VST3_CALL getBusCount(MediaType type, BusDirection direction) = 0;                              // 7
    virtual tresult VST3_CALL getBusInfo(MediaType type, BusDirection direction, int32 index, BusInfo* bus) = 0;  // 8
    virtual tresult VST3_CALL getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) = 0;                      // 9
    virtual tresult VST3_CALL activateBus(MediaType type, BusDirection direction, int32 index, TBool state) = 0;  // 10
    virtual tresult VST3_CALL setActive(TBool state) = 0;                                                         // 11
    virtual tresult VST3_CALL setState(IBStream* state) = 0;                                                      // 12
    virtual tresult VST3_CALL getState(IBStream* state) = 0;                                                      // 13

protected:
    ~IComponent() = default;
};

class IAudioProcessor : public FUnknown {
public:
    virtual tresult VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                 int32 numOuts) = 0;  // 3
    virtual tresult VST3_CALL getBusArrangement(BusDirection direction, int32 index,
                                                SpeakerArrangement* arrangement) = 0;  // 4
    virtual tresult VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;      // 5
    virtual uint32 VST3_CALL getLatencySamples() = 0;                                  // 6
    virtual tresult VST3_CALL setupProcessing(ProcessSetup* setup) = 0;                // 7
    virtual tresult VST3_CALL setProcessing(TBool state) = 0;                          // 8
    // Called once per block, with numSamples no larger than the maxSamplesPerBlock given to
    // setupProcessing.
    virtual tresult VST3_CALL process(ProcessData* data) = 0;                          // 9
    virtual uint32 VST3_CALL getTailSamples() = 0;                                     // 10

protected:
    ~IAudioProcessor() = default;
};

// Which ProcessContext fields the processor needs, asked once between
// initialize and setActive; each bit names one field group.
class IProcessContextRequirements : public FUnknown {
public:
    virtual uint32 VST3_CALL getProcessContextRequirements() = 0;  // 3

protected:
    ~IProcessContextRequirements() = default;
};

// Implemented by the host and called by the plug-in, the reverse of the controller interface. One
// user gesture is beginEdit, any number of performEdit calls, then endEdit, all with the same id.
class IComponentHandler : public FUnknown {
public:
    virtual tresult VST3_CALL beginEdit(ParamID id) = 0;                                // 3
    virtual tresult VST3_CALL performEdit(ParamID id, ParamValue valueNormalized) = 0;  // 4
    virtual tresult VST3_CALL endEdit(ParamID id) = 0;                                  // 5
    virtual tresult VST3_CALL restartComponent(int32 flags) = 0;                        // 6

protected:
    ~IComponentHandler() = default;
};

class IEditController : public IPluginBase {
public:
    virtual tresult VST3_CALL setComponentState(IBStream* state) = 0;                                  // 5
    // The same signature as in IComponent but at slot 6 instead of 12. In Vst3Effect one override
    // fills both slots, so it cannot tell which interface a call came through.
    virtual tresult VST3_CALL setState(IBStream* state) = 0;                                           // 6
    virtual tresult VST3_CALL getState(IBStream* state) = 0;                                           // 7
    virtual int32 VST3_CALL getParameterCount() = 0;                                                   // 8
    virtual tresult VST3_CALL getParameterInfo(int32 index, ParameterInfo* info) = 0;                  // 9
    // The text buffer comes without a length; by convention it is a String128, so at most 127
    // characters and the terminator may be written.
    virtual tresult VST3_CALL getParamStringByValue(ParamID id, ParamValue value, char16* text) = 0;   // 10
    virtual tresult VST3_CALL getParamValueByString(ParamID id, char16* text, ParamValue* value) = 0;  // 11
    virtual ParamValue VST3_CALL normalizedParamToPlain(ParamID id, ParamValue value) = 0;             // 12
    virtual ParamValue VST3_CALL plainParamToNormalized(ParamID id, ParamValue plain) = 0;             // 13
    virtual ParamValue VST3_CALL getParamNormalized(ParamID id) = 0;                                   // 14
    virtual tresult VST3_CALL setParamNormalized(ParamID id, ParamValue value) = 0;                    // 15
    virtual tresult VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;                     // 16
    // Declared as a bare pointer since no view interface is defined here; null tells the host that
    // there is no editor of that name.
    virtual void* VST3_CALL createView(FIDString name) = 0;                                            // 17

protected:
    ~IEditController() = default;
};

class IMidiMapping : public FUnknown {
public:
    // The host turns the controller's messages into changes of the parameter written to id, so
    // they arrive in process through inputParameterChanges and not in the event list. That is why
    // pitch bend needs a parameter id of its own.
    virtual tresult VST3_CALL getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                          CtrlNumber midiControllerNumber, ParamID* id) = 0;  // 3

protected:
    ~IMidiMapping() = default;
};

class IParamValueQueue : public FUnknown {
public:
    virtual ParamID VST3_CALL getParameterId() = 0;                                               // 3
    virtual int32 VST3_CALL getPointCount() = 0;                                                  // 4
    // The value comes back through the pointers, with sampleOffset counted from the start of the
    // block and the value normalized.
    virtual tresult VST3_CALL getPoint(int32 index, int32* sampleOffset, ParamValue* value) = 0;  // 5
    virtual tresult VST3_CALL addPoint(int32 sampleOffset, ParamValue value, int32* index) = 0;   // 6

protected:
    ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown {
public:
    virtual int32 VST3_CALL getParameterCount() = 0;                                            // 3
    // The index counts the queues of this block and is not a parameter id: queue 0 may well belong
    // to id 0x10000. Ask the queue's getParameterId.
    virtual IParamValueQueue* VST3_CALL getParameterData(int32 index) = 0;                      // 4
    virtual IParamValueQueue* VST3_CALL addParameterData(const ParamID* id, int32* index) = 0;  // 5

protected:
    ~IParameterChanges() = default;
};

class IEventList : public FUnknown {
public:
    virtual int32 VST3_CALL getEventCount() = 0;                    // 3
    // Fills an Event that the caller owns, so one local record can be reused for the whole list.
    virtual tresult VST3_CALL getEvent(int32 index, Event* e) = 0;  // 4
    virtual tresult VST3_CALL addEvent(Event* e) = 0;               // 5

protected:
    ~IEventList() = default;
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;                           // 3
    virtual int32 VST3_CALL countClasses() = 0;                                                 // 4
    virtual tresult VST3_CALL getClassInfo(int32 index, PClassInfo* info) = 0;                  // 5
    virtual tresult VST3_CALL createInstance(FIDString cid, FIDString iid, void** object) = 0;  // 6

protected:
    ~IPluginFactory() = default;
};

// Adds its slot after those of IPluginFactory, so one pointer serves as FUnknown, IPluginFactory
// and IPluginFactory2 alike. Vst3Factory relies on this when it answers all three ids with the
// same cast; a slot inserted earlier would break callers of the older interface.
class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;  // 7

protected:
    ~IPluginFactory2() = default;
};

}  // namespace vst3
