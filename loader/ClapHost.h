// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ClapInterface.h"
#include "SharedLibrary.h"

// The host side of the CLAP interface, for the tests, the benchmarks and the
// fuzz targets: it loads a .clap module, reaches the plug-in only through
// clap_entry and the records it hands out, as a real host does, and offers
// the calls a host makes in host terms. A step that fails leaves its reason
// in error().
namespace loader {

class ClapModule {
public:
    // Loads the module and calls its init; leaves entry() null, and says why
    // in error(), when that does not work.
    explicit ClapModule(const std::string& path);
    ~ClapModule();

    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    const clap_plugin_entry* entry() const { return fEntry; }
    const clap_plugin_factory* factory() const;
    const clap_host* host() const { return &fHost; }
    const std::string& error() const { return fError; }

    // Whether the host offers its half of clap.params (it does unless told
    // otherwise); plug-ins made afterwards see the change.
    void offerHostParams(bool offered) { fOffersParams = offered; }
    // What plug-ins asked of the host: how many extension queries, and each
    // clap_host_params.rescan with its flags and calling thread.
    struct Rescan {
        std::uint32_t fFlags;
        std::thread::id fThread;
    };
    int extensionQueries() const { return fExtensionQueries; }
    const std::vector<Rescan>& rescans() const { return fRescans; }
    void forgetRescans() { fRescans.clear(); }

private:
    static const void* CLAP_CALL hostExtension(const clap_host* host, const char* id);
    static void CLAP_CALL hostRescan(const clap_host* host, std::uint32_t flags);

    SharedLibrary fLibrary;
    const clap_plugin_entry* fEntry = nullptr;
    clap_host fHost;
    clap_host_params fHostParams;
    bool fOffersParams = true;
    int fExtensionQueries = 0;
    std::vector<Rescan> fRescans;
    std::string fError;
};

// A host's list of input events for one block, each event stored whole.
class ClapEventList {
public:
    ClapEventList();
    // The list's record points at its own object, so a copy would hand out
    // the original's events (or dangle).
    ClapEventList(const ClapEventList&) = delete;
    ClapEventList& operator=(const ClapEventList&) = delete;
    void addParameter(std::uint32_t time, clap_id id, double value);
    void addNote(std::uint16_t type, std::uint32_t time, std::int16_t key, double velocity);
    void addMidi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // Any record, bytes as given (for events of other types and spaces).
    void addRaw(const void* event, std::size_t size);
    const clap_input_events* list() const { return &fList; }
    bool empty() const { return fOffsets.empty(); }
    void clear()
    {
        fStorage.clear();
        fOffsets.clear();
    }

private:
    static std::uint32_t CLAP_CALL size(const clap_input_events* list);
    static const clap_event_header* CLAP_CALL get(const clap_input_events* list, std::uint32_t index);

    // 8-byte words, so that every stored event is aligned as its record.
    std::vector<std::uint64_t> fStorage;
    std::vector<std::size_t> fOffsets;
    clap_input_events fList;
};

// One plug-in instance made by a module's factory, with its extensions;
// plugin() is null, and error() says why, when none could be made.
class ClapInstance {
public:
    explicit ClapInstance(const ClapModule& module);
    ~ClapInstance();

    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    const clap_plugin* plugin() const { return fPlugin; }
    const clap_plugin_params* params() const { return fParams; }
    const clap_plugin_state* state() const { return fState; }
    const clap_plugin_audio_ports* audioPorts() const { return fAudioPorts; }
    const std::string& error() const { return fError; }

    bool activate(double rate, std::uint32_t maxFrames = 4096);
    void deactivate();

    // One process call on channel 0 of one input and one output port (either
    // may be null). Like a careful host it clears flush-to-zero and
    // denormals-are-zero first, so that only the plug-in can set them, or
    // puts the thread in the mode setHostMode gave.
    void setHostMode(std::uint64_t mode) { fHostMode = mode; }
    std::int32_t process(const float* input, float* output, std::uint32_t frames, const ClapEventList* events);
    // The same with every channel of the output port (for instruments).
    std::int32_t processOutputs(std::vector<float*>& outputs, std::uint32_t frames, const ClapEventList* events);

    // The plug-in's answers; false when it refuses.
    bool value(clap_id id, double& value) const;
    bool text(clap_id id, double value, std::string& text) const;
    void flush(const ClapEventList& events);

    // Save and load through streams that move at most chunk bytes per call.
    bool save(std::vector<std::uint8_t>& state, std::size_t chunk);
    bool load(const std::vector<std::uint8_t>& state, std::size_t chunk);

private:
    void enterHostMode() const;

    const clap_plugin* fPlugin = nullptr;
    const clap_plugin_params* fParams = nullptr;
    std::optional<std::uint64_t> fHostMode;
    const clap_plugin_state* fState = nullptr;
    const clap_plugin_audio_ports* fAudioPorts = nullptr;
    bool fActive = false;
    std::string fError;
};

}  // namespace loader
