// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The LV2 edition: the descriptor and the translation from LV2's ports, atom
// events and calls to the format-neutral instance (core/PluginInstance.h).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include "EventBuffer.h"
#include "PluginInstance.h"
#include "PortLayout.h"

#ifndef MOSSGARDEN_LV2_URI
#error "MOSSGARDEN_LV2_URI names the plug-in; the build defines it"
#endif

namespace {

class Lv2Plugin {
public:
    // [instantiation thread] Null when the host lacks a required feature or
    // the instance cannot be built.
    static Lv2Plugin* create(double rate, const LV2_Feature* const* features);

    // [audio thread, or any while not running] An unknown port is ignored.
    void connect(std::uint32_t port, void* data);
    // [instantiation thread] Silence and fresh state, the parameters kept.
    void activate() { fInstance.prepare(fRate); }
    // [audio thread] Reads each control port once, then renders the block.
    void run(std::uint32_t frames);

private:
    Lv2Plugin(double rate, LV2_URID midiEvent);
    void collectControls();
    void collectMidi();
    float controlValue(int index, float portValue) const;

    PluginInstance fInstance;
    PortLayout fLayout;
    double fRate;
    LV2_URID fMidiEvent;
    std::vector<float*> fInputs;
    std::vector<float*> fOutputs;
    std::vector<const float*> fControlPorts;
    // What each control port held at the last run; not a number until then,
    // so the first run applies every port.
    std::vector<float> fAppliedControls;
    const LV2_Atom_Sequence* fMidiPort;
    EventBuffer fEvents;
};

Lv2Plugin::Lv2Plugin(double rate, LV2_URID midiEvent)
    : fInstance(),
      fLayout{fInstance.inputCount(), fInstance.outputCount(), fInstance.parameters().count(),
              fInstance.isInstrument()},
      fRate(rate),
      fMidiEvent(midiEvent),
      fInputs(fLayout.fAudioInputs, nullptr),
      fOutputs(fLayout.fAudioOutputs, nullptr),
      fControlPorts(fLayout.fControls, nullptr),
      fAppliedControls(fLayout.fControls, std::numeric_limits<float>::quiet_NaN()),
      fMidiPort(nullptr),
      fEvents(fInstance.parameters().count())
{
    fInstance.prepare(rate);
}

Lv2Plugin* Lv2Plugin::create(double rate, const LV2_Feature* const* features)
{
    const LV2_URID_Map* map = nullptr;
    for (const LV2_Feature* const* feature = features; feature != nullptr && *feature != nullptr; ++feature) {
        if ((*feature)->URI != nullptr && std::strcmp((*feature)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*>((*feature)->data);
    }
    try {
        auto plugin = std::unique_ptr<Lv2Plugin>(new Lv2Plugin(rate, 0));
        if (plugin->fLayout.fHasMidiInput) {
            if (map == nullptr || map->map == nullptr) return nullptr;
            plugin->fMidiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
        }
        return plugin.release();
    } catch (...) {
        return nullptr;
    }
}

void Lv2Plugin::connect(std::uint32_t port, void* data)
{
    if (port < fLayout.firstAudioOutput())
        fInputs[port] = static_cast<float*>(data);
    else if (port < fLayout.firstControl())
        fOutputs[port - fLayout.firstAudioOutput()] = static_cast<float*>(data);
    else if (port < fLayout.midiInput())
        fControlPorts[port - fLayout.firstControl()] = static_cast<const float*>(data);
    else if (port < fLayout.count())
        fMidiPort = static_cast<const LV2_Atom_Sequence*>(data);
}

// LV2 reads a toggled port above 0 as on and 0 or below as off; the other
// controls take the port's value as it is.
float Lv2Plugin::controlValue(int index, float portValue) const
{
    if (!fInstance.parameters().info(index).fIsToggle) return portValue;
    return portValue > 0.0f ? 1.0f : 0.0f;
}

// A port's new value is a change at the block's first frame.
void Lv2Plugin::collectControls()
{
    for (int i = 0; i < fLayout.fControls; ++i) {
        if (fControlPorts[i] == nullptr) continue;
        const float value = *fControlPorts[i];
        // Only changes are applied: an instrument's voices own their note
        // controls between the host's writes.
        if (value == fAppliedControls[i] || !std::isfinite(value)) continue;
        fEvents.add({TimedEvent::Kind::kParameterValue, 0, i, controlValue(i, value)});
        fAppliedControls[i] = value;
    }
}

void Lv2Plugin::collectMidi()
{
    if (!fLayout.fHasMidiInput || fMidiPort == nullptr) return;
    // The host's sequence says how long it is; nothing past its body is read.
    LV2_ATOM_SEQUENCE_FOREACH(fMidiPort, event)
    {
        if (event->body.type != fMidiEvent) continue;
        const auto frame = std::clamp<std::int64_t>(event->time.frames, 0, std::numeric_limits<int>::max());
        const auto* bytes = static_cast<const unsigned char*>(LV2_ATOM_BODY_CONST(&event->body));
        TimedEvent translated;
        if (eventFromMidi(bytes, event->body.size, static_cast<int>(frame), translated)) fEvents.add(translated);
    }
}

void Lv2Plugin::run(std::uint32_t frames)
{
    fEvents.clear();
    collectControls();
    collectMidi();
    const int count = static_cast<int>(std::min<std::uint32_t>(frames, std::numeric_limits<int>::max()));
    fInstance.process(fInputs.data(), fOutputs.data(), count, fEvents);
}

// ---------------------------------------------------------------- descriptor

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    return Lv2Plugin::create(rate, features);
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    if (handle != nullptr) static_cast<Lv2Plugin*>(handle)->connect(port, data);
}

void activate(LV2_Handle handle)
{
    if (handle != nullptr) static_cast<Lv2Plugin*>(handle)->activate();
}

void run(LV2_Handle handle, uint32_t frames)
{
    if (handle != nullptr) static_cast<Lv2Plugin*>(handle)->run(frames);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete static_cast<Lv2Plugin*>(handle); }

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {
    MOSSGARDEN_LV2_URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &kDescriptor : nullptr; }
