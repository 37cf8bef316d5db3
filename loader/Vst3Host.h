// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The host side of the VST3 interface, for the tests, the benchmarks and the
// fuzz targets: it loads a bundle's module, asks its factory for the class,
// and drives the one object through its component, audio processor and edit
// controller interfaces as a host does. A step that fails leaves its reason
// in error().

#include <cstdint>
#include <string>
#include <vector>

#include "SharedLibrary.h"
#include "Vst3HostObjects.h"
#include "Vst3Interface.h"

namespace vst3host {

// The path of the module inside a bundle folder (.../<name>.vst3): its
// Linux .so, or on Windows its x86_64-win module.
std::string bundleModulePath(const std::string& bundle);

// A loaded module: its entry (ModuleEntry, InitDll on Windows) on load, its
// exit (ModuleExit, ExitDll) before unloading.
class Module {
public:
    explicit Module(const std::string& path);
    ~Module();

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Null when the module could not be loaded or entered.
    vst3::IPluginFactory* factory() const { return fFactory; }
    const std::string& error() const { return fError; }

private:
    loader::SharedLibrary fLibrary;
    vst3::IPluginFactory* fFactory = nullptr;
    std::string fError;
};

// One plug-in object created by a factory, with its interfaces.
class Instance {
public:
    Instance(vst3::IPluginFactory* factory, const vst3::Uid& classId);
    ~Instance() { close(); }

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

    const std::string& error() const { return fError; }
    // Terminates the object and releases the host's references; returns
    // what the last release answered, which is 0 when that destroyed the
    // object. Later calls do nothing and answer 0.
    vst3::uint32 close();

private:
    vst3::IComponent* fComponent = nullptr;
    vst3::IAudioProcessor* fProcessor = nullptr;
    vst3::IEditController* fController = nullptr;
    vst3::IMidiMapping* fMidiMapping = nullptr;
    bool fInitialized = false;
    std::string fError;
};

}  // namespace vst3host
