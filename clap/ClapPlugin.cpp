// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The CLAP edition: the entry, the factory with its one descriptor, the
// plug-in object and its extensions. Everything here translates between the
// CLAP records and the format-neutral PluginInstance; host misbehaviour (null
// records, unknown ids, calls out of state) is answered here, once.
//
// Parameters are published as the VST edition's host values: every one runs
// from 0 to 1 and maps onto its control as setParameter maps it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BoundedText.h"
#include "ClapInterface.h"
#include "EventBuffer.h"
#include "Export.h"
#include "PluginInstance.h"

namespace {

// Kept forever: hosts store projects under it.
constexpr char kPluginId[] = "org.mossgarden.reverb";
constexpr clap_id kMainPortId = 0;
constexpr clap_id kNotePortId = 0;

// ---------------------------------------------------------------- descriptor

// The descriptor and the texts it points to, read once from a blank DSP.
struct Descriptor {
    const PluginInstance::Product& product;
    const char* features[4];
    clap_plugin_descriptor record;

    Descriptor() : product(PluginInstance::describeProduct())
    {
        int n = 0;
        if (product.fIsInstrument) {
            features[n++] = CLAP_PLUGIN_FEATURE_INSTRUMENT;
        } else {
            features[n++] = CLAP_PLUGIN_FEATURE_AUDIO_EFFECT;
            features[n++] = CLAP_PLUGIN_FEATURE_REVERB;
        }
        if (product.fOutputCount == 1 && product.fInputCount <= 1) features[n++] = CLAP_PLUGIN_FEATURE_MONO;
        features[n] = nullptr;
        record = clap_plugin_descriptor{kClapVersion,
                                        kPluginId,
                                        product.fIdentity.fName.c_str(),
                                        product.fIdentity.fReleaseVendor.c_str(),
                                        "",
                                        "",
                                        "",
                                        product.fIdentity.fReleaseVersion.c_str(),
                                        "",
                                        features};
    }
};

// Built on first use and never changed.
const clap_plugin_descriptor* descriptor()
{
    static const Descriptor instance;
    return &instance.record;
}

// A host value as the float the VST edition takes. A finite double beyond
// the float range has no float to become (the conversion would be
// undefined), so it saturates; infinities and NaN carry over.
float hostValue(double value)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (std::isfinite(value)) value = std::clamp(value, -kLargest, kLargest);
    return static_cast<float>(value);
}

// ---------------------------------------------------------------- events

// An event is copied whole, so that a host's packing of its list does not
// matter; one shorter than its record is skipped.
template <typename Record>
bool readEvent(const clap_event_header* header, Record& record)
{
    if (header->size < sizeof(Record)) return false;
    std::memcpy(&record, header, sizeof(Record));
    return true;
}

// Translates one host event into the layer's terms. False for anything that
// means nothing here: other spaces and types, and events too short for their
// record.
bool translateEvent(const clap_event_header* header, TimedEvent& event)
{
    if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID) return false;
    // The layer clamps what lies past the block's end.
    event.fFrame = static_cast<int>(std::min<std::uint32_t>(header->time, std::numeric_limits<int>::max()));
    switch (header->type) {
    case CLAP_EVENT_PARAM_VALUE: {
        clap_event_param_value change;
        if (!readEvent(header, change)) return false;
        if (change.param_id > static_cast<clap_id>(std::numeric_limits<int>::max())) return false;
        event.fKind = TimedEvent::Kind::kParameterNormalized;
        event.fIndex = static_cast<int>(change.param_id);
        event.fValue = hostValue(change.value);
        return true;
    }
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE: {
        clap_event_note note;
        if (!readEvent(header, note) || note.key > 127) return false;
        event.fIndex = note.key;
        if (header->type == CLAP_EVENT_NOTE_ON) {
            // A note-on names its key, and at velocity 0 is still a note-on.
            if (note.key < 0) return false;
            event.fKind = TimedEvent::Kind::kNoteOn;
            const double velocity = std::isnan(note.velocity) ? 0.0 : std::clamp(note.velocity, 0.0, 1.0);
            event.fValue = static_cast<float>(std::max(1L, std::lround(velocity * 127.0)));
        } else {
            // The wildcard key ends every note.
            event.fKind = note.key < 0 ? TimedEvent::Kind::kAllNotesOff : TimedEvent::Kind::kNoteOff;
            event.fValue = 0.0f;
        }
        return true;
    }
    case CLAP_EVENT_MIDI: {
        clap_event_midi midi;
        if (!readEvent(header, midi)) return false;
        return eventFromMidi(midi.data, sizeof(midi.data), event.fFrame, event);
    }
    default: return false;
    }
}

std::uint32_t eventCount(const clap_input_events* list)
{
    return list != nullptr && list->size != nullptr && list->get != nullptr ? list->size(list) : 0;
}

// ---------------------------------------------------------------- the plug-in object

struct ClapPlugin {
    clap_plugin fPlugin;
    PluginInstance fInstance;
    bool fActive = false;
    // One block's translated events.
    EventBuffer fEvents{fInstance.parameters().count()};
    // The host that made the plug-in, and its half of the params extension
    // (null when it offers none), asked for at init.
    const clap_host* fHost;
    const clap_host_params* fHostParams = nullptr;

    explicit ClapPlugin(const clap_host* host);
};

ClapPlugin* instanceOf(const clap_plugin* plugin)
{
    return plugin != nullptr ? static_cast<ClapPlugin*>(plugin->plugin_data) : nullptr;
}

// [main-thread] The host's extensions may be asked for from here on, not
// before.
bool CLAP_CALL pluginInit(const clap_plugin* plugin)
{
    ClapPlugin* self = instanceOf(plugin);
    if (self == nullptr) return false;
    const clap_host* host = self->fHost;
    if (host->get_extension != nullptr)
        self->fHostParams = static_cast<const clap_host_params*>(host->get_extension(host, CLAP_EXT_PARAMS));
    return true;
}

// [main-thread & !active]
void CLAP_CALL pluginDestroy(const clap_plugin* plugin) { delete instanceOf(plugin); }

// [main-thread & !active] May allocate; keeps the values the host set or
// loaded before.
bool CLAP_CALL pluginActivate(const clap_plugin* plugin, double sampleRate, std::uint32_t, std::uint32_t)
{
    ClapPlugin* self = instanceOf(plugin);
    if (self == nullptr) return false;
    self->fInstance.prepare(sampleRate);
    self->fActive = true;
    return true;
}

// [main-thread & active]
void CLAP_CALL pluginDeactivate(const clap_plugin* plugin)
{
    if (ClapPlugin* self = instanceOf(plugin)) self->fActive = false;
}

// [audio-thread & active & !processing] Nothing to start: every block is
// complete in itself.
bool CLAP_CALL pluginStartProcessing(const clap_plugin* plugin)
{
    ClapPlugin* self = instanceOf(plugin);
    return self != nullptr && self->fActive;
}

// [audio-thread & active & processing]
void CLAP_CALL pluginStopProcessing(const clap_plugin*) {}

// [audio-thread & active] Clears the audio state and ends every note; the
// values stay. Preparing again at the same rate does exactly that and
// allocates nothing.
void CLAP_CALL pluginReset(const clap_plugin* plugin)
{
    ClapPlugin* self = instanceOf(plugin);
    if (self != nullptr && self->fActive) self->fInstance.prepare(self->fInstance.sampleRate());
}

// The channels of port 0 when it has those the DSP needs, else null.
template <typename Buffer>
float** portChannels(Buffer* buffers, std::uint32_t count, int needed)
{
    if (needed == 0 || buffers == nullptr || count < 1 || buffers[0].data32 == nullptr) return nullptr;
    if (buffers[0].channel_count < static_cast<std::uint32_t>(needed)) return nullptr;
    return buffers[0].data32;
}

// [audio-thread & active & processing] No allocation, lock or I/O.
std::int32_t CLAP_CALL pluginProcess(const clap_plugin* plugin, const clap_process* process)
{
    ClapPlugin* self = instanceOf(plugin);
    if (self == nullptr || process == nullptr || !self->fActive) return CLAP_PROCESS_ERROR;
    PluginInstance& instance = self->fInstance;
    float** inputs = portChannels(process->audio_inputs, process->audio_inputs_count, instance.inputCount());
    float** outputs = portChannels(process->audio_outputs, process->audio_outputs_count, instance.outputCount());
    if (outputs != nullptr) process->audio_outputs[0].constant_mask = 0;
    const auto frames =
        static_cast<int>(std::min<std::uint64_t>(process->frames_count, std::numeric_limits<int>::max()));

    const clap_input_events* list = process->in_events;
    const std::uint32_t count = eventCount(list);
    if (count == 0) {
        instance.process(inputs, outputs, frames, nullptr, 0);
        return CLAP_PROCESS_CONTINUE;
    }
    self->fEvents.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        TimedEvent event;
        if (translateEvent(list->get(list, i), event)) self->fEvents.add(event);
    }
    instance.process(inputs, outputs, frames, self->fEvents);
    return CLAP_PROCESS_CONTINUE;
}

// ---------------------------------------------------------------- audio-ports, note-ports

// [main-thread]
std::uint32_t CLAP_CALL audioPortCount(const clap_plugin* plugin, bool isInput)
{
    ClapPlugin* self = instanceOf(plugin);
    if (self == nullptr) return 0;
    return (isInput ? self->fInstance.inputCount() : self->fInstance.outputCount()) > 0 ? 1 : 0;
}

// [main-thread]
bool CLAP_CALL audioPortGet(const clap_plugin* plugin, std::uint32_t index, bool isInput, clap_audio_port_info* info)
{
    ClapPlugin* self = instanceOf(plugin);
    if (self == nullptr || info == nullptr || index >= audioPortCount(plugin, isInput)) return false;
    const PluginInstance& instance = self->fInstance;
    const int channels = isInput ? instance.inputCount() : instance.outputCount();
    const bool paired = instance.inputCount() > 0 && instance.inputCount() == instance.outputCount();
    *info = clap_audio_port_info{};
    info->id = kMainPortId;
    boundedCopy(info->name, isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = static_cast<std::uint32_t>(channels);
    info->port_type = channels == 1 ? CLAP_PORT_MONO : nullptr;
    info->in_place_pair = paired ? kMainPortId : CLAP_INVALID_ID;
    return true;
}

const clap_plugin_audio_ports kAudioPorts{audioPortCount, audioPortGet};

// [main-thread]
std::uint32_t CLAP_CALL notePortCount(const clap_plugin* plugin, bool isInput)
{
    ClapPlugin* self = instanceOf(plugin);
    return self != nullptr && isInput && self->fInstance.isInstrument() ? 1 : 0;
}

// [main-thread]
bool CLAP_CALL notePortGet(const clap_plugin* plugin, std::uint32_t index, bool isInput, clap_note_port_info* info)
{
    if (info == nullptr || index >= notePortCount(plugin, isInput)) return false;
    *info = clap_note_port_info{};
    info->id = kNotePortId;
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    boundedCopy(info->name, "Notes");
    return true;
}

const clap_plugin_note_ports kNotePorts{notePortCount, notePortGet};

// ---------------------------------------------------------------- params

bool knownParameter(ClapPlugin* self, clap_id id)
{
    return self != nullptr && id <= static_cast<clap_id>(std::numeric_limits<int>::max()) &&
           self->fInstance.parameters().contains(static_cast<int>(id));
}

// [main-thread]
std::uint32_t CLAP_CALL paramsCount(const clap_plugin* plugin)
{
    ClapPlugin* self = instanceOf(plugin);
    return self != nullptr ? static_cast<std::uint32_t>(self->fInstance.parameters().count()) : 0;
}

// [main-thread]
bool CLAP_CALL paramsGetInfo(const clap_plugin* plugin, std::uint32_t index, clap_param_info* info)
{
    ClapPlugin* self = instanceOf(plugin);
    if (info == nullptr || !knownParameter(self, index)) return false;
    const ParameterTable& table = self->fInstance.parameters();
    const ParameterInfo& parameter = table.info(static_cast<int>(index));
    *info = clap_param_info{};
    info->id = index;
    // The first control turns the reverb on at 1: it is no host bypass.
    info->flags = CLAP_PARAM_IS_AUTOMATABLE | (parameter.fIsToggle ? CLAP_PARAM_IS_STEPPED : 0u);
    info->cookie = nullptr;
    boundedCopy(info->name, parameter.fName.c_str());
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = table.normalizedFromValue(static_cast<int>(index), parameter.fDefault);
    return true;
}

// [main-thread]
bool CLAP_CALL paramsGetValue(const clap_plugin* plugin, clap_id id, double* value)
{
    ClapPlugin* self = instanceOf(plugin);
    if (value == nullptr || !knownParameter(self, id)) return false;
    *value = self->fInstance.normalized(static_cast<int>(id));
    return true;
}

// [main-thread] The VST edition's display of the control after
// setParameter(value).
bool CLAP_CALL paramsValueToText(const clap_plugin* plugin, clap_id id, double value, char* text,
                                 std::uint32_t capacity)
{
    ClapPlugin* self = instanceOf(plugin);
    if (text == nullptr || capacity == 0 || !knownParameter(self, id)) return false;
    const ParameterTable& table = self->fInstance.parameters();
    const int index = static_cast<int>(id);
    return table.formatValue(index, table.valueFromNormalized(index, hostValue(value)), text, capacity);
}

// [main-thread]
bool CLAP_CALL paramsTextToValue(const clap_plugin* plugin, clap_id id, const char* text, double* value)
{
    ClapPlugin* self = instanceOf(plugin);
    if (text == nullptr || value == nullptr || !knownParameter(self, id)) return false;
    const ParameterTable& table = self->fInstance.parameters();
    const int index = static_cast<int>(id);
    float plain = 0.0f;
    if (!table.parseValue(index, text, plain)) return false;
    *value = table.normalizedForValue(index, plain);
    return true;
}

// [audio-thread when active, main-thread when not; never during process]
// Parameter changes without audio: stored at once for the host to read back,
// in the DSP from the next block or activation on; flush-to-zero is left as
// the calling thread has it.
void CLAP_CALL paramsFlush(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events*)
{
    ClapPlugin* self = instanceOf(plugin);
    if (self == nullptr) return;
    const std::uint32_t count = eventCount(in);
    for (std::uint32_t i = 0; i < count; ++i) {
        TimedEvent event;
        if (translateEvent(in->get(in, i), event) && event.fKind == TimedEvent::Kind::kParameterNormalized)
            self->fInstance.setNormalized(event.fIndex, event.fValue);
    }
}

const clap_plugin_params kParams{paramsCount,       paramsGetInfo,     paramsGetValue,
                                 paramsValueToText, paramsTextToValue, paramsFlush};

// ---------------------------------------------------------------- state

// [main-thread] Streams may take or give fewer bytes than asked, down to one.
bool CLAP_CALL stateSave(const clap_plugin* plugin, const clap_ostream* stream)
{
    ClapPlugin* self = instanceOf(plugin);
    if (self == nullptr || stream == nullptr || stream->write == nullptr) return false;
    const std::vector<unsigned char> state = self->fInstance.saveState();
    std::size_t written = 0;
    while (written < state.size()) {
        const std::int64_t step = stream->write(stream, state.data() + written, state.size() - written);
        if (step <= 0 || static_cast<std::uint64_t>(step) > state.size() - written) return false;
        written += static_cast<std::size_t>(step);
    }
    return true;
}

// The state reader's view of a host's stream.
std::int64_t readStream(void* stream, unsigned char* data, std::size_t size)
{
    const auto* host = static_cast<const clap_istream*>(stream);
    return host->read(host, data, size);
}

// [main-thread] Tells a host that caches parameter values to read them
// again.
void announceNewValues(const ClapPlugin& self)
{
    if (self.fHostParams != nullptr && self.fHostParams->rescan != nullptr)
        self.fHostParams->rescan(self.fHost, CLAP_PARAM_RESCAN_VALUES);
}

// [main-thread] A state is applied whole or not at all, by the rules of
// StateFormat.h (nothing past its end is read). A load that changes a value
// tells the host to read the values again.
bool CLAP_CALL stateLoad(const clap_plugin* plugin, const clap_istream* stream)
{
    ClapPlugin* self = instanceOf(plugin);
    if (self == nullptr || stream == nullptr || stream->read == nullptr) return false;
    try {
        const std::vector<unsigned char> before = self->fInstance.saveState();
        if (!self->fInstance.loadState(readStream, const_cast<clap_istream*>(stream))) return false;
        if (self->fInstance.saveState() != before) announceNewValues(*self);
        return true;
    } catch (...) {
        return false;
    }
}

const clap_plugin_state kState{stateSave, stateLoad};

// ---------------------------------------------------------------- tail

// [main-thread, audio-thread] The reverb's combs feed back, so its output
// after the input stops decays without a last sample: an infinite tail, as
// the VST3 edition answers.
std::uint32_t CLAP_CALL tailGet(const clap_plugin*) { return CLAP_INFINITE_TAIL; }

const clap_plugin_tail kTail{tailGet};

// ---------------------------------------------------------------- extensions

// [thread-safe]
const void* CLAP_CALL pluginGetExtension(const clap_plugin* plugin, const char* id)
{
    ClapPlugin* self = instanceOf(plugin);
    if (self == nullptr || id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &kTail;
    if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0 && self->fInstance.isInstrument()) return &kNotePorts;
    return nullptr;
}

// [main-thread]
void CLAP_CALL pluginOnMainThread(const clap_plugin*) {}

ClapPlugin::ClapPlugin(const clap_host* host)
    : fPlugin{descriptor(),
              this,
              pluginInit,
              pluginDestroy,
              pluginActivate,
              pluginDeactivate,
              pluginStartProcessing,
              pluginStopProcessing,
              pluginReset,
              pluginProcess,
              pluginGetExtension,
              pluginOnMainThread},
      fHost(host)
{
}

// ---------------------------------------------------------------- factory and entry

// [thread-safe]
std::uint32_t CLAP_CALL factoryPluginCount(const clap_plugin_factory*) { return 1; }

// [thread-safe]
const clap_plugin_descriptor* CLAP_CALL factoryDescriptor(const clap_plugin_factory*, std::uint32_t index)
{
    return index == 0 ? descriptor() : nullptr;
}

// [thread-safe] Calls nothing of the host; the plug-in keeps it for init.
const clap_plugin* CLAP_CALL factoryCreate(const clap_plugin_factory*, const clap_host* host, const char* pluginId)
{
    if (host == nullptr || pluginId == nullptr || std::strcmp(pluginId, kPluginId) != 0) return nullptr;
    if (host->clap_version.major < 1) return nullptr;
    try {
        return &(new ClapPlugin(host))->fPlugin;
    } catch (...) {
        // Nothing may escape into the host: a plug-in that cannot be built is
        // none.
        return nullptr;
    }
}

const clap_plugin_factory kFactory{factoryPluginCount, factoryDescriptor, factoryCreate};

// Any thread, never alongside another call into the module. Nothing is set
// up for the module as a whole, so repeated calls need no count.
bool CLAP_CALL entryInit(const char*) { return true; }

void CLAP_CALL entryDeinit() {}

// [thread-safe]
const void* CLAP_CALL entryGetFactory(const char* factoryId)
{
    if (factoryId == nullptr || std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) != 0) return nullptr;
    return &kFactory;
}

}  // namespace

// The module's one export: a data object, not a function.
extern "C" {
MOSSGARDEN_EXPORT extern const clap_plugin_entry clap_entry;
const clap_plugin_entry clap_entry{kClapVersion, entryInit, entryDeinit, entryGetFactory};
}
