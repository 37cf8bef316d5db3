// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "ClapHost.h"

#include "FlushToZero.h"

#include <algorithm>
#include <cstring>

namespace loader {

namespace {

// Loads a CLAP module and drives its first plug-in the way a host does. ClapModule opens the
// library and supplies the host callbacks, ClapInstance creates the plug-in from the module's
// factory and wraps its calls, and ClapEventList holds the events passed to process and flush.
// State travels through the two stream callbacks, in pieces of a size the caller chooses. A module
// has to outlive its instances, because its destructor shuts the library's entry down.
void CLAP_CALL hostRequest(const clap_host*) {}
void CLAP_CALL hostClear(const clap_host*, clap_id, std::uint32_t) {}

// The context behind both stream callbacks. It borrows the byte vector; position is advanced by
// reads only, and chunk caps what one call may transfer.
struct ByteStream {
    std::vector<std::uint8_t>* bytes;
    std::size_t position;
    std::size_t chunk;
};

std::int64_t CLAP_CALL streamWrite(const clap_ostream* stream, const void* buffer, std::uint64_t size)
{
    auto* state = static_cast<ByteStream*>(stream->ctx);
    // Takes at most one chunk and reports how much, so the plug-in has to call again for the rest:
    // 10 bytes with a chunk of 4 arrive as 4, 4 and 2.
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(size, state->chunk));
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    state->bytes->insert(state->bytes->end(), bytes, bytes + step);
    return static_cast<std::int64_t>(step);
}

std::int64_t CLAP_CALL streamRead(const clap_istream* stream, void* buffer, std::uint64_t size)
{
    auto* state = static_cast<ByteStream*>(stream->ctx);
    // Cannot wrap, because position grows only by amounts already limited to what is left. At the
    // end the result is 0, which CLAP reads as end of stream.
    const std::size_t left = state->bytes->size() - state->position;
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>({size, state->chunk, left}));
    if (step > 0) std::memcpy(buffer, state->bytes->data() + state->position, step);
    state->position += step;
    return static_cast<std::int64_t>(step);
}

}  // namespace

// The host struct carries this as host_data, which is how the static callbacks find their module,
// so the object must stay at one address while a plug-in can call back.
ClapModule::ClapModule(const std::string& path)
    : fHost{kClapVersion, this,       "Mossgarden test host", "Mossgarden", "", "1.0", hostExtension, hostRequest,
            hostRequest,  hostRequest},
      fHostParams{hostRescan, hostClear, hostRequest}
{
    fLibrary = SharedLibrary(path);
    if (!fLibrary.isOpen()) {
        fError = "cannot load " + path + ": " + fLibrary.error();
        return;
    }
    auto* entry = static_cast<const clap_plugin_entry*>(fLibrary.symbol("clap_entry"));
    if (entry == nullptr || !entry->init(path.c_str())) {
        fError = path + ": no clap_entry, or its init failed";
        return;
    }
    // Set only after init succeeded, so the destructor calls deinit only for an entry that was
    // initialized, and factory answers null after a failed load.
    fEntry = entry;
}

ClapModule::~ClapModule()
{
    if (fEntry != nullptr) fEntry->deinit();
}

const void* CLAP_CALL ClapModule::hostExtension(const clap_host* host, const char* id)
{
    auto* self = static_cast<ClapModule*>(host->host_data);
    // Counts every query, including those for unknown ids and those answered with null.
    ++self->fExtensionQueries;
    if (self->fOffersParams && id != nullptr && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self->fHostParams;
    return nullptr;
}

void CLAP_CALL ClapModule::hostRescan(const clap_host* host, std::uint32_t flags)
{
    // The calling thread is recorded with the flags, so it can be checked later where the rescan
    // came from.
    static_cast<ClapModule*>(host->host_data)->fRescans.push_back({flags, std::this_thread::get_id()});
}

const clap_plugin_factory* ClapModule::factory() const
{
    if (fEntry == nullptr) return nullptr;
    return static_cast<const clap_plugin_factory*>(fEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

ClapEventList::ClapEventList() : fList{this, size, get} {}

// Rounds the size up to whole 8-byte words, so each event starts on a word boundary: 42 bytes take
// (42 + 7) / 8 = 6 words. Offsets are stored rather than pointers because growing the storage can
// move it; a pointer from get therefore holds only until the next add. Events keep the order of
// the calls, and CLAP expects them sorted by time.
void ClapEventList::addRaw(const void* event, std::size_t size)
{
    const std::size_t words = (size + 7) / 8;
    fOffsets.push_back(fStorage.size());
    fStorage.resize(fStorage.size() + words, 0);
    std::memcpy(fStorage.data() + fOffsets.back(), event, size);
}

void ClapEventList::addParameter(std::uint32_t time, clap_id id, double value)
{
    clap_event_param_value event{};
    event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = id;
    // In CLAP, -1 is the wildcard, so the change addresses the parameter as a whole and not one
    // note, port, channel or key.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    addRaw(&event, sizeof(event));
}

void ClapEventList::addNote(std::uint16_t type, std::uint32_t time, std::int16_t key, double velocity)
{
    clap_event_note event{};
    // The caller supplies the type, since CLAP's note events share this one struct.
    event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    event.note_id = -1;
    event.port_index = 0;
    event.channel = 0;
    event.key = key;
    event.velocity = velocity;
    addRaw(&event, sizeof(event));
}

void ClapEventList::addMidi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    clap_event_midi event{};
    event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    event.port_index = 0;
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    addRaw(&event, sizeof(event));
}

std::uint32_t CLAP_CALL ClapEventList::size(const clap_input_events* list)
{
    return static_cast<std::uint32_t>(static_cast<const ClapEventList*>(list->ctx)->fOffsets.size());
}

const clap_event_header* CLAP_CALL ClapEventList::get(const clap_input_events* list, std::uint32_t index)
{
    const auto* self = static_cast<const ClapEventList*>(list->ctx);
    // An index past the end gives null instead of reading beyond the offsets.
    if (index >= self->fOffsets.size()) return nullptr;
    return reinterpret_cast<const clap_event_header*>(self->fStorage.data() + self->fOffsets[index]);
}

ClapInstance::ClapInstance(const ClapModule& module)
{
    const clap_plugin_factory* factory = module.factory();
    if (factory == nullptr) {
        fError = "no plug-in factory";
        return;
    }
    const clap_plugin_descriptor* descriptor = factory->get_plugin_descriptor(factory, 0);
    fPlugin = descriptor != nullptr ? factory->create_plugin(factory, module.host(), descriptor->id) : nullptr;
    if (fPlugin == nullptr || !fPlugin->init(fPlugin)) {
        fError = "the factory made no plug-in";
        fPlugin = nullptr;
        return;
    }
    // CLAP allows extension queries only after init. The pointers are stored as answered, so
    // value, text and flush need a plug-in with the params extension, and save and load one with
    // the state extension.
    fParams = static_cast<const clap_plugin_params*>(fPlugin->get_extension(fPlugin, CLAP_EXT_PARAMS));
    fState = static_cast<const clap_plugin_state*>(fPlugin->get_extension(fPlugin, CLAP_EXT_STATE));
    fAudioPorts = static_cast<const clap_plugin_audio_ports*>(fPlugin->get_extension(fPlugin, CLAP_EXT_AUDIO_PORTS));
}

ClapInstance::~ClapInstance()
{
    if (fPlugin == nullptr) return;
    // CLAP requires a plug-in to be deactivated before it is destroyed.
    deactivate();
    fPlugin->destroy(fPlugin);
}

bool ClapInstance::activate(double rate, std::uint32_t maxFrames)
{
    // Announces blocks of 1 to maxFrames frames, the range that later process calls have to keep
    // to.
    fActive = fPlugin->activate(fPlugin, rate, 1, maxFrames);
    if (fActive) fActive = fPlugin->start_processing(fPlugin);
    return fActive;
}

void ClapInstance::deactivate()
{
    // Makes repeated calls harmless, including the one from the destructor. The two steps below
    // undo activate in reverse order.
    if (!fActive) return;
    fPlugin->stop_processing(fPlugin);
    fPlugin->deactivate(fPlugin);
    fActive = false;
}

// Runs one block with a mono port on each side; a null input or output is presented as no port at
// all, with a count of 0.
std::int32_t ClapInstance::process(const float* input, float* output, std::uint32_t frames, const ClapEventList* events)
{
    float* inputChannels[1] = {const_cast<float*>(input)};
    float* outputChannels[1] = {output};
    clap_audio_buffer inputBuffer{inputChannels, nullptr, 1, 0, 0};
    clap_audio_buffer outputBuffer{outputChannels, nullptr, 1, 0, 0};
    // Stands in when no events are given, so the plug-in still gets a valid, empty list. It has to
    // live until process returns.
    ClapEventList none;
    clap_process block{};
    // In CLAP, -1 means that no steady time is available.
    block.steady_time = -1;
    block.frames_count = frames;
    block.audio_inputs = input != nullptr ? &inputBuffer : nullptr;
    block.audio_inputs_count = input != nullptr ? 1 : 0;
    block.audio_outputs = output != nullptr ? &outputBuffer : nullptr;
    block.audio_outputs_count = output != nullptr ? 1 : 0;
    block.in_events = (events != nullptr ? events : &none)->list();
    enterHostMode();
    return fPlugin->process(fPlugin, &block);
}

std::int32_t ClapInstance::processOutputs(std::vector<float*>& outputs, std::uint32_t frames,
                                          const ClapEventList* events)
{
    // All outputs form one port with a channel per vector entry, and no input port is offered.
    clap_audio_buffer outputBuffer{outputs.data(), nullptr, static_cast<std::uint32_t>(outputs.size()), 0, 0};
    ClapEventList none;
    clap_process block{};
    block.steady_time = -1;
    block.frames_count = frames;
    block.audio_outputs = &outputBuffer;
    block.audio_outputs_count = 1;
    block.in_events = (events != nullptr ? events : &none)->list();
    enterHostMode();
    return fPlugin->process(fPlugin, &block);
}

void ClapInstance::enterHostMode() const
{
    // Set right before each process call, so the plug-in starts in a known floating-point mode
    // whatever ran on this thread before: the chosen mode if there is one, otherwise with
    // flush-to-zero off.
    if (fHostMode.has_value())
        floatcontrol::write(*fHostMode);
    else
        floatcontrol::clearFlushToZero();
}

bool ClapInstance::value(clap_id id, double& value) const { return fParams->get_value(fPlugin, id, &value); }

bool ClapInstance::text(clap_id id, double value, std::string& text) const
{
    // Zeroed, so a plug-in that declines without writing leaves an empty text.
    char buffer[256] = {};
    const bool answered = fParams->value_to_text(fPlugin, id, value, buffer, sizeof(buffer));
    text = buffer;
    return answered;
}

void ClapInstance::flush(const ClapEventList& events) { fParams->flush(fPlugin, events.list(), nullptr); }

bool ClapInstance::save(std::vector<std::uint8_t>& state, std::size_t chunk)
{
    state.clear();
    ByteStream bytes{&state, 0, chunk};
    clap_ostream stream{&bytes, streamWrite};
    return fState->save(fPlugin, &stream);
}

bool ClapInstance::load(const std::vector<std::uint8_t>& state, std::size_t chunk)
{
    // The stream context takes a pointer to a mutable vector, so the caller's const state is
    // copied first.
    std::vector<std::uint8_t> copy = state;
    ByteStream bytes{&copy, 0, chunk};
    clap_istream stream{&bytes, streamRead};
    return fState->load(fPlugin, &stream);
}

}  // namespace loader
