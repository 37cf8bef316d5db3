// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "Vst3Effect.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace vst3;

namespace {

// Texts cross as UTF-16; every text of ours is ASCII.
void toUtf16(const char* source, char16* destination, std::size_t capacity)
{
    std::size_t i = 0;
    for (; i + 1 < capacity && source[i] != '\0'; ++i) destination[i] = static_cast<unsigned char>(source[i]);
    destination[i] = 0;
}

// False for a text that is not ASCII or does not fit, which no parameter
// text of ours can be.
bool toAscii(const char16* source, char* destination, std::size_t capacity)
{
    for (std::size_t i = 0; i < capacity; ++i) {
        if (source[i] >= 0x80) return false;
        destination[i] = static_cast<char>(source[i]);
        if (source[i] == 0) return true;
    }
    return false;
}

SpeakerArrangement arrangementFor(int32 channels)
{
    if (channels == 1) return kArrangementMono;
    if (channels == 2) return kArrangementStereo;
    // Any other count: that many speakers, the lowest bits first.
    return channels >= 64 ? ~SpeakerArrangement{0} : (SpeakerArrangement{1} << channels) - 1;
}

// The 14-bit MIDI pitch-bend value of a normalized parameter value: 0 is the
// lowest bend, 0.5 the centre (8192), 1 the highest (16383); a host's
// v / 16384 comes back as v.
int pitchBendValue(double normalized)
{
    if (!(normalized > 0.0)) return 0;
    if (normalized >= 1.0) return 16383;
    const int value = static_cast<int>(std::lround(normalized * 16384.0));
    return value > 16383 ? 16383 : value;
}

// A note event's velocity (0 to 1) as MIDI's 0 to 127; 0 makes a note-on a
// note-off, as in MIDI.
int midiVelocity(float velocity)
{
    if (!(velocity > 0.0f)) return 0;
    if (velocity >= 1.0f) return 127;
    return static_cast<int>(std::lround(velocity * 127.0f));
}

// The silenceFlags of a bus whose channels a block has just written: a set
// bit tells the host that every sample of that channel is 0, so that it may
// skip work downstream; any other sample clears it (a block of no frames
// is silent).
uint64 silentChannels(float* const* channels, int channelCount, int frames)
{
    uint64 flags = 0;
    for (int c = 0; c < channelCount && c < 64; ++c) {
        const float* samples = channels[c];
        int i = 0;
        while (i < frames && samples[i] == 0.0f) ++i;
        if (i == frames) flags |= uint64{1} << c;
    }
    return flags;
}

// The state reader's view of a host's stream.
std::int64_t readStream(void* stream, unsigned char* data, std::size_t size)
{
    const int32 wanted = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32>(size);
    int32 got = 0;
    if (static_cast<IBStream*>(stream)->read(data, wanted, &got) != kResultOk) return -1;
    return got;
}

// Writes all count bytes, however few the stream takes per call; a stream
// that takes none, or claims more than it was given, fails.
bool writeExactly(IBStream* stream, unsigned char* bytes, int32 count)
{
    int32 total = 0;
    while (total < count) {
        int32 put = 0;
        if (stream->write(bytes + total, count - total, &put) != kResultOk || put <= 0 || put > count - total)
            return false;
        total += put;
    }
    return true;
}

}  // namespace

Vst3Effect::Vst3Effect() = default;

Vst3Effect::~Vst3Effect() = default;

// ---------------------------------------------------------------- FUnknown

tresult Vst3Effect::queryInterface(const char* iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    *object = nullptr;
    if (iid == nullptr) return kInvalidArgument;
    if (kFUnknownId.matches(iid) || kIPluginBaseId.matches(iid) || kIComponentId.matches(iid))
        *object = static_cast<IComponent*>(this);
    else if (kIAudioProcessorId.matches(iid))
        *object = static_cast<IAudioProcessor*>(this);
    else if (kIProcessContextRequirementsId.matches(iid))
        *object = static_cast<IProcessContextRequirements*>(this);
    else if (kIEditControllerId.matches(iid))
        *object = static_cast<IEditController*>(this);
    else if (kIMidiMappingId.matches(iid))
        *object = static_cast<IMidiMapping*>(this);
    else
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 Vst3Effect::addRef() { return ++fReferences; }

uint32 Vst3Effect::release()
{
    const uint32 remaining = --fReferences;
    if (remaining == 0) delete this;
    return remaining;
}

// ---------------------------------------------------------------- IPluginBase

// The host initializes the component and then the controller: the same
// object sees both, and neither needs anything of the host.
tresult Vst3Effect::initialize(FUnknown* /*context*/) { return kResultOk; }

// No host interface is kept, so there is nothing to release.
tresult Vst3Effect::terminate() { return kResultOk; }

// ---------------------------------------------------------------- IComponent

// The controller is this object, reached through queryInterface.
tresult Vst3Effect::getControllerClassId(char* /*classId*/) { return kResultFalse; }

tresult Vst3Effect::setIoMode(IoMode /*mode*/) { return kResultOk; }

int32 Vst3Effect::audioChannelCount(BusDirection direction) const
{
    return direction == kInput ? fInstance.inputCount() : fInstance.outputCount();
}

int32 Vst3Effect::audioBusCount(BusDirection direction) const { return audioChannelCount(direction) > 0 ? 1 : 0; }

int32 Vst3Effect::getBusCount(MediaType type, BusDirection direction)
{
    if (direction != kInput && direction != kOutput) return 0;
    if (type == kAudio) return audioBusCount(direction);
    if (type == kEvent) return direction == kInput && hasEventInput() ? 1 : 0;
    return 0;
}

tresult Vst3Effect::getBusInfo(MediaType type, BusDirection direction, int32 index, BusInfo* busInfo)
{
    if (busInfo == nullptr || index != 0 || getBusCount(type, direction) <= index) return kInvalidArgument;
    BusInfo& bus = *busInfo;
    bus = BusInfo{};
    bus.mediaType = type;
    bus.direction = direction;
    bus.busType = kMain;
    bus.flags = kDefaultActive;
    if (type == kAudio) {
        bus.channelCount = audioChannelCount(direction);
        toUtf16(direction == kInput ? "Input" : "Output", bus.name, 128);
    } else {
        // The instrument answers all sixteen MIDI channels alike.
        bus.channelCount = 16;
        toUtf16("MIDI Input", bus.name, 128);
    }
    return kResultOk;
}

tresult Vst3Effect::getRoutingInfo(RoutingInfo* /*inInfo*/, RoutingInfo* /*outInfo*/) { return kNotImplemented; }

tresult Vst3Effect::activateBus(MediaType type, BusDirection direction, int32 index, TBool /*state*/)
{
    // Every bus is processed whether active or not; only the question is
    // checked.
    return index >= 0 && index < getBusCount(type, direction) ? kResultOk : kInvalidArgument;
}

tresult Vst3Effect::setActive(TBool state)
{
    // Activation starts from a cleared state at the set-up rate and keeps
    // the host's parameter values; deactivation has nothing to release.
    if (state != 0) fInstance.prepare(fSampleRate);
    fActive = state != 0;
    return kResultOk;
}

tresult Vst3Effect::getState(IBStream* state)
{
    if (state == nullptr) return kInvalidArgument;
    std::vector<unsigned char> bytes;
    try {
        bytes = fInstance.saveState();
    } catch (...) {
        return kOutOfMemory;
    }
    return writeExactly(state, bytes.data(), static_cast<int32>(bytes.size())) ? kResultOk : kResultFalse;
}

tresult Vst3Effect::setState(IBStream* state)
{
    if (state == nullptr) return kInvalidArgument;
    // Nothing past the state is read: a host may keep more after it in the
    // same stream.
    try {
        return fInstance.loadState(readStream, state) ? kResultOk : kResultFalse;
    } catch (...) {
        return kOutOfMemory;
    }
}

// ---------------------------------------------------------------- IAudioProcessor

tresult Vst3Effect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts)
{
    // Only the buses as they are: for the reverb one mono input and one mono
    // output.
    if (numIns != audioBusCount(kInput) || numOuts != audioBusCount(kOutput)) return kResultFalse;
    if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr)) return kResultFalse;
    if (numIns > 0 && inputs[0] != arrangementFor(audioChannelCount(kInput))) return kResultFalse;
    if (numOuts > 0 && outputs[0] != arrangementFor(audioChannelCount(kOutput))) return kResultFalse;
    return kResultTrue;
}

tresult Vst3Effect::getBusArrangement(BusDirection direction, int32 index, SpeakerArrangement* arrangement)
{
    if (arrangement == nullptr || (direction != kInput && direction != kOutput) || index != 0 ||
        audioBusCount(direction) == 0)
        return kInvalidArgument;
    *arrangement = arrangementFor(audioChannelCount(direction));
    return kResultOk;
}

tresult Vst3Effect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 Vst3Effect::getLatencySamples() { return 0; }

tresult Vst3Effect::setupProcessing(ProcessSetup* setup)
{
    if (setup == nullptr || fActive || setup->symbolicSampleSize != kSample32) return kResultFalse;
    fSampleRate = setup->sampleRate;
    fInstance.prepare(fSampleRate);
    return kResultOk;
}

tresult Vst3Effect::setProcessing(TBool /*state*/) { return kResultOk; }

// The reverb rings on after its input stops.
uint32 Vst3Effect::getTailSamples() { return kInfiniteTail; }

// The reverb reads no transport, tempo or time: it needs no context field.
uint32 Vst3Effect::getProcessContextRequirements() { return 0; }

void Vst3Effect::keepPitchBend(double normalized)
{
    if (std::isfinite(normalized))
        fPitchBend.store(normalized < 0.0 ? 0.0 : (normalized > 1.0 ? 1.0 : normalized), std::memory_order_relaxed);
}

void Vst3Effect::collectParameterChanges(IParameterChanges* changes)
{
    if (changes == nullptr) return;
    const int32 queueCount = changes->getParameterCount();
    for (int32 q = 0; q < queueCount; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr) continue;
        const ParamID id = queue->getParameterId();
        const bool control = isControl(id);
        if (!control && !isPitchBend(id)) continue;
        const int32 pointCount = queue->getPointCount();
        for (int32 p = 0; p < pointCount; ++p) {
            const bool last = p == pointCount - 1;
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(p, &offset, &value) != kResultOk) continue;
            TimedEvent event{TimedEvent::Kind::kParameterNormalized, offset, static_cast<int>(id),
                             static_cast<float>(value)};
            if (!control) {
                // The bend the VST edition derives from the same 14-bit value.
                event = {TimedEvent::Kind::kPitchBend, offset, 0,
                         static_cast<float>(pitchBendValue(value) - 8192) * 0x1p-13f};
                if (last) keepPitchBend(value);
            }
            fEvents.add(event);
        }
    }
}

void Vst3Effect::collectNoteEvents(IEventList* events)
{
    if (events == nullptr) return;
    const int32 count = events->getEventCount();
    for (int32 i = 0; i < count; ++i) {
        Event e{};
        if (events->getEvent(i, &e) != kResultOk || e.busIndex != 0) continue;
        TimedEvent event{};
        if (e.type == kNoteOnEvent && e.noteOn.pitch >= 0 && e.noteOn.pitch <= 127) {
            event = {TimedEvent::Kind::kNoteOn, e.sampleOffset, e.noteOn.pitch,
                     static_cast<float>(midiVelocity(e.noteOn.velocity))};
        } else if (e.type == kNoteOffEvent && e.noteOff.pitch >= 0 && e.noteOff.pitch <= 127) {
            event = {TimedEvent::Kind::kNoteOff, e.sampleOffset, e.noteOff.pitch, 0.0f};
        } else {
            continue;
        }
        fEvents.add(event);
    }
}

tresult Vst3Effect::process(ProcessData* dataPointer)
{
    if (dataPointer == nullptr) return kInvalidArgument;
    ProcessData& data = *dataPointer;
    if (data.symbolicSampleSize != kSample32) return kInvalidArgument;

    // Each queue is in offset order, but the queues and the note list
    // interleave: the buffer sorts them.
    fEvents.clear();
    collectParameterChanges(data.inputParameterChanges);
    if (hasEventInput()) collectNoteEvents(data.inputEvents);

    // A negative length renders nothing; its changes are taken as a 0-frame
    // call takes them.
    const int frames = data.numSamples > 0 ? data.numSamples : 0;

    // A bus the host did not supply in full is passed on as missing: the
    // instance renders silence into whatever output exists.
    auto channels = [](int32 busCount, AudioBusBuffers* buses, int32 wanted) -> float** {
        if (wanted == 0 || busCount < 1 || buses == nullptr || buses[0].numChannels < wanted ||
            buses[0].channelBuffers32 == nullptr)
            return nullptr;
        for (int32 c = 0; c < wanted; ++c)
            if (buses[0].channelBuffers32[c] == nullptr) return nullptr;
        return buses[0].channelBuffers32;
    };
    float** inputs = channels(data.numInputs, data.inputs, audioChannelCount(kInput));
    float** outputs = channels(data.numOutputs, data.outputs, audioChannelCount(kOutput));

    fInstance.process(inputs, outputs, frames, fEvents);

    if (outputs != nullptr) data.outputs[0].silenceFlags = silentChannels(outputs, audioChannelCount(kOutput), frames);
    return data.numSamples >= 0 ? kResultOk : kInvalidArgument;
}

// ---------------------------------------------------------------- IEditController

tresult Vst3Effect::setComponentState(IBStream* state) { return setState(state); }

int32 Vst3Effect::getParameterCount() { return fInstance.parameters().count() + (hasEventInput() ? 1 : 0); }

tresult Vst3Effect::getParameterInfo(int32 index, vst3::ParameterInfo* parameterInfo)
{
    if (parameterInfo == nullptr || index < 0 || index >= getParameterCount()) return kInvalidArgument;
    vst3::ParameterInfo& info = *parameterInfo;
    info = vst3::ParameterInfo{};
    info.unitId = kRootUnitId;
    const ParameterTable& parameters = fInstance.parameters();
    if (parameters.contains(index)) {
        const ::ParameterInfo& parameter = parameters.info(index);
        info.id = static_cast<ParamID>(index);
        toUtf16(parameter.fName.c_str(), info.title, 128);
        toUtf16(parameter.fName.c_str(), info.shortTitle, 128);
        char unit[ParameterTable::kTextCapacity];
        parameters.formatUnit(index, unit, sizeof(unit));
        toUtf16(unit, info.units, 128);
        info.stepCount = parameter.fIsToggle ? 1 : 0;
        info.defaultNormalizedValue = parameters.normalizedFromValue(index, parameter.fDefault);
        // Not kIsBypass: this control turns the reverb on at 1.
        info.flags = kCanAutomate;
    } else {
        info.id = kPitchBendParamId;
        toUtf16("pitch bend", info.title, 128);
        toUtf16("bend", info.shortTitle, 128);
        info.defaultNormalizedValue = 0.5;
        info.flags = kIsReadOnly | kIsHidden;
    }
    return kResultOk;
}

tresult Vst3Effect::getParamStringByValue(ParamID id, ParamValue value, char16* text)
{
    if (text == nullptr) return kInvalidArgument;
    char ascii[32];
    if (isControl(id)) {
        const int index = static_cast<int>(id);
        const ParameterTable& parameters = fInstance.parameters();
        parameters.formatValue(index, parameters.valueFromNormalized(index, value), ascii, sizeof(ascii));
    } else if (isPitchBend(id)) {
        std::snprintf(ascii, sizeof(ascii), "%d", pitchBendValue(value) - 8192);
    } else {
        return kInvalidArgument;
    }
    toUtf16(ascii, text, 128);
    return kResultOk;
}

tresult Vst3Effect::getParamValueByString(ParamID id, char16* text, ParamValue* value)
{
    if (text == nullptr || value == nullptr || !isControl(id)) return kInvalidArgument;
    char ascii[128];
    if (!toAscii(text, ascii, sizeof(ascii))) return kResultFalse;
    const int index = static_cast<int>(id);
    float parsed = 0.0f;
    if (!fInstance.parameters().parseValue(index, ascii, parsed)) return kResultFalse;
    *value = fInstance.parameters().normalizedFromValue(index, parsed);
    return kResultOk;
}

ParamValue Vst3Effect::normalizedParamToPlain(ParamID id, ParamValue value)
{
    if (!isControl(id)) return isPitchBend(id) ? value : 0.0;
    return fInstance.parameters().valueFromNormalized(static_cast<int>(id), value);
}

ParamValue Vst3Effect::plainParamToNormalized(ParamID id, ParamValue plain)
{
    if (!isControl(id)) return isPitchBend(id) ? plain : 0.0;
    const int index = static_cast<int>(id);
    return fInstance.parameters().normalizedFromValue(index, fInstance.parameters().clampValue(index, plain));
}

ParamValue Vst3Effect::getParamNormalized(ParamID id)
{
    if (isControl(id)) return fInstance.normalized(static_cast<int>(id));
    if (isPitchBend(id)) return fPitchBend.load(std::memory_order_relaxed);
    return 0.0;
}

tresult Vst3Effect::setParamNormalized(ParamID id, ParamValue value)
{
    if (isControl(id)) {
        fInstance.setNormalized(static_cast<int>(id), value);
        return kResultOk;
    }
    // The bend reaches the voices through process; the controller only
    // keeps the value it shows.
    if (isPitchBend(id)) {
        keepPitchBend(value);
        return kResultOk;
    }
    return kInvalidArgument;
}

// Nothing is ever reported back to the host, so the handler is not kept.
tresult Vst3Effect::setComponentHandler(IComponentHandler* /*handler*/) { return kResultOk; }

// No editor.
void* Vst3Effect::createView(FIDString /*name*/) { return nullptr; }

// ---------------------------------------------------------------- IMidiMapping

tresult Vst3Effect::getMidiControllerAssignment(int32 busIndex, int16 /*channel*/, CtrlNumber midiControllerNumber,
                                                ParamID* id)
{
    if (id == nullptr) return kInvalidArgument;
    if (!hasEventInput() || busIndex != 0 || midiControllerNumber != kPitchBend) return kResultFalse;
    *id = kPitchBendParamId;
    return kResultOk;
}
