// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The host side of the VST 2.4 binary interface, on top of SharedLibrary:
// finding VSTPluginMain, the host callback, and driving an effect only
// through its AEffect record, as a DAW does. The renderer, the test hosts,
// the soak and the benchmarks use it; none of them calls dlopen or the
// dispatcher by hand.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "SharedLibrary.h"
#include "VstInterface.h"

namespace loader {

// What every host answers: audioMasterVersion is 2400, every other request
// 0. In-process tests hand it to the factory directly.
VstIntPtr VST_CALLBACK answerVersionOnly(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                         float opt);

// A host's answers to its plug-ins' requests. The base answers as
// answerVersionOnly does; a host that says more overrides answer(). One
// VstHost may serve many effects and must outlive them.
class VstHost {
public:
    virtual ~VstHost() = default;

    // Called on whatever thread the plug-in calls from (also its audio
    // thread) and during VSTPluginMain, before the record is handed over.
    // Must not throw: an exception would unwind through the plug-in.
    virtual VstIntPtr answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // The audioMasterCallback handed to VSTPluginMain. It finds its host in
    // the record's user field (which the format leaves to the host) and,
    // while VSTPluginMain runs, in the host opening on this thread.
    static VstIntPtr VST_CALLBACK callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                           float opt);
};

// What a plug-in says of one of its pins.
struct PinInfo {
    bool fDescribed = false;  // the plug-in answered the pin question
    std::string fLabel;
    std::string fShortLabel;
    VstInt32 fFlags = 0;
};

// One effect record, owned: the destructor closes it (effClose), after which
// the plug-in has released it. Every call goes through the record; process()
// is the only one made per block.
class VstEffect {
public:
    VstEffect() = default;
    explicit VstEffect(AEffect* effect) : fEffect(effect) {}
    ~VstEffect() { close(); }
    VstEffect(VstEffect&& other) noexcept;
    VstEffect& operator=(VstEffect&& other) noexcept;
    VstEffect(const VstEffect&) = delete;
    VstEffect& operator=(const VstEffect&) = delete;

    explicit operator bool() const { return fEffect != nullptr; }
    AEffect* record() const { return fEffect; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return fEffect->dispatcher(fEffect, opcode, index, value, ptr, opt);
    }

    // The start-up sequence of a DAW, in this order: open, then prepare
    // (sample rate, largest block), then resume (effMainsChanged 1).
    void open() { dispatch(effOpen); }
    void prepare(float sampleRate, VstInt32 maxBlockSize);
    void resume();
    void suspend();
    // Suspends the effect if resume() started it, then closes it. Nothing
    // happens when there is no effect.
    void close();

    int inputCount() const { return fEffect->numInputs; }
    int outputCount() const { return fEffect->numOutputs; }
    int parameterCount() const { return fEffect->numParams; }
    int programCount() const { return fEffect->numPrograms; }
    VstInt32 uniqueId() const { return fEffect->uniqueID; }
    VstInt32 version() const { return fEffect->version; }
    VstInt32 flags() const { return fEffect->flags; }

    // A text answer: the plug-in writes into a buffer of kTextCapacity bytes.
    // Plug-ins are known to write past the published limits, so the buffer
    // is generous, and it is terminated whatever the plug-in left in it.
    static constexpr std::size_t kTextCapacity = 512;
    std::string text(VstInt32 opcode, VstInt32 index = 0);

    std::string effectName() { return text(effGetEffectName); }
    std::string vendorString() { return text(effGetVendorString); }
    std::string productString() { return text(effGetProductString); }
    std::string programName() { return text(effGetProgramName); }
    VstIntPtr vendorVersion() { return dispatch(effGetVendorVersion); }
    VstIntPtr vstVersion() { return dispatch(effGetVstVersion); }
    VstIntPtr category() { return dispatch(effGetPlugCategory); }
    std::string parameterName(int index) { return text(effGetParamName, index); }
    std::string parameterDisplay(int index) { return text(effGetParamDisplay, index); }
    std::string parameterLabel(int index) { return text(effGetParamLabel, index); }
    PinInfo inputPin(int index) { return pin(effGetInputProperties, index); }
    PinInfo outputPin(int index) { return pin(effGetOutputProperties, index); }

    float getParameter(int index) { return fEffect->getParameter(fEffect, index); }
    void setParameter(int index, float value) { fEffect->setParameter(fEffect, index, value); }

    // The per-block call: the plug-in overwrites outputs.
    void process(float** inputs, float** outputs, VstInt32 frames)
    {
        fEffect->processReplacing(fEffect, inputs, outputs, frames);
    }

private:
    PinInfo pin(VstInt32 opcode, int index);

    AEffect* fEffect = nullptr;
    bool fRunning = false;
};

// One VST 2.4 plug-in library and its entry point. Effects it created must
// be closed before it is unloaded.
class VstLibrary {
public:
    using EntryPoint = AEffect* (*)(audioMasterCallback);

    // The names a host looks the entry point up by, in order: VSTPluginMain,
    // then main, the name of the first VST 2 releases, which many libraries
    // still export alone.
    static constexpr std::initializer_list<const char*> kHostEntryNames = {"VSTPluginMain", "main"};

    // Loads the library and finds its entry point: the first of entryNames
    // that it exports (a test host names the one it checks; a host that
    // loads whatever the user gives it passes kHostEntryNames). When loading
    // or the look-up fails, isLoaded() is false and error() says why, naming
    // the file.
    explicit VstLibrary(const std::string& path, std::initializer_list<const char*> entryNames = {"VSTPluginMain"});
    VstLibrary(const std::string& path, const char* entryName) : VstLibrary(path, {entryName}) {}

    bool isLoaded() const { return fEntry != nullptr; }
    const std::string& path() const { return fLibrary.path(); }
    // Why loading or the last createEffect failed, as a sentence naming the
    // file; empty when nothing failed.
    const std::string& error() const { return fError; }
    EntryPoint entryPoint() const { return fEntry; }
    // The name the entry point was found under; empty when none was.
    const std::string& entryName() const { return fEntryName; }

    // Calls the entry point with host's callback and checks the record it
    // returns: not null, the VST 2.4 magic, a dispatcher. The record then
    // reaches host through its user field. On refusal the effect is empty
    // and error() says why; a record that fails the checks is left alone,
    // since it cannot be trusted with effClose.
    VstEffect createEffect(VstHost& host);

    // Unloads the library (also done by the destructor).
    void unload();

private:
    SharedLibrary fLibrary;
    std::string fEntryName;
    EntryPoint fEntry = nullptr;
    std::string fError;
};

}  // namespace loader
