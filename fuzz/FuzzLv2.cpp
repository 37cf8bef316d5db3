// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// A fuzzing host for the LV2 entry. The plug-in is linked into this
// executable and reached only as an LV2 host reaches it: lv2_descriptor,
// then the descriptor's instantiate, connect_port, activate, run, deactivate
// and cleanup. Each input is one session.
//
// The host misbehaves the ways LV2 hosts do: odd rates, ports left
// unconnected or connected late, unknown port indices, non-finite control
// values, zero-length runs, one buffer for input and output, and MIDI
// sequences with events out of order, past the block, truncated or of other
// types. It never lies about a size: audio buffers hold the run's frames and
// a sequence's size covers its events.
//
// Input format, read front to back (a read past the end gives 0):
//   bytes 0-7   the sample rate's bits, as a double
//   then up to kMaxOperations operations: a selector byte (modulo
//   kOperationCount) followed by the operands that operation reads.
//
// Besides the sanitizers' checks: an output connected while an input is not
// must hold silence after a run. Each port gets storage of its own kind or
// none, as from a real host; an index the plug-in lacks gets any storage.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>
#include <sanitizer/common_interface_defs.h>

#include "FuzzInput.h"
#include "PluginInstance.h"
#include "PortLayout.h"

namespace {

constexpr int kMaxOperations = 128;
constexpr std::uint32_t kMaxFrames = 4096;
constexpr long kFrameBudget = 1L << 14;
constexpr int kMaxPorts = 16;
constexpr std::size_t kSequenceCapacity = 2048;

float readFloat(Reader& in)
{
    switch (in.byte() % 12) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return std::numeric_limits<float>::infinity();
    case 2: return -std::numeric_limits<float>::infinity();
    case 3: return std::numeric_limits<float>::max();
    case 4: return std::numeric_limits<float>::denorm_min();
    case 5: return 0.0f;
    case 6: return 1.0f;
    case 7: return static_cast<float>(in.byte()) / 255.0f;
    case 8: {
        const std::uint32_t bits = in.u32();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    case 9: return -1.0f - static_cast<float>(in.byte());
    case 10: return 20000.0f;
    default: return 0.5f;
    }
}

struct UridMap {
    std::vector<std::string> fUris;
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<UridMap*>(handle)->fUris;
        for (std::size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }
};

// The port kinds, from the layout the plug-in itself uses.
const PortLayout& layout()
{
    static const PortLayout kLayout = [] {
        PluginInstance instance;
        return PortLayout{instance.inputCount(), instance.outputCount(), instance.parameters().count(),
                          instance.isInstrument()};
    }();
    return kLayout;
}

struct Session {
    const LV2_Descriptor* fDescriptor = nullptr;
    LV2_Handle fHandle = nullptr;
    std::vector<float> fAudio[kMaxPorts];
    float fControls[kMaxPorts] = {};
    float fJunk = 0.0f;
    // Audio ports: null, their own buffer, or (outputs) the first input's.
    float* fAudioPort[kMaxPorts] = {};
    alignas(8) unsigned char fSequence[kSequenceCapacity] = {};
    long fFramesLeft = kFrameBudget;
};

void connect(Session& session, Reader& in)
{
    const PortLayout& ports = layout();
    const std::uint32_t port = in.byte() % 4 == 0 ? in.u32() : in.byte() % kMaxPorts;
    const bool connecting = in.byte() % 4 != 0;
    void* data = nullptr;
    if (port < ports.firstControl() && port < kMaxPorts) {
        const bool inPlace = port >= ports.firstAudioOutput() && ports.fAudioInputs > 0 && in.byte() % 3 == 0;
        float* buffer = nullptr;
        if (connecting && inPlace) {
            session.fAudio[0].resize(kMaxFrames, 0.0f);
            buffer = session.fAudio[0].data();
        } else if (connecting) {
            session.fAudio[port].assign(kMaxFrames, 0.0f);
            buffer = session.fAudio[port].data();
        }
        session.fAudioPort[port] = buffer;
        data = buffer;
    } else if (port < ports.midiInput()) {
        if (connecting) data = &session.fControls[(port - ports.firstControl()) % kMaxPorts];
    } else if (port < ports.count()) {
        if (connecting) data = session.fSequence;
    } else if (connecting) {
        // An index the plug-in does not have, given some storage.
        data = &session.fJunk;
    }
    session.fDescriptor->connect_port(session.fHandle, port, data);
}

void writeSequence(Session& session, Reader& in, LV2_URID sequenceType, LV2_URID midiType)
{
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(session.fSequence);
    sequence->atom.type = sequenceType;
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    const int count = in.byte() % 24;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t size = in.byte() % 5;
        const std::size_t needed = lv2_atom_pad_size(sizeof(LV2_Atom_Event) + size);
        if (sizeof(LV2_Atom) + sequence->atom.size + needed > kSequenceCapacity) break;
        auto* event =
            reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<unsigned char*>(&sequence->body) + sequence->atom.size);
        const int timing = in.byte() % 4;
        event->time.frames =
            timing == 0 ? static_cast<std::int64_t>(in.u64()) : static_cast<std::int64_t>(in.u16() % 600);
        event->body.type = in.byte() % 8 == 0 ? in.byte() : midiType;
        event->body.size = size;
        auto* bytes = static_cast<unsigned char*>(LV2_ATOM_BODY(&event->body));
        static const unsigned char kStatus[] = {0x90, 0x80, 0xE0, 0xB0, 0xC0, 0xF0};
        for (std::uint32_t b = 0; b < size; ++b)
            bytes[b] = b == 0 ? kStatus[in.byte() % 6] | (in.byte() & 15) : in.byte();
        if (size > 1 && in.byte() % 3 == 0) bytes[1] = in.byte() % 2 == 0 ? 123 : 126;
        sequence->atom.size += static_cast<std::uint32_t>(needed);
    }
}

void run(Session& session, Reader& in)
{
    const PortLayout& ports = layout();
    std::uint32_t frames = in.byte() % 8 == 0 ? in.u32() : in.u16() % (kMaxFrames + 1);
    // A run longer than the buffers would be a host lying about a size; one
    // beyond the budget is left out.
    if (frames > kMaxFrames) frames = in.byte() % 2 == 0 ? 0 : kMaxFrames;
    if (static_cast<long>(frames) > session.fFramesLeft) return;
    session.fFramesLeft -= frames;
    bool inputMissing = false;
    for (int port = 0; port < ports.fAudioInputs; ++port) {
        float* buffer = session.fAudioPort[port];
        if (buffer == nullptr) inputMissing = true;
        for (std::uint32_t i = 0; buffer != nullptr && i < frames; ++i) buffer[i] = readFloat(in);
    }
    session.fDescriptor->run(session.fHandle, frames);
    if (!inputMissing) return;
    for (int port = ports.fAudioInputs; port < static_cast<int>(ports.firstControl()); ++port) {
        const float* buffer = session.fAudioPort[port];
        for (std::uint32_t i = 0; buffer != nullptr && i < frames; ++i) {
            if (buffer[i] != 0.0f) broken("an output holds silence while an input is unconnected");
        }
    }
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    const std::uint64_t rateBits = in.u64();
    double rate;
    std::memcpy(&rate, &rateBits, sizeof(rate));

    if (lv2_descriptor(1 + in.byte()) != nullptr) broken("one descriptor only");
    Session session;
    session.fDescriptor = lv2_descriptor(0);
    if (session.fDescriptor == nullptr) broken("descriptor 0 exists");

    UridMap urids;
    LV2_URID_Map map{&urids, UridMap::map};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* withMap[] = {&mapFeature, nullptr};
    const LV2_Feature* none[] = {nullptr};
    const int featureChoice = in.byte() % 4;
    const LV2_Feature* const* features = featureChoice == 0 ? nullptr : featureChoice == 1 ? none : withMap;
    session.fHandle = session.fDescriptor->instantiate(session.fDescriptor, rate, "/nonexistent/", features);
    if (session.fHandle == nullptr) return 0;
    const LV2_URID sequenceType = UridMap::map(&urids, LV2_ATOM__Sequence);
    const LV2_URID midiType = UridMap::map(&urids, LV2_MIDI__MidiEvent);
    writeSequence(session, in, sequenceType, midiType);

    for (int step = 0; step < kMaxOperations && !in.empty(); ++step) {
        switch (in.byte() % 6) {
        case 0: connect(session, in); break;
        case 1: session.fControls[in.byte() % kMaxPorts] = readFloat(in); break;
        case 2: run(session, in); break;
        case 3: writeSequence(session, in, sequenceType, midiType); break;
        case 4: session.fDescriptor->activate(session.fHandle); break;
        default: session.fDescriptor->deactivate(session.fHandle); break;
        }
    }
    if (session.fDescriptor->extension_data("http://lv2plug.in/ns/ext/state#interface") != nullptr) {
        // No extension is offered; any answer but null would need checking.
        broken("no extension data");
    }
    session.fDescriptor->cleanup(session.fHandle);
    return 0;
}
