// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// A fuzzing host for the CLAP edition. The module is linked into this
// executable (so that the fuzzer's coverage sees its code) and is reached
// only as a host reaches it: clap_entry, the factory, then the plug-in object
// and its extensions. Each input is one session, decoded into calls.
//
// The host misbehaves only in ways real hosts do: calls out of state
// (process before activate, activate twice), odd rates and frame counts,
// null or short buffers, event lists with any types, spaces, sizes, times,
// ids and values, texts and states of any bytes, streams that move any
// number of bytes per call or fail. It never lies about a size: a buffer
// holds the frames it is said to, an event holds the bytes its header says.
//
// Input format, read front to back (a read past the end gives 0): up to
// kMaxOperations operations, each a selector byte (modulo kOperationCount,
// see Operation) followed by the operands that operation reads.
//
// Besides the sanitizers' checks, each call is checked against what the
// plug-in promises whatever it is given; a broken promise aborts.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <sanitizer/common_interface_defs.h>

#include "ClapInterface.h"
#include "FuzzInput.h"

// Runs one fuzz input as a CLAP host session: fuzzOneInput initialises the module, creates a
// plug-in, then turns selector bytes into operations until the input or the operation limit runs
// out. The read helpers decode bytes into awkward values, while EventList and ByteStream stand
// behind the callbacks through which the plug-in fetches events and moves state bytes. Session
// carries the plug-in, its extension tables, the active flag and the remaining budgets from one
// operation to the next. Operations call the plug-in through it and check the answers with
// require. The plug-in must be destroyed before the module is deinitialised.
extern "C" const clap_plugin_entry clap_entry;

namespace {

constexpr int kMaxOperations = 192;
// Both the longest block readFrames yields and the maximum given to activate, so an active plug-in
// gets no block longer than it was told to expect.
constexpr std::uint32_t kMaxFrames = 8192;
// Frames one input may render in all: 32768, which is four blocks of kMaxFrames.
constexpr long kFrameBudget = 1L << 15;
// The plug-in made before the first operation counts too, which leaves five for kCreate.
constexpr int kInstanceBudget = 6;
constexpr int kMaxEvents = 300;
constexpr int kMaxChannels = 4;
// Written into output buffers before a block; no computation yields it,
// because no input sample carries it, quieted or not.
constexpr std::uint32_t kOutputCanaryBits = 0x7FC0DEADu;

float canary()
{
    float value;
    std::memcpy(&value, &kOutputCanaryBits, sizeof(value));
    return value;
}

// The canary is a NaN, which compares unequal even to itself, so the bits are compared instead.
bool isCanary(float value) { return std::memcmp(&value, &kOutputCanaryBits, sizeof(value)) == 0; }

// Arithmetic quiets a signalling NaN by setting its quiet bit, so an input
// that becomes the canary that way is as much the canary as the canary.
bool quietsIntoCanary(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // For example 0x7F80DEAD becomes 0x7FC0DEAD once the quiet bit is set, so it is caught here.
    return (bits | 0x00400000u) == kOutputCanaryBits;
}

enum Operation : int {
    kCreate,
    kActivate,
    kDeactivate,
    kProcess,
    kFlush,
    kParameterAnswers,
    kTexts,
    kSaveAndLoad,
    kLoadBytes,
    kReset,
    kExtensions,
    kOperationCount
};

// The first byte picks a class of value and some classes read more bytes. On exhausted input that
// byte is 0, so the answer is NaN. Case 4 spans -256 to -1, case 7 spans 0 to 1, and the default
// spans -2 to just under 2.
double readDouble(Reader& in)
{
    switch (in.byte() % 16) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return std::numeric_limits<double>::max();
    case 4: return -1.0 - in.byte();
    case 5: return 0.0;
    case 6: return 1.0;
    case 7: return in.byte() / 255.0;
    case 8: {
        const std::uint64_t bits = in.u64();
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    case 9: return 0.5;
    case 10: return 44100.0;
    case 11: return 48000.7;
    case 12: return 192000.0;
    case 13: return in.u16() * 8.0;
    case 14: return 1e-310;
    default: return (static_cast<int>(in.byte()) - 128) / 64.0;
    }
}

clap_id readId(Reader& in)
{
    switch (in.byte() % 5) {
    case 0: return CLAP_INVALID_ID;
    case 1: return in.u32();
    case 2: return 0x80000000u;
    // Small ids from 0 to 4, the ones likely to name a real parameter, since parameter ids are
    // required to equal their indices.
    default: return in.byte() % 5;
    }
}

std::uint32_t readFrames(Reader& in)
{
    switch (in.byte() % 6) {
    case 0: return 0;
    case 1: return 1;
    case 2: return in.byte();
    case 3: return in.u16() % (kMaxFrames + 1);
    case 4: return kMaxFrames;
    default: return 512;
    }
}

std::uint32_t readTime(Reader& in, std::uint32_t frames)
{
    switch (in.byte() % 5) {
    case 0: return 0;
    case 1: return frames;
    case 2: return in.u32();
    // Without the test for 0, frames - 1 would wrap to the largest 32-bit value here, and the
    // modulo below would divide by zero. The flush operation does pass 0 frames.
    case 3: return frames > 0 ? frames - 1 : 0;
    default: return frames > 0 ? in.u16() % frames : 0;
    }
}

// A host's event list: each event its own record, stored whole.
class EventList {
public:
    // The list holds this object's own address as its context, so a copied or moved EventList
    // would still hand out the events of the old one. Keep it in place and pass it by reference.
    EventList() : fList{this, size, get} {}

    void add(const void* event, std::size_t bytes)
    {
        // Offsets count 8-byte words, not bytes, and are kept instead of pointers because the
        // storage may move as it grows. A 40-byte event takes 5 words, so the next starts 5
        // further on; a 17-byte one is rounded up to 3 words. Whole words also keep the doubles
        // inside records aligned.
        fOffsets.push_back(fStorage.size());
        fStorage.resize(fStorage.size() + (bytes + 7) / 8, 0);
        std::memcpy(fStorage.data() + fOffsets.back(), event, bytes);
    }

    const clap_input_events* list() const { return &fList; }

private:
    static std::uint32_t CLAP_CALL size(const clap_input_events* list)
    {
        return static_cast<std::uint32_t>(static_cast<const EventList*>(list->ctx)->fOffsets.size());
    }
    static const clap_event_header* CLAP_CALL get(const clap_input_events* list, std::uint32_t index)
    {
        const auto* self = static_cast<const EventList*>(list->ctx);
        if (index >= self->fOffsets.size()) return nullptr;
        // The pointer holds only until the next add, so the list must be complete before the
        // plug-in sees it.
        return reinterpret_cast<const clap_event_header*>(self->fStorage.data() + self->fOffsets[index]);
    }

    std::vector<std::uint64_t> fStorage;
    std::vector<std::size_t> fOffsets;
    clap_input_events fList;
};

void readEvents(Reader& in, std::uint32_t frames, EventList& events)
{
    // One time in eight a long list of up to 300 events, otherwise 0 to 11. Exhausted input takes
    // the first branch and reads 0, so it gives an empty list.
    const int count = in.byte() % 8 == 0 ? in.u16() % (kMaxEvents + 1) : in.byte() % 12;
    for (int i = 0; i < count; ++i) {
        // The largest record used, so that any header fits in it.
        union {
            clap_event_header header;
            clap_event_param_value parameter;
            clap_event_note note;
            clap_event_midi midi;
            unsigned char bytes[64];
        } event;
        // Fields that a case below leaves unset, and any padding, reach the plug-in as zeros
        // rather than as stale stack bytes.
        std::memset(&event, 0, sizeof(event));
        const std::uint8_t kind = in.byte();
        std::uint16_t type = kind % 14;
        std::uint32_t bytes = 0;
        switch (type) {
        case CLAP_EVENT_PARAM_VALUE:
        case CLAP_EVENT_PARAM_MOD:
            event.parameter.param_id = readId(in);
            event.parameter.value = readDouble(in);
            bytes = sizeof(clap_event_param_value);
            break;
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
        case CLAP_EVENT_NOTE_CHOKE:
        case CLAP_EVENT_NOTE_END:
            event.note.key = static_cast<std::int16_t>(in.u16());
            // Gives -1 to 15; in CLAP a channel of -1 is a wildcard.
            event.note.channel = static_cast<std::int16_t>(in.byte() % 17) - 1;
            event.note.velocity = readDouble(in);
            bytes = sizeof(clap_event_note);
            break;
        case CLAP_EVENT_MIDI:
            event.midi.data[0] = in.byte();
            event.midi.data[1] = in.byte();
            event.midi.data[2] = in.byte();
            bytes = sizeof(clap_event_midi);
            break;
        default:
            // The first 16 bytes are the header, which is filled in below for every type.
            for (int b = 16; b < 40; ++b) event.bytes[b] = in.byte();
            bytes = 40;
            break;
        }
        // Now and then a header that claims less than its record holds.
        if (in.byte() % 16 == 0) bytes = sizeof(clap_event_header) + in.byte() % (bytes - sizeof(clap_event_header));
        // The same count goes into the header and to add, so a shortened event is also stored
        // short. With a 16-byte header, a 40-byte record can shrink to anything from 16 to 39
        // bytes, while its type still names the full record.
        event.header.size = bytes;
        event.header.time = readTime(in, frames);
        event.header.space_id = in.byte() % 8 == 0 ? in.u16() : CLAP_CORE_EVENT_SPACE_ID;
        event.header.type = type;
        event.header.flags = in.byte();
        events.add(&event, bytes);
    }
}

// The host's end of a state stream, reached through the ctx of a clap_ostream or clap_istream. It
// does not own the bytes, and only reading uses position. A chunk must be at least 1, or a read
// would report the end of the stream too early.
struct ByteStream {
    std::vector<std::uint8_t>* bytes;
    std::size_t position;
    std::size_t chunk;
    // Calls left before the stream fails (-1), or never when negative.
    int failAfter;
};

std::int64_t CLAP_CALL streamWrite(const clap_ostream* stream, const void* buffer, std::uint64_t size)
{
    auto* state = static_cast<ByteStream*>(stream->ctx);
    // Tested before the countdown, so failAfter 2 lets two calls through and fails the third and
    // all later ones. A negative value skips both lines.
    if (state->failAfter == 0) return -1;
    if (state->failAfter > 0) --state->failAfter;
    // Takes at most one chunk, so the plug-in has to call again with the rest. With a chunk of 3,
    // a write of 8 bytes needs three calls.
    const std::size_t step = static_cast<std::size_t>(size < state->chunk ? size : state->chunk);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    state->bytes->insert(state->bytes->end(), bytes, bytes + step);
    return static_cast<std::int64_t>(step);
}

std::int64_t CLAP_CALL streamRead(const clap_istream* stream, void* buffer, std::uint64_t size)
{
    auto* state = static_cast<ByteStream*>(stream->ctx);
    if (state->failAfter == 0) return -1;
    if (state->failAfter > 0) --state->failAfter;
    // What is left to read. Each step is capped by this, so position cannot pass the end and the
    // subtraction cannot wrap. At the end the step is 0, which CLAP reads as end of stream.
    std::size_t step = state->bytes->size() - state->position;
    if (step > size) step = static_cast<std::size_t>(size);
    if (step > state->chunk) step = state->chunk;
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (step > 0) std::memcpy(buffer, state->bytes->data() + state->position, step);
    state->position += step;
    return static_cast<std::int64_t>(step);
}

// This host offers no extensions, so the plug-in has to manage without any of them.
const void* CLAP_CALL hostExtension(const clap_host*, const char*) { return nullptr; }
void CLAP_CALL hostRequest(const clap_host*) {}

const clap_host kHost{kClapVersion, nullptr,       "fuzz host", "Mossgarden", "",
                      "1.0",        hostExtension, hostRequest, hostRequest,  hostRequest};

// The params and state tables belong to the current plug-in. destroy leaves them as they were, so
// they may be used only while plugin is not null.
struct Session {
    const clap_plugin_factory* factory = nullptr;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    bool active = false;
    long framesLeft = kFrameBudget;
    int instancesLeft = kInstanceBudget;

    // The parity of the frames left decides whether an active plug-in is deactivated first, which
    // costs no input byte. The budget starts even, so after one block of 512 frames it is
    // deactivated, and after a single 1-frame block it is not. Does nothing without a plug-in.
    void destroy()
    {
        if (plugin == nullptr) return;
        // Hosts may destroy without deactivating first.
        if (active && framesLeft % 2 == 0) plugin->deactivate(plugin);
        plugin->destroy(plugin);
        plugin = nullptr;
        active = false;
    }
};

void create(Session& session)
{
    // The old plug-in goes before the budget is tested, so a create past the budget leaves the
    // session with none and later operations are skipped.
    session.destroy();
    if (session.instancesLeft-- <= 0) return;
    const clap_plugin_descriptor* descriptor = session.factory->get_plugin_descriptor(session.factory, 0);
    require(descriptor != nullptr && descriptor->id != nullptr, "the factory describes its plug-in");
    session.plugin = session.factory->create_plugin(session.factory, &kHost, descriptor->id);
    // CLAP wants init called before any other plug-in method, so the extensions are fetched only
    // after it.
    require(session.plugin != nullptr && session.plugin->init(session.plugin), "the plug-in is made");
    session.params =
        static_cast<const clap_plugin_params*>(session.plugin->get_extension(session.plugin, CLAP_EXT_PARAMS));
    session.state =
        static_cast<const clap_plugin_state*>(session.plugin->get_extension(session.plugin, CLAP_EXT_STATE));
    // The operations call through both tables without testing them for null, which relies on this
    // check.
    require(session.params != nullptr && session.state != nullptr, "params and state are offered");
}

void processOperation(Session& session, Reader& in)
{
    std::uint32_t frames = readFrames(in);
    // A block over budget becomes an empty one instead of being skipped, so the call is still made
    // and its remaining operands are still read.
    if (frames > session.framesLeft) frames = 0;
    session.framesLeft -= frames;
    // The bits overlap: single bits choose null pointers and in-place processing, while the same
    // byte shifted gives the channel counts. Layout 32 is the ordinary case, with one channel in,
    // one out and nothing null. Layout 8 claims one input channel but gives a null channel table.
    const std::uint8_t layout = in.byte();
    std::vector<float> input(frames), output(frames, canary());
    for (float& sample : input) {
        sample = static_cast<float>(readDouble(in));
        // Tested after the narrowing to float, because these are the bits the plug-in will read.
        if (quietsIntoCanary(sample)) sample = 0.0f;
    }
    // All channels share one buffer of exactly the block's length, so two channels in the same
    // direction alias each other unless the first is nulled below.
    float* inputChannels[kMaxChannels] = {input.data(), input.data(), input.data(), input.data()};
    float* outputChannels[kMaxChannels] = {output.data(), output.data(), output.data(), output.data()};
    if (layout & 1) inputChannels[0] = nullptr;
    if (layout & 2) outputChannels[0] = nullptr;
    const bool inPlace = (layout & 4) != 0;
    // Runs after the null choices and overrides the output's: layout 6 gives the input buffer as
    // output, and layout 5 makes both null.
    if (inPlace) outputChannels[0] = inputChannels[0];
    const auto inChannels = static_cast<std::uint32_t>((layout >> 3) % 3);
    const auto outChannels = static_cast<std::uint32_t>((layout >> 5) % 3);
    clap_audio_buffer inBuffer{(layout & 8) ? nullptr : inputChannels, nullptr, inChannels, 0, 0};
    // Every constant_mask bit starts set, so the check after the call passes only if the plug-in
    // clears them.
    clap_audio_buffer outBuffer{outputChannels, nullptr, outChannels, 0, ~0ull};
    EventList events;
    readEvents(in, frames, events);
    clap_process process{};
    // In CLAP, -1 says that the host has no steady clock.
    process.steady_time = -1;
    process.frames_count = frames;
    process.audio_inputs = (layout & 16) ? nullptr : &inBuffer;
    process.audio_outputs = &outBuffer;
    process.audio_inputs_count = process.audio_inputs != nullptr ? 1 : 0;
    process.audio_outputs_count = (layout & 64) ? 0 : 1;
    process.in_events = (layout & 128) ? nullptr : events.list();
    const std::int32_t status = session.plugin->process(session.plugin, &process);
    // An inactive plug-in must refuse the block, and its output buffers are then not examined.
    if (!session.active) {
        require(status == CLAP_PROCESS_ERROR, "process before activate is an error");
        return;
    }
    require(status == CLAP_PROCESS_CONTINUE, "an active plug-in keeps processing");
    const bool outputUsable = process.audio_outputs_count == 1 && outChannels >= 1 && outputChannels[0] != nullptr;
    if (outputUsable && frames > 0) {
        // An in-place block writes over the input samples, where no canary was placed, so only
        // separate buffers can be checked this way.
        for (std::uint32_t i = 0; i < frames && !inPlace; ++i)
            require(!isCanary(output[i]), "every output sample is written");
        require(outBuffer.constant_mask == 0, "no output channel is claimed constant");
    }
}

void flushOperation(Session& session, Reader& in)
{
    EventList events;
    // With 0 frames, event times are either 0 or an arbitrary 32-bit value.
    readEvents(in, 0, events);
    session.params->flush(session.plugin, (in.byte() & 1) ? nullptr : events.list(), nullptr);
}

void parameterAnswersOperation(Session& session, Reader& in)
{
    const std::uint32_t count = session.params->count(session.plugin);
    // Goes two indices past the end: with 3 parameters it asks for 0 to 4, and 3 and 4 must be
    // refused.
    for (std::uint32_t index = 0; index <= count + 1; ++index) {
        clap_param_info info;
        const bool known = session.params->get_info(session.plugin, index, &info);
        require(known == (index < count), "an info for every parameter and none beyond");
        if (known) {
            // Ids equal to indices are what lets values pass an index as an id.
            require(info.id == index && info.min_value == 0.0 && info.max_value == 1.0, "host values run 0 to 1");
            require(info.default_value >= 0.0 && info.default_value <= 1.0, "the default is a host value");
            require(std::memchr(info.name, 0, sizeof(info.name)) != nullptr, "the name is terminated");
        }
    }
    // Starts outside the valid range, so a call that answers true without writing a value fails
    // the check.
    double value = -1.0;
    const clap_id id = readId(in);
    if (session.params->get_value(session.plugin, id, &value))
        require(id < count && value >= 0.0 && value <= 1.0, "a value is a host value of a known parameter");
}

void textsOperation(Session& session, Reader& in)
{
    const clap_id id = readId(in);
    const double value = readDouble(in);
    char text[64];
    // No zero byte is present beforehand, so a terminator found later was written by the plug-in.
    std::memset(text, 'x', sizeof(text));
    // From 0 to 64. With a capacity of 0 not even a terminator fits, so the call must answer
    // false.
    const std::uint32_t capacity = in.byte() % (sizeof(text) + 1);
    if (session.params->value_to_text(session.plugin, id, value, text, capacity)) {
        require(capacity > 0 && std::memchr(text, 0, capacity) != nullptr, "a text is terminated in its buffer");
        double back = -1.0;
        if (session.params->text_to_value(session.plugin, id, text, &back))
            require(back >= 0.0 && back <= 1.0, "a text reads back to a host value");
    }
    char typed[24];
    const std::size_t length = in.byte() % sizeof(typed);
    // Half the characters come from a table of digits, signs and a few letters, so many texts come
    // close to a number; the rest are raw bytes, and a zero among them ends the text early.
    for (std::size_t i = 0; i < length; ++i)
        typed[i] = static_cast<char>(in.byte() % 2 ? in.byte() : "0123456789.-+eONF n"[in.byte() % 19]);
    typed[length] = '\0';
    double parsed = -1.0;
    if (session.params->text_to_value(session.plugin, id, typed, &parsed))
        require(parsed >= 0.0 && parsed <= 1.0, "a typed text reads to a host value");
}

// A snapshot of the parameters for comparison around a load. An id whose get_value fails counts as
// 0.
std::vector<double> values(const Session& session)
{
    std::vector<double> result;
    const std::uint32_t count = session.params->count(session.plugin);
    for (std::uint32_t i = 0; i < count; ++i) {
        double value = 0.0;
        session.params->get_value(session.plugin, i, &value);
        result.push_back(value);
    }
    return result;
}

void saveAndLoadOperation(Session& session, Reader& in)
{
    std::vector<std::uint8_t> bytes;
    // One time in four the stream fails after 0 to 29 calls. A save that needs fewer calls still
    // succeeds and goes on to the load.
    const int failAfter = in.byte() % 4 == 0 ? in.byte() % 30 : -1;
    ByteStream out{&bytes, 0, 1u + in.byte() % 40, failAfter};
    clap_ostream ostream{&out, streamWrite};
    const bool saved = session.state->save(session.plugin, &ostream);
    require(saved || failAfter >= 0, "a state is saved through any stream that works");
    if (!saved) return;
    const std::vector<double> before = values(session);
    // The chunk size is drawn anew, so reads need not split the bytes where the writes did.
    ByteStream back{&bytes, 0, 1u + in.byte() % 40, -1};
    clap_istream istream{&back, streamRead};
    require(session.state->load(session.plugin, &istream), "a saved state loads back");
    require(values(session) == before, "a state round trip keeps every value");
}

void loadBytesOperation(Session& session, Reader& in)
{
    std::vector<std::uint8_t> bytes;
    // Mostly a plausible state with its bytes changed here and there.
    if (in.byte() % 2 == 0) {
        ByteStream out{&bytes, 0, 4096, -1};
        clap_ostream ostream{&out, streamWrite};
        session.state->save(session.plugin, &ostream);
        const int changes = in.byte() % 4;
        // The emptiness test also keeps the modulo from dividing by zero.
        for (int i = 0; i < changes && !bytes.empty(); ++i) bytes[in.byte() % bytes.size()] = in.byte();
        // Cuts the state short or adds one zero byte: a 20-byte state ends up with 0 to 21 bytes.
        if (in.byte() % 4 == 0) bytes.resize(in.byte() % (bytes.size() + 2), 0);
    } else {
        const std::size_t length = in.byte() % 40;
        for (std::size_t i = 0; i < length; ++i) bytes.push_back(in.byte());
    }
    // Taken before the load, which must be all or nothing: if it fails, even partway through the
    // stream, every value must still match.
    const std::vector<double> before = values(session);
    const int failAfter = in.byte() % 4 == 0 ? in.byte() % 30 : -1;
    ByteStream stream{&bytes, 0, 1u + in.byte() % 40, failAfter};
    clap_istream istream{&stream, streamRead};
    if (!session.state->load(session.plugin, &istream))
        require(values(session) == before, "a refused state changes nothing");
}

void extensionsOperation(Session& session, Reader& in)
{
    static const char* const kIds[] = {
        CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_PARAMS, CLAP_EXT_STATE, "clap.gui", "clap.latency", "",
        "clap.params.draft"};
    // The answer is ignored, since the call only has to return. The 8 must match the length of
    // kIds.
    session.plugin->get_extension(session.plugin, kIds[in.byte() % 8]);
    const auto* ports = static_cast<const clap_plugin_audio_ports*>(
        session.plugin->get_extension(session.plugin, CLAP_EXT_AUDIO_PORTS));
    require(ports != nullptr, "audio ports are offered");
    for (bool isInput : {true, false}) {
        const std::uint32_t count = ports->count(session.plugin, isInput);
        // The last index is one past the end and must be refused.
        for (std::uint32_t index = 0; index <= count; ++index) {
            clap_audio_port_info info;
            require(ports->get(session.plugin, index, isInput, &info) == (index < count), "a port info per port");
        }
    }
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    require(clap_entry.init("/fuzz/Mossgarden.clap"), "the module initialises");
    Session session;
    session.factory = static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    require(session.factory != nullptr && session.factory->get_plugin_count(session.factory) == 1, "one plug-in");
    // Made before any operation is read, so even an empty input creates and destroys a plug-in.
    create(session);
    for (int step = 0; step < kMaxOperations && !in.empty(); ++step) {
        const int operation = in.byte() % kOperationCount;
        // Handled ahead of the null test below, as this operation alone can run without a plug-in.
        if (operation == kCreate) {
            create(session);
            continue;
        }
        if (session.plugin == nullptr) continue;
        switch (operation) {
        case kActivate:
            // Any rate is given, NaN and negative ones included, also to a plug-in that is already
            // active, and activation must still succeed.
            require(session.plugin->activate(session.plugin, readDouble(in), 1, kMaxFrames), "activate succeeds");
            session.active = true;
            session.plugin->start_processing(session.plugin);
            break;
        case kDeactivate:
            // Processing stops before deactivation, as CLAP requires, and the flag is cleared only
            // after both calls.
            if (session.active) session.plugin->stop_processing(session.plugin);
            if (session.active) session.plugin->deactivate(session.plugin);
            session.active = false;
            break;
        case kProcess: processOperation(session, in); break;
        case kFlush: flushOperation(session, in); break;
        case kParameterAnswers: parameterAnswersOperation(session, in); break;
        case kTexts: textsOperation(session, in); break;
        case kSaveAndLoad: saveAndLoadOperation(session, in); break;
        case kLoadBytes: loadBytesOperation(session, in); break;
        case kReset:
            // CLAP allows reset only on an active plug-in.
            if (session.active) session.plugin->reset(session.plugin);
            break;
        case kExtensions: extensionsOperation(session, in); break;
        default: break;
        }
    }
    session.destroy();
    clap_entry.deinit();
    return 0;
}
