// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// A minimal VST3 host for tests: it loads a bundle's module, asks its factory
// for the class, and drives the one object through its component, audio
// processor and edit controller interfaces as a host does.

#include <cstdint>
#include <string>
#include <vector>

#include "SharedLibrary.h"
#include "Vst3HostObjects.h"
#include "Vst3Interface.h"

namespace vst3host {

// The path of a bundle's Linux module under the build's library folder.
std::string bundleModulePath(const char* bundleName);

// A loaded module: its entry (ModuleEntry, InitDll on Windows) on load, its
// exit (ModuleExit, ExitDll) before unloading.
class Module {
public:
    explicit Module(const std::string& path);
    ~Module();

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    vst3::IPluginFactory* factory() const { return fFactory; }

private:
    loader::SharedLibrary fLibrary;
    vst3::IPluginFactory* fFactory = nullptr;
};

// One plug-in object created by a factory, with its interfaces.
class Instance {
public:
    Instance(vst3::IPluginFactory* factory, const vst3::Uid& classId);
    ~Instance();

    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    vst3::IComponent* component() const { return fComponent; }
    vst3::IAudioProcessor* processor() const { return fProcessor; }
    vst3::IEditController* controller() const { return fController; }
    vst3::IMidiMapping* midiMapping() const { return fMidiMapping; }

    // What a host does before audio runs: initialize, set-up at the rate,
    // buses, arrangement, setActive(1), setProcessing(1). Returns false when a
    // step is refused.
    bool start(double sampleRate, int maxBlock);
    // setProcessing(0), setActive(0).
    void stop();

    // One block through process(): one input bus with inputCount channels
    // (none when inputCount is 0) and one output bus with outputCount, with
    // the changes and events given.
    vst3::tresult process(float* const* inputs, int inputCount, float* const* outputs, int outputCount, int frames,
                          ParameterChanges* changes = nullptr, EventList* events = nullptr);
    // Mono in, mono out.
    vst3::tresult process(float* input, float* output, int frames, ParameterChanges* changes = nullptr,
                          EventList* events = nullptr)
    {
        return process(&input, 1, &output, 1, frames, changes, events);
    }
    vst3::tresult process(vst3::ProcessData& data) { return fProcessor->process(&data); }

    std::string parameterText(vst3::ParamID id, double value);

private:
    vst3::IComponent* fComponent = nullptr;
    vst3::IAudioProcessor* fProcessor = nullptr;
    vst3::IEditController* fController = nullptr;
    vst3::IMidiMapping* fMidiMapping = nullptr;
    bool fInitialized = false;
};

}  // namespace vst3host
