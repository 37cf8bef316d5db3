// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// A fuzzing host for the VST3 edition. The module is linked into this
// executable (so that the fuzzer's coverage sees its code) and is reached only
// as a host reaches it: GetPluginFactory, the factory, then the object's
// component, processor, controller and MIDI mapping interfaces. Each input is
// one session, decoded into a sequence of calls.
//
// The host misbehaves only in ways real hosts do: calls out of order, odd
// ids, indices, rates, block lengths and values, null pointers, short or
// corrupt states. It never lies about a size: a channel holds the frames the
// call names, a bus the channels it claims.
//
// Input format, read front to back (a read past the end gives 0): up to
// kMaxOperations operations, each a selector byte (modulo kOperationCount,
// see Operation) followed by the operands it reads.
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
#include "Vst3HostObjects.h"
#include "Vst3Interface.h"

// Plays one fuzz input as a host session against the linked plug-in. fuzzOneInput creates an
// object, then step runs one operation at a time until the input or the operation limit runs out.
// A Session carries the interface pointers, the remaining budgets and the last saved state from
// call to call; create fills it, close drops the pointers, and while it holds no component step
// ignores everything but kCreate. The read helpers and the operations draw from one Reader, so the
// order in which code reads decides what every later byte means.
extern "C" vst3::IPluginFactory* GetPluginFactory();

namespace {

using namespace vst3;

constexpr int kMaxOperations = 192;
// The frame budget covers two blocks of this length: 2 * 8192 = 16384.
constexpr int kMaxFrames = 8192;
// Work per input at most, so that one input stays fast.
constexpr long kFrameBudget = 1L << 14;
// The create call that opens fuzzOneInput counts too, which leaves three for kCreate operations.
constexpr int kInstanceBudget = 4;
// process sizes its buffer arrays by this, and create refuses a plug-in whose first input or
// output bus is wider.
constexpr int kMaxChannels = 4;
// As a float this is a quiet NaN with an unusual payload. It has to be compared as bits, since a
// NaN never compares equal as a float.
constexpr std::uint32_t kCanaryBits = 0x7FC0DEADu;

// A selector byte picks its operation by remainder: 21 gives 21 % 16 = 5, kProcess. Inserting,
// removing or reordering entries changes what existing inputs do, and kOperationCount has to stay
// last because it is the modulus.
enum Operation : int {
    kCreate,
    kInitialize,
    kSetup,
    kActivate,
    kProcessing,
    kProcess,
    kSetParameter,
    kParameterTexts,
    kParameterInfo,
    kBuses,
    kArrangements,
    kSaveState,
    kLoadState,
    kQuery,
    kMidiMapping,
    kRelease,
    kOperationCount
};

// Normalized values, rates and samples: every class of double a host can
// produce.
double readDouble(Reader& in)
{
    switch (in.byte() % 16) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return std::numeric_limits<double>::max();
    case 4: return std::numeric_limits<double>::denorm_min();
    case 5: return -1.0;
    case 6: return 0.0;
    case 7: return 1.0;
    case 8: return 0.5;
    // Both ends of the normalized range can be reached: 0 gives 0.0, 51 gives 0.2 and 255 gives
    // exactly 1.0.
    case 9: return static_cast<double>(in.byte()) / 255.0;
    case 10: {
        // Any bit pattern at all, which also reaches negative zero, subnormals and NaNs with a
        // payload.
        const std::uint64_t bits = in.u64();
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    case 11: return 44100.0;
    case 12: return 48000.7;
    case 13: return 192000.0;
    case 14: return 1e12;
    // Multiples of four from 0 to 262140, which span the usual sample rates and values far above
    // the normalized range.
    default: return static_cast<double>(in.u16()) * 4.0;
    }
}

// Small ids, two special ids and arbitrary ones get equal shares, because a plain 32-bit draw
// would hardly ever hit an id from 0 to 7.
ParamID readParamId(Reader& in)
{
    switch (in.byte() % 4) {
    case 0: return in.byte() % 8;
    case 1: return 0x10000;  // an instrument's pitch bend
    case 2: return kNoParamId;
    default: return in.u32();
    }
}

// Negative counts go down to -65535 and long blocks up to kMaxFrames. Half of the selector
// remainders lead to a short block of 0 to 255 frames, which spends little of the frame budget.
int32 readFrames(Reader& in)
{
    switch (in.byte() % 6) {
    case 0: return 0;
    case 1: return -static_cast<int32>(in.u16());
    case 2: return static_cast<int32>(in.u16() % (kMaxFrames + 1));
    default: return static_cast<int32>(in.byte());
    }
}

// Gives an offset up to 255 before the block, one from its end to 255 past it, or, for half of the
// selectors, one inside it. With 64 frames a drawn 130 becomes 130 % 64 = 2. An empty or negative
// block has no inside, so 0 stands in and the modulo by zero is avoided.
int32 readOffset(Reader& in, int32 frames)
{
    switch (in.byte() % 4) {
    case 0: return -static_cast<int32>(in.byte());
    case 1: return frames + static_cast<int32>(in.byte());
    default: return frames > 0 ? static_cast<int32>(in.u16() % frames) : 0;
    }
}

// The closed list of codes the host accepts; a method that returns any other value fails the
// require around it.
bool isResult(tresult result)
{
    return result == kResultOk || result == kResultFalse || result == kInvalidArgument || result == kNotImplemented ||
           result == kNoInterface || result == kOutOfMemory || result == kInternalError || result == kNotInitialized;
}

// One plug-in object and the interfaces the host holds of it.
struct Session {
    IComponent* fComponent = nullptr;
    IAudioProcessor* fProcessor = nullptr;
    IEditController* fController = nullptr;
    IMidiMapping* fMidiMapping = nullptr;
    // Channel counts of the first bus in each direction, read once by create and used by process
    // for its blocks.
    int fOutputChannels = 0;
    int fInputChannels = 0;
    long fFramesLeft = kFrameBudget;
    int fInstancesLeft = kInstanceBudget;
    // Not cleared by close, so a state saved from one object can be loaded into the next one.
    std::vector<unsigned char> fSavedState;

    void close()
    {
        // The component goes last, so that its release is the one that must bring the count to 0.
        // A reference leaked by any earlier call shows up here as a nonzero count. The null tests
        // and the resets below let close run on a session that is already empty.
        for (FUnknown* held : {static_cast<FUnknown*>(fMidiMapping), static_cast<FUnknown*>(fController),
                               static_cast<FUnknown*>(fProcessor)}) {
            if (held != nullptr) held->release();
        }
        if (fComponent != nullptr) require(fComponent->release() == 0, "the last release destroys the object");
        fComponent = nullptr;
        fProcessor = nullptr;
        fController = nullptr;
        fMidiMapping = nullptr;
    }
};

// Success and a non-null pointer must come together: a success without a pointer fails, and so
// does a refusal that leaves a pointer behind. A non-null result carries a reference that the
// caller has to release.
template <class Interface>
Interface* query(FUnknown* object, const Uid& id)
{
    void* result = nullptr;
    const tresult answer = object->queryInterface(id.bytes, &result);
    require((answer == kResultOk) == (result != nullptr), "queryInterface answers with its pointer");
    return static_cast<Interface*>(result);
}

void create(Session& session)
{
    // Tested before close, so once the budget is spent a further kCreate leaves the current object
    // in place.
    if (session.fInstancesLeft-- <= 0) return;
    session.close();
    IPluginFactory* factory = GetPluginFactory();
    require(factory != nullptr, "a factory");
    // The class info builds a blank DSP; it is read once per process.
    static const PClassInfo info = [factory] {
        PClassInfo first{};
        require(factory->getClassInfo(0, &first) == kResultOk, "class 0 exists");
        return first;
    }();
    void* object = nullptr;
    // On refusal the session stays empty, since close has already run, and step skips operations
    // until a later kCreate succeeds.
    if (factory->createInstance(info.cid, kIComponentId.bytes, &object) != kResultOk) return;
    session.fComponent = static_cast<IComponent*>(object);
    session.fProcessor = query<IAudioProcessor>(session.fComponent, kIAudioProcessorId);
    session.fController = query<IEditController>(session.fComponent, kIEditControllerId);
    session.fMidiMapping = query<IMidiMapping>(session.fComponent, kIMidiMappingId);
    // query accepts a consistent refusal, so the pointers need this check of their own before
    // other operations use them without a test.
    require(session.fProcessor && session.fController && session.fMidiMapping, "every interface is there");
    BusInfo bus{};
    // A plug-in without an input bus, such as an instrument, counts as having 0 channels.
    session.fInputChannels =
        session.fComponent->getBusInfo(kAudio, kInput, 0, &bus) == kResultOk ? bus.channelCount : 0;
    session.fOutputChannels =
        session.fComponent->getBusInfo(kAudio, kOutput, 0, &bus) == kResultOk ? bus.channelCount : 0;
    require(session.fInputChannels <= kMaxChannels && session.fOutputChannels <= kMaxChannels, "few channels");
}

// A channel's samples from a few bytes: a constant, noise, or a short
// pattern of any doubles repeated.
void fillChannel(std::vector<float>& channel, Reader& in)
{
    switch (in.byte() % 3) {
    case 0: {
        const float value = static_cast<float>(readDouble(in));
        for (float& sample : channel) sample = value;
        break;
    }
    case 1: {
        // The lowest bit is forced on because a xorshift generator started at 0 would produce only
        // zeros. The scale of 2^-31 brings the signed 32-bit state into [-1, 1].
        std::uint32_t state = in.u32() | 1u;
        for (float& sample : channel) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            sample = static_cast<float>(static_cast<std::int32_t>(state)) * 0x1p-31f;
        }
        break;
    }
    default: {
        float pattern[4];
        for (float& value : pattern) value = static_cast<float>(readDouble(in));
        for (std::size_t j = 0; j < channel.size(); ++j) channel[j] = pattern[j % 4];
    }
    }
}

void process(Session& session, Reader& in)
{
    int32 frames = readFrames(in);
    const long cost = frames > 0 ? frames : 0;
    // A block that no longer fits is still sent, but as an empty one. With 1000 frames left, a
    // request for 4096 becomes 0 and the 1000 stay available for shorter blocks.
    if (cost > session.fFramesLeft) frames = 0;
    session.fFramesLeft -= frames > 0 ? frames : 0;
    // At least one sample per channel, so the channel pointers are valid even when the call names
    // zero or a negative number of frames.
    const int storage = frames > 0 ? frames : 1;

    std::vector<float> channels[2 * kMaxChannels];
    float* pointers[2 * kMaxChannels];
    const bool inPlace = (in.byte() & 1) != 0;
    // All eight buffers are filled whatever the plug-in's channel counts are, the first four for
    // input and the last four for output. The bytes read here therefore depend on the input alone.
    for (int c = 0; c < 2 * kMaxChannels; ++c) {
        channels[c].resize(storage);
        fillChannel(channels[c], in);
        pointers[c] = channels[c].data();
    }
    float** inputs = pointers;
    float** outputs = inPlace ? pointers : pointers + kMaxChannels;
    for (int c = 0; c < session.fOutputChannels; ++c) {
        // In place, the outputs are the input buffers themselves, and a canary would overwrite the
        // samples the plug-in is to read.
        if (outputs == inputs) break;
        for (float& sample : channels[kMaxChannels + c]) std::memcpy(&sample, &kCanaryBits, sizeof(sample));
    }

    // How the host hands the buses over, the odd ways included.
    AudioBusBuffers inputBus{session.fInputChannels, 0, {inputs}};
    AudioBusBuffers outputBus{session.fOutputChannels, 0, {outputs}};
    ProcessData data{};
    data.processMode = in.byte() % 3;
    data.symbolicSampleSize = (in.byte() % 8) == 0 ? kSample64 : kSample32;
    data.numSamples = frames;
    data.numInputs = session.fInputChannels > 0 ? 1 : 0;
    data.numOutputs = session.fOutputChannels > 0 ? 1 : 0;
    data.inputs = data.numInputs > 0 ? &inputBus : nullptr;
    data.outputs = data.numOutputs > 0 ? &outputBus : nullptr;
    // Each of the low six bits spoils one part of the call, and they combine: 17 = 16 + 1 drops
    // both the input buses and the parameter changes. The bus counts in data keep their values, so
    // a null pointer can come with a count of 1.
    const std::uint8_t damage = in.byte();
    // Stays true only while the plug-in has what it needs to write a full output block; the canary
    // check at the end depends on it. Losing the input matters only to a plug-in that has input
    // channels.
    bool buffersWhole = true;
    if (damage & 1) {
        data.inputs = nullptr;
        buffersWhole = session.fInputChannels == 0;
    }
    if (damage & 2) {
        data.outputs = nullptr;
        buffersWhole = false;
    }
    if (damage & 4) {
        inputBus.numChannels = 0;
        buffersWhole = buffersWhole && session.fInputChannels == 0;
    }
    if (damage & 8) {
        outputBus.channelBuffers32 = nullptr;
        buffersWhole = false;
    }

    vst3host::ParameterChanges changes;
    const int queues = in.byte() % 6;
    // Ids are drawn independently, so one parameter can turn up in several queues, and a queue may
    // have no points. Offsets come in any order and may lie outside the block.
    for (int q = 0; q < queues; ++q) {
        const ParamID id = readParamId(in);
        const int points = in.byte() % 8;
        for (int p = 0; p < points; ++p) changes.add(id, readOffset(in, frames), readDouble(in));
    }
    vst3host::EventList events;
    const int notes = in.byte() % 8;
    for (int n = 0; n < notes; ++n) {
        Event e{};
        // One selector in four names bus 1 rather than bus 0.
        e.busIndex = in.byte() % 4 == 0 ? 1 : 0;
        e.sampleOffset = readOffset(in, frames);
        e.type = in.byte() % 4;
        e.noteOn.pitch = static_cast<int16>(in.u16());
        e.noteOn.velocity = static_cast<float>(readDouble(in));
        events.addEvent(&e);
    }
    data.inputParameterChanges = (damage & 16) ? nullptr : &changes;
    data.inputEvents = (damage & 32) ? nullptr : &events;

    const tresult result = session.fProcessor->process(&data);
    require(isResult(result), "process answers a result code");
    // Unwritten output is a failure only when the plug-in reported success on a 32-bit block with
    // frames and undamaged buffers. Otherwise it may rightly leave the outputs alone.
    if (result == kResultOk && frames > 0 && buffersWhole && data.symbolicSampleSize == kSample32) {
        for (int c = 0; c < session.fOutputChannels; ++c) {
            for (int j = 0; j < frames; ++j) {
                std::uint32_t bits;
                std::memcpy(&bits, &outputs[c][j], sizeof(bits));
                require(bits != kCanaryBits, "every output sample is written");
            }
        }
    }
}

void parameterTexts(Session& session, Reader& in)
{
    const ParamID id = readParamId(in);
    String128 text;
    // Makes every unit 0x5555, so a zero found below must have been written by the plug-in.
    std::memset(text, 0x55, sizeof(text));
    if (session.fController->getParamStringByValue(id, readDouble(in), text) == kResultOk) {
        bool terminated = false;
        for (char16 unit : text) terminated = terminated || unit == 0;
        require(terminated, "a display text is terminated");
        // Starts outside the valid range, so a parser that reports success without storing a value
        // fails the check.
        ParamValue value = -1.0;
        if (session.fController->getParamValueByString(id, text, &value) == kResultOk)
            require(value >= 0.0 && value <= 1.0, "a parsed display gives a normalized value");
    }
    char16 typed[16];
    // Three units in four are ASCII, which gives the parser plausible text; the rest can be any
    // 16-bit unit. A zero may fall anywhere and end the text early.
    for (char16& unit : typed) unit = static_cast<char16>(in.byte() % 4 == 0 ? in.u16() : in.byte() % 0x80);
    typed[15] = 0;
    ParamValue value = 0.0;
    require(isResult(session.fController->getParamValueByString(id, typed, &value)), "parse answers a code");
    const double plain = session.fController->normalizedParamToPlain(id, readDouble(in));
    (void)plain;
    (void)session.fController->plainParamToNormalized(id, readDouble(in));
}

void loadState(Session& session, Reader& in)
{
    // Works on a copy, so damage done here does not carry over into later loads of the same saved
    // state.
    std::vector<unsigned char> bytes = session.fSavedState;
    switch (in.byte() % 3) {
    case 0: break;
    case 1:
        // An empty state has no byte to flip, and the modulo would divide by zero.
        if (!bytes.empty()) bytes[in.byte() % bytes.size()] ^= in.byte();
        break;
    default:
        bytes.resize(in.byte() % 40);
        for (unsigned char& b : bytes) b = in.byte();
    }
    vst3host::MemoryStream stream(bytes);
    // The component and the controller take the same stream through different methods, setState
    // and setComponentState; the comparison below tells which one was picked.
    IPluginBase* target = (in.byte() & 1) ? static_cast<IPluginBase*>(session.fController)
                                          : static_cast<IPluginBase*>(session.fComponent);
    const tresult result = target == session.fController ? session.fController->setComponentState(&stream)
                                                         : session.fComponent->setState(&stream);
    require(isResult(result), "setState answers a code");
    // The stream lives on this stack frame, so a reference kept by the plug-in would point at a
    // dead object.
    require(stream.references() == 1, "no stream reference is kept");
}

void step(Session& session, Reader& in, int operation)
{
    if (operation == kCreate) {
        create(session);
        return;
    }
    if (session.fComponent == nullptr) return;
    switch (operation) {
    case kInitialize:
        // Neither call is paired with the other, so the plug-in meets repeated initialize calls
        // and a terminate in the middle of a session.
        if (in.byte() & 1)
            require(isResult(session.fComponent->initialize(nullptr)), "initialize answers a code");
        else
            require(isResult(session.fController->terminate()), "terminate answers a code");
        break;
    case kSetup: {
        // The braces evaluate left to right, which fixes the order of the bytes. The block length
        // runs from -100 to 65435, and a null setup is passed for one remainder in eight, after
        // the operands have been read.
        ProcessSetup setup{in.byte() % 3, in.byte() % 4 == 0 ? kSample64 : kSample32,
                           static_cast<int32>(in.u16()) - 100, readDouble(in)};
        require(isResult(session.fProcessor->setupProcessing((in.byte() & 7) ? &setup : nullptr)),
                "setupProcessing answers a code");
        break;
    }
    case kActivate: require(session.fComponent->setActive(in.byte() & 1) == kResultOk, "setActive succeeds"); break;
    case kProcessing:
        require(session.fProcessor->setProcessing(in.byte() & 1) == kResultOk, "setProcessing succeeds");
        break;
    case kProcess: process(session, in); break;
    case kSetParameter: {
        const ParamID id = readParamId(in);
        // The id may be unknown and the value NaN or infinite. Whatever set answers, the value
        // read back must lie in [0, 1]; a NaN fails both comparisons.
        require(isResult(session.fController->setParamNormalized(id, readDouble(in))), "set answers a code");
        const double value = session.fController->getParamNormalized(id);
        require(value >= 0.0 && value <= 1.0, "a normalized value stays in [0, 1]");
        break;
    }
    case kParameterTexts: parameterTexts(session, in); break;
    case kParameterInfo: {
        ParameterInfo info{};
        // Runs from -2 to 253, so both ends of the parameter list are overstepped.
        const int32 index = static_cast<int32>(in.byte()) - 2;
        const tresult result = session.fController->getParameterInfo(index, (in.byte() & 7) ? &info : nullptr);
        require(isResult(result), "getParameterInfo answers a code");
        if (result == kResultOk) require((info.flags & kIsBypass) == 0, "no parameter is the host's bypass");
        break;
    }
    case kBuses: {
        const MediaType type = in.byte() % 3;
        const BusDirection direction = in.byte() % 3;
        const int32 index = static_cast<int32>(in.byte() % 4) - 1;
        BusInfo bus{};
        require(isResult(session.fComponent->getBusInfo(type, direction, index, (in.byte() & 7) ? &bus : nullptr)),
                "getBusInfo answers a code");
        require(session.fComponent->getBusCount(type, direction) >= 0, "a bus count");
        require(isResult(session.fComponent->activateBus(type, direction, index, in.byte() & 1)),
                "activateBus answers a code");
        SpeakerArrangement arrangement = 0;
        require(isResult(session.fProcessor->getBusArrangement(direction, index, &arrangement)),
                "getBusArrangement answers a code");
        break;
    }
    case kArrangements: {
        SpeakerArrangement ins[3] = {in.u64(), in.u64(), in.u64()};
        SpeakerArrangement outs[3] = {in.u64(), in.u64(), in.u64()};
        // Random 64-bit arrangements would almost never name a real layout, so half of the
        // selectors put mono first on both sides.
        if (in.byte() & 1) ins[0] = kArrangementMono, outs[0] = kArrangementMono;
        // From -1 to 3, never more than the three entries the arrays hold; counts of zero or less
        // come with a null pointer.
        const int32 numIns = static_cast<int32>(in.byte() % 5) - 1;
        const int32 numOuts = static_cast<int32>(in.byte() % 5) - 1;
        require(isResult(session.fProcessor->setBusArrangements(numIns > 0 ? ins : nullptr, numIns,
                                                                numOuts > 0 ? outs : nullptr, numOuts)),
                "setBusArrangements answers a code");
        break;
    }
    case kSaveState: {
        vst3host::MemoryStream stream;
        // A failed save keeps the previous state for later loads.
        if (session.fComponent->getState(&stream) == kResultOk) session.fSavedState = stream.bytes();
        require(stream.references() == 1, "no stream reference is kept");
        break;
    }
    case kLoadState: loadState(session, in); break;
    case kQuery: {
        Uid id{};
        const Uid known[] = {kFUnknownId,     kIComponentId,       kIAudioProcessorId, kIEditControllerId,
                             kIMidiMappingId, kIConnectionPointId, kIUnitInfoId};
        if (in.byte() & 1) {
            id = known[in.byte() % (sizeof(known) / sizeof(known[0]))];
        } else {
            for (char& b : id.bytes) b = static_cast<char>(in.byte());
        }
        // Gives back the reference query obtained; without this the final release in close would
        // not reach 0.
        if (FUnknown* object = query<FUnknown>(session.fComponent, id)) object->release();
        break;
    }
    case kMidiMapping: {
        ParamID id = 0;
        const int32 bus = static_cast<int32>(in.byte() % 3) - 1;
        const auto channel = static_cast<int16>(in.u16());
        const auto controller = static_cast<CtrlNumber>(in.u16());
        require(isResult(session.fMidiMapping->getMidiControllerAssignment(bus, channel, controller,
                                                                           (in.byte() & 7) ? &id : nullptr)),
                "the mapping answers a code");
        break;
    }
    case kRelease: session.close(); break;
    default: break;
    }
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    Session session;
    create(session);
    // Stops at the end of the input even if operations remain; an operation cut short there reads
    // zeros for its missing operands.
    for (int i = 0; i < kMaxOperations && !in.empty(); ++i) step(session, in, in.byte() % kOperationCount);
    // Ends every input with the check on the last release and leaves no plug-in object for the
    // next input.
    session.close();
    return 0;
}
