#pragma once

// The renderer's side of the VST 2.4 binary interface: it loads a library
// with dlopen, calls its VSTPluginMain with our host callback and drives each
// effect only through the AEffect record, as a DAW does. Everything here runs
// on the program's one thread; process() is the only call made per block.

#include <memory>
#include <string>

#include "VstInterface.h"

namespace render {

// What the host callback answers to audioMasterGetSampleRate and
// audioMasterGetBlockSize. Set before the effects are started.
void setHostSession(float sampleRate, VstInt32 maxBlockSize);

struct PinInfo {
    bool fDescribed = false;  // the plug-in answered the pin question
    std::string fLabel;
    std::string fShortLabel;
    VstInt32 fFlags = 0;
};

class VstEffect;

// One loaded plug-in library. Effects it created must be destroyed before it.
class VstLibrary {
public:
    // Throws RenderError when the file is missing, cannot be loaded or has
    // no VSTPluginMain.
    explicit VstLibrary(const std::string& path);
    ~VstLibrary();
    VstLibrary(const VstLibrary&) = delete;
    VstLibrary& operator=(const VstLibrary&) = delete;

    const std::string& path() const { return fPath; }

    // Calls the entry point once more and checks the record it returns: not
    // null, the VST 2.4 magic, a dispatcher and processReplacing. Throws
    // RenderError otherwise.
    std::unique_ptr<VstEffect> createEffect();

private:
    using EntryPoint = AEffect* (*)(audioMasterCallback);

    std::string fPath;
    void* fHandle = nullptr;
    EntryPoint fEntry = nullptr;
};

// One effect instance. The destructor suspends it if it is running and
// closes it (effClose), after which the plug-in has released it.
class VstEffect {
public:
    explicit VstEffect(AEffect* effect) : fEffect(effect) {}
    ~VstEffect();
    VstEffect(const VstEffect&) = delete;
    VstEffect& operator=(const VstEffect&) = delete;

    // The start-up sequence of a DAW, in this order: open, then prepare
    // (sample rate, largest block), then resume (effMainsChanged 1).
    void open();
    void prepare(float sampleRate, VstInt32 maxBlockSize);
    void resume();
    void suspend();

    int inputCount() const { return fEffect->numInputs; }
    int outputCount() const { return fEffect->numOutputs; }
    int parameterCount() const { return fEffect->numParams; }
    int programCount() const { return fEffect->numPrograms; }
    VstInt32 uniqueId() const { return fEffect->uniqueID; }
    VstInt32 version() const { return fEffect->version; }
    VstInt32 flags() const { return fEffect->flags; }

    std::string effectName();
    std::string vendorString();
    std::string productString();
    VstIntPtr vendorVersion();
    VstIntPtr vstVersion();
    VstIntPtr category();
    std::string programName();
    PinInfo inputPin(int index);
    PinInfo outputPin(int index);

    std::string parameterName(int index);
    std::string parameterDisplay(int index);
    std::string parameterLabel(int index);
    float getParameter(int index) { return fEffect->getParameter(fEffect, index); }
    void setParameter(int index, float value) { fEffect->setParameter(fEffect, index, value); }

    // The per-block call: the plug-in overwrites outputs; nothing else runs.
    void process(float** inputs, float** outputs, VstInt32 frames)
    {
        fEffect->processReplacing(fEffect, inputs, outputs, frames);
    }

private:
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    std::string text(VstInt32 opcode, VstInt32 index = 0);
    PinInfo pin(VstInt32 opcode, int index);

    AEffect* fEffect;
    bool fRunning = false;
};

}  // namespace render
