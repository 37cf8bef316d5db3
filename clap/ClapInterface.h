// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The CLAP 1.x binary interface, as far as Mossgarden uses it: the records,
// function tables, ids and values that a host and a plug-in exchange. It is
// plain C data; each record is followed by compile-time checks of its size
// and field offsets on 64-bit targets (x86-64 Linux and Windows and AArch64
// Linux share one layout), so that a wrong layout fails the build instead of
// a host session.

#include <cstddef>
#include <cstdint>

// Every function pointer that crosses the boundary uses the C calling
// convention; it matters only where a platform has more than one.
#if defined(_WIN32) && !defined(_WIN64)
#define CLAP_CALL __cdecl
#else
#define CLAP_CALL
#endif

extern "C" {

using clap_id = std::uint32_t;

// All 32 bits set, so it can never serve as a real port or parameter id; `in_place_pair` takes it
// when a port has no partner.
inline constexpr clap_id CLAP_INVALID_ID = 0xFFFFFFFFu;
// Counts the terminating zero, so a name holds at most 255 bytes of text. Both sizes are part of
// the binary layout: a different value moves every field behind such an array.
inline constexpr std::size_t CLAP_NAME_SIZE = 256;
inline constexpr std::size_t CLAP_PATH_SIZE = 1024;

// Embedded by value at the head of the entry, the descriptor and the host record. Its 12 bytes
// leave 4 bytes of padding before the pointer that follows, which therefore sits at 16.
struct clap_version {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};

// The version this plug-in declares.
inline constexpr clap_version kClapVersion{1, 2, 0};

// The host and the plug-in each hold their own copy of these ids, so they must be compared by
// content (strcmp), never by address.
inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";
inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";
inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";
inline constexpr char CLAP_EXT_STATE[] = "clap.state";
inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";
inline constexpr char CLAP_PORT_MONO[] = "mono";

inline constexpr char CLAP_PLUGIN_FEATURE_AUDIO_EFFECT[] = "audio-effect";
inline constexpr char CLAP_PLUGIN_FEATURE_INSTRUMENT[] = "instrument";
inline constexpr char CLAP_PLUGIN_FEATURE_REVERB[] = "reverb";
inline constexpr char CLAP_PLUGIN_FEATURE_MONO[] = "mono";

// ---------------------------------------------------------------- entry, factory

struct clap_plugin_entry {
    ::clap_version clap_version;
    // Has to succeed before the host may ask for a factory; deinit ends that period.
    bool(CLAP_CALL* init)(const char* plugin_path);
    void(CLAP_CALL* deinit)();
    // Untyped because the id decides the type: for CLAP_PLUGIN_FACTORY_ID the caller casts the
    // result to clap_plugin_factory. An unknown id yields null.
    const void*(CLAP_CALL* get_factory)(const char* factory_id);
};

// The tables below refer to one another through pointers alone, so incomplete types are enough
// here and the definitions can follow in any order.
struct clap_host;
struct clap_plugin;
struct clap_plugin_descriptor;

// As in the other tables, each function receives the table itself as its first argument, C's
// counterpart of a this pointer.
struct clap_plugin_factory {
    std::uint32_t(CLAP_CALL* get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor*(CLAP_CALL* get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                                    std::uint32_t index);
    // Creates the object without making it ready: the host calls the plug-in's own init next, and
    // destroys the object if that fails.
    const clap_plugin*(CLAP_CALL* create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                                 const char* plugin_id);
};

// Holds pointers, not copies: the strings and the feature list must stay valid for as long as the
// host may read the descriptor.
struct clap_plugin_descriptor {
    ::clap_version clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // No count goes with this array; a null pointer ends it, and a reader would run past the end
    // without one.
    const char* const* features;
};

// ---------------------------------------------------------------- host, plug-in

struct clap_host {
    ::clap_version clap_version;
    // Belongs to the host, which finds its own object through it. The plug-in leaves it alone and
    // passes the clap_host pointer back in each call.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Mirrors the plug-in's function of the same name: with CLAP_EXT_PARAMS the result is read as
    // a clap_host_params. Null means that the host lacks the extension, so check before use.
    const void*(CLAP_CALL* get_extension)(const clap_host* host, const char* extension_id);
    void(CLAP_CALL* request_restart)(const clap_host* host);
    void(CLAP_CALL* request_process)(const clap_host* host);
    // Answered by a later call to the plug-in's on_main_thread; this is how work leaves the audio
    // thread.
    void(CLAP_CALL* request_callback)(const clap_host* host);
};

struct clap_process;

// The calls nest: init, activate, start_processing, any number of process calls, stop_processing,
// deactivate, destroy. Each stage relies on the one before it, so memory that depends on the
// sample rate belongs in activate and not in process.
struct clap_plugin {
    const clap_plugin_descriptor* desc;
    // Points to the plug-in's own object; the functions below get only the clap_plugin and reach
    // their state through this field.
    void* plugin_data;
    bool(CLAP_CALL* init)(const clap_plugin* plugin);
    void(CLAP_CALL* destroy)(const clap_plugin* plugin);
    // The rate and both frame limits hold until deactivate. Buffers sized for max_frames_count
    // here are large enough for every later block.
    bool(CLAP_CALL* activate)(const clap_plugin* plugin, double sample_rate, std::uint32_t min_frames_count,
                              std::uint32_t max_frames_count);
    void(CLAP_CALL* deactivate)(const clap_plugin* plugin);
    bool(CLAP_CALL* start_processing)(const clap_plugin* plugin);
    void(CLAP_CALL* stop_processing)(const clap_plugin* plugin);
    void(CLAP_CALL* reset)(const clap_plugin* plugin);
    // Returns one of the CLAP_PROCESS_ values; their enum has the same 32-bit signed type.
    std::int32_t(CLAP_CALL* process)(const clap_plugin* plugin, const clap_process* process);
    const void*(CLAP_CALL* get_extension)(const clap_plugin* plugin, const char* id);
    void(CLAP_CALL* on_main_thread)(const clap_plugin* plugin);
};

// ---------------------------------------------------------------- events

inline constexpr std::uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

// The underlying type matches clap_event_header::type. These numbers have their meaning only in
// the core event space.
enum : std::uint16_t {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// Stands first in every event record, so a reader can take any event as a header, check space_id
// and type, and only then cast to the full record.
struct clap_event_header {
    // Bytes of the whole event, header included: 40 for a clap_event_note, 56 for a
    // clap_event_param_value.
    std::uint32_t size;
    // Frame offset from the start of the block: in a block of 256 frames, 0 is the first sample
    // and 255 the last.
    std::uint32_t time;
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};

// An id, port, channel or key of -1 is a wildcard that matches all notes in that respect, which is
// why these fields are signed.
struct clap_event_note {
    clap_event_header header;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double velocity;
};

struct clap_event_param_value {
    clap_event_header header;
    clap_id param_id;
    // Hands back the pointer that the plug-in gave in clap_param_info, to spare it a lookup by id.
    // It may be null, and then param_id must do.
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

struct clap_event_midi {
    clap_event_header header;
    std::uint16_t port_index;
    std::uint8_t data[3];
};

// The list is reached only through its two functions, so its owner may store events of differing
// sizes as it likes. Valid indices run from 0 to size - 1.
struct clap_input_events {
    void* ctx;
    std::uint32_t(CLAP_CALL* size)(const clap_input_events* list);
    const clap_event_header*(CLAP_CALL* get)(const clap_input_events* list, std::uint32_t index);
};

struct clap_output_events {
    void* ctx;
    // The list copies the event, so a record on the caller's stack will do. False means that it
    // was not taken.
    bool(CLAP_CALL* try_push)(const clap_output_events* list, const clap_event_header* event);
};

// ---------------------------------------------------------------- process

enum : std::int32_t {
    // Failure is 0 here, so a process function that returns 0 for "all went well" reports an
    // error.
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

// Normally just one of data32 and data64 is set, an array of channel_count channel pointers. Bit n
// of constant_mask says that channel n holds one value throughout: for a mono buffer, 1 means
// constant and 0 says nothing.
struct clap_audio_buffer {
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    std::uint64_t constant_mask;
};

struct clap_event_transport;

struct clap_process {
    std::int64_t steady_time;
    std::uint32_t frames_count;
    const clap_event_transport* transport;
    // The const covers the records and not the samples they point to. The output records are
    // writable because the plug-in sets their constant_mask.
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

// ---------------------------------------------------------------- audio and note ports

enum : std::uint32_t {
    // Single bits to be combined: a main port that also takes doubles has 1 | 2 = 3.
    CLAP_AUDIO_PORT_IS_MAIN = 1,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 2,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 4,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 8,
};

struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type;
    clap_id in_place_pair;
};

// is_input selects one of two separate lists, and index counts within that list, so input 0 and
// output 0 are different ports.
struct clap_plugin_audio_ports {
    std::uint32_t(CLAP_CALL* count)(const clap_plugin* plugin, bool is_input);
    bool(CLAP_CALL* get)(const clap_plugin* plugin, std::uint32_t index, bool is_input, clap_audio_port_info* info);
};

enum : std::uint32_t {
    CLAP_NOTE_DIALECT_CLAP = 1,
    CLAP_NOTE_DIALECT_MIDI = 2,
    CLAP_NOTE_DIALECT_MIDI_MPE = 4,
    CLAP_NOTE_DIALECT_MIDI2 = 8,
};

struct clap_note_port_info {
    clap_id id;
    // A set of dialect bits, whereas preferred_dialect holds exactly one of them.
    std::uint32_t supported_dialects;
    std::uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
};

struct clap_plugin_note_ports {
    std::uint32_t(CLAP_CALL* count)(const clap_plugin* plugin, bool is_input);
    bool(CLAP_CALL* get)(const clap_plugin* plugin, std::uint32_t index, bool is_input, clap_note_port_info* info);
};

// ---------------------------------------------------------------- params

enum : std::uint32_t {
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    // The numbering jumps from bit 5 to bit 15. The values are fixed by the interface, so a flag
    // must not be renumbered to close the gap.
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    CLAP_PARAM_IS_ENUM = 1u << 16,
};

struct clap_param_info {
    clap_id id;
    std::uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params {
    std::uint32_t(CLAP_CALL* count)(const clap_plugin* plugin);
    // Takes a position from 0 to count - 1; the functions after it take the id found in the
    // record. The two need not be equal.
    bool(CLAP_CALL* get_info)(const clap_plugin* plugin, std::uint32_t param_index, clap_param_info* info);
    bool(CLAP_CALL* get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);
    // The capacity includes the terminating zero, so longer text has to be cut to fit.
    bool(CLAP_CALL* value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                                   std::uint32_t out_buffer_capacity);
    bool(CLAP_CALL* text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* param_value_text,
                                   double* out_value);
    // Carries parameter events when no block is being processed. It must not run at the same time
    // as process, so both can share the same event handling.
    void(CLAP_CALL* flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

// The host's half of the params extension (same id).
enum : std::uint32_t {
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

struct clap_host_params {
    void(CLAP_CALL* rescan)(const clap_host* host, std::uint32_t flags);
    void(CLAP_CALL* clear)(const clap_host* host, clap_id param_id, std::uint32_t flags);
    void(CLAP_CALL* request_flush)(const clap_host* host);
};

// ---------------------------------------------------------------- tail

// A tail of this many samples or more is infinite.
inline constexpr std::uint32_t CLAP_INFINITE_TAIL = 0x7FFFFFFFu;

struct clap_plugin_tail {
    std::uint32_t(CLAP_CALL* get)(const clap_plugin* plugin);
};

// ---------------------------------------------------------------- state

struct clap_istream {
    void* ctx;
    // Returns the bytes read, 0 at the end and a negative value on error. It may deliver less than
    // asked, so a reader loops until it has everything; write behaves alike.
    std::int64_t(CLAP_CALL* read)(const clap_istream* stream, void* buffer, std::uint64_t size);
};

struct clap_ostream {
    void* ctx;
    std::int64_t(CLAP_CALL* write)(const clap_ostream* stream, const void* buffer, std::uint64_t size);
};

struct clap_plugin_state {
    bool(CLAP_CALL* save)(const clap_plugin* plugin, const clap_ostream* stream);
    bool(CLAP_CALL* load)(const clap_plugin* plugin, const clap_istream* stream);
};

}  // extern "C"

// ---------------------------------------------------------------- layout checks

#define CLAP_LAYOUT(record, size, alignment) \
    static_assert(sizeof(record) == (size) && alignof(record) == (alignment), #record " layout")
// Size alone would not notice two swapped pointers; the offsets do. The adjacent literals join
// into a message such as "clap_host.name".
#define CLAP_OFFSET(record, field, offset) static_assert(offsetof(record, field) == (offset), #record "." #field)

// bool crosses the boundary as argument and result, so its size is part of the interface too.
static_assert(sizeof(bool) == 1 && sizeof(double) == 8);
static_assert(sizeof(void*) == 8, "the layouts below are checked for 64-bit targets");

CLAP_LAYOUT(clap_version, 12, 4);
CLAP_LAYOUT(clap_plugin_entry, 40, 8);
// The first field is not listed, here or below: it sits at offset 0 in any standard-layout record.
CLAP_OFFSET(clap_plugin_entry, init, 16);
CLAP_OFFSET(clap_plugin_entry, deinit, 24);
CLAP_OFFSET(clap_plugin_entry, get_factory, 32);

CLAP_LAYOUT(clap_plugin_factory, 24, 8);
CLAP_OFFSET(clap_plugin_factory, get_plugin_descriptor, 8);
CLAP_OFFSET(clap_plugin_factory, create_plugin, 16);

CLAP_LAYOUT(clap_plugin_descriptor, 88, 8);
CLAP_OFFSET(clap_plugin_descriptor, id, 16);
CLAP_OFFSET(clap_plugin_descriptor, name, 24);
CLAP_OFFSET(clap_plugin_descriptor, vendor, 32);
CLAP_OFFSET(clap_plugin_descriptor, url, 40);
CLAP_OFFSET(clap_plugin_descriptor, manual_url, 48);
CLAP_OFFSET(clap_plugin_descriptor, support_url, 56);
CLAP_OFFSET(clap_plugin_descriptor, version, 64);
CLAP_OFFSET(clap_plugin_descriptor, description, 72);
CLAP_OFFSET(clap_plugin_descriptor, features, 80);

CLAP_LAYOUT(clap_host, 88, 8);
CLAP_OFFSET(clap_host, host_data, 16);
CLAP_OFFSET(clap_host, name, 24);
CLAP_OFFSET(clap_host, vendor, 32);
CLAP_OFFSET(clap_host, url, 40);
CLAP_OFFSET(clap_host, version, 48);
CLAP_OFFSET(clap_host, get_extension, 56);
CLAP_OFFSET(clap_host, request_restart, 64);
CLAP_OFFSET(clap_host, request_process, 72);
CLAP_OFFSET(clap_host, request_callback, 80);

CLAP_LAYOUT(clap_plugin, 96, 8);
CLAP_OFFSET(clap_plugin, plugin_data, 8);
CLAP_OFFSET(clap_plugin, init, 16);
CLAP_OFFSET(clap_plugin, destroy, 24);
CLAP_OFFSET(clap_plugin, activate, 32);
CLAP_OFFSET(clap_plugin, deactivate, 40);
CLAP_OFFSET(clap_plugin, start_processing, 48);
CLAP_OFFSET(clap_plugin, stop_processing, 56);
CLAP_OFFSET(clap_plugin, reset, 64);
CLAP_OFFSET(clap_plugin, process, 72);
CLAP_OFFSET(clap_plugin, get_extension, 80);
CLAP_OFFSET(clap_plugin, on_main_thread, 88);

CLAP_LAYOUT(clap_event_header, 16, 4);
CLAP_OFFSET(clap_event_header, time, 4);
CLAP_OFFSET(clap_event_header, space_id, 8);
CLAP_OFFSET(clap_event_header, type, 10);
CLAP_OFFSET(clap_event_header, flags, 12);

CLAP_LAYOUT(clap_event_note, 40, 8);
CLAP_OFFSET(clap_event_note, note_id, 16);
CLAP_OFFSET(clap_event_note, port_index, 20);
CLAP_OFFSET(clap_event_note, channel, 22);
CLAP_OFFSET(clap_event_note, key, 24);
CLAP_OFFSET(clap_event_note, velocity, 32);

// Padding appears twice: param_id ends at 20 and cookie needs 24, key ends at 42 and value needs
// 48.
CLAP_LAYOUT(clap_event_param_value, 56, 8);
CLAP_OFFSET(clap_event_param_value, param_id, 16);
CLAP_OFFSET(clap_event_param_value, cookie, 24);
CLAP_OFFSET(clap_event_param_value, note_id, 32);
CLAP_OFFSET(clap_event_param_value, port_index, 36);
CLAP_OFFSET(clap_event_param_value, channel, 38);
CLAP_OFFSET(clap_event_param_value, key, 40);
CLAP_OFFSET(clap_event_param_value, value, 48);

// The data ends at 16 + 2 + 3 = 21 and is rounded up to 24, since the header's 32-bit fields
// demand an alignment of 4.
CLAP_LAYOUT(clap_event_midi, 24, 4);
CLAP_OFFSET(clap_event_midi, port_index, 16);
CLAP_OFFSET(clap_event_midi, data, 18);

CLAP_LAYOUT(clap_input_events, 24, 8);
CLAP_OFFSET(clap_input_events, size, 8);
CLAP_OFFSET(clap_input_events, get, 16);
CLAP_LAYOUT(clap_output_events, 16, 8);
CLAP_OFFSET(clap_output_events, try_push, 8);

CLAP_LAYOUT(clap_audio_buffer, 32, 8);
CLAP_OFFSET(clap_audio_buffer, data64, 8);
CLAP_OFFSET(clap_audio_buffer, channel_count, 16);
CLAP_OFFSET(clap_audio_buffer, latency, 20);
CLAP_OFFSET(clap_audio_buffer, constant_mask, 24);

CLAP_LAYOUT(clap_process, 64, 8);
CLAP_OFFSET(clap_process, frames_count, 8);
CLAP_OFFSET(clap_process, transport, 16);
CLAP_OFFSET(clap_process, audio_inputs, 24);
CLAP_OFFSET(clap_process, audio_outputs, 32);
CLAP_OFFSET(clap_process, audio_inputs_count, 40);
CLAP_OFFSET(clap_process, audio_outputs_count, 44);
CLAP_OFFSET(clap_process, in_events, 48);
CLAP_OFFSET(clap_process, out_events, 56);

// 4 + 256 puts flags at 260; channel_count ends at 268, so the pointer moves to 272. The last id
// ends at 284, and the alignment of 8 gives 288.
CLAP_LAYOUT(clap_audio_port_info, 288, 8);
CLAP_OFFSET(clap_audio_port_info, name, 4);
CLAP_OFFSET(clap_audio_port_info, flags, 260);
CLAP_OFFSET(clap_audio_port_info, channel_count, 264);
CLAP_OFFSET(clap_audio_port_info, port_type, 272);
CLAP_OFFSET(clap_audio_port_info, in_place_pair, 280);
CLAP_LAYOUT(clap_plugin_audio_ports, 16, 8);
CLAP_OFFSET(clap_plugin_audio_ports, get, 8);

// Without a pointer the alignment stays 4, so 12 + 256 = 268 needs no padding.
CLAP_LAYOUT(clap_note_port_info, 268, 4);
CLAP_OFFSET(clap_note_port_info, supported_dialects, 4);
CLAP_OFFSET(clap_note_port_info, preferred_dialect, 8);
CLAP_OFFSET(clap_note_port_info, name, 12);
CLAP_LAYOUT(clap_plugin_note_ports, 16, 8);
CLAP_OFFSET(clap_plugin_note_ports, get, 8);

// The two arrays give 16 + 256 = 272 for module and 272 + 1024 = 1296 for min_value; three doubles
// end at 1320.
CLAP_LAYOUT(clap_param_info, 1320, 8);
CLAP_OFFSET(clap_param_info, flags, 4);
CLAP_OFFSET(clap_param_info, cookie, 8);
CLAP_OFFSET(clap_param_info, name, 16);
CLAP_OFFSET(clap_param_info, module, 272);
CLAP_OFFSET(clap_param_info, min_value, 1296);
CLAP_OFFSET(clap_param_info, max_value, 1304);
CLAP_OFFSET(clap_param_info, default_value, 1312);
CLAP_LAYOUT(clap_plugin_params, 48, 8);
CLAP_OFFSET(clap_plugin_params, get_info, 8);
CLAP_OFFSET(clap_plugin_params, get_value, 16);
CLAP_OFFSET(clap_plugin_params, value_to_text, 24);
CLAP_OFFSET(clap_plugin_params, text_to_value, 32);
CLAP_OFFSET(clap_plugin_params, flush, 40);

CLAP_LAYOUT(clap_host_params, 24, 8);
CLAP_OFFSET(clap_host_params, clear, 8);
CLAP_OFFSET(clap_host_params, request_flush, 16);

CLAP_LAYOUT(clap_plugin_tail, 8, 8);

CLAP_LAYOUT(clap_istream, 16, 8);
CLAP_OFFSET(clap_istream, read, 8);
CLAP_LAYOUT(clap_ostream, 16, 8);
CLAP_OFFSET(clap_ostream, write, 8);
CLAP_LAYOUT(clap_plugin_state, 16, 8);
CLAP_OFFSET(clap_plugin_state, load, 8);

#undef CLAP_LAYOUT
#undef CLAP_OFFSET
