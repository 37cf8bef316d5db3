// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "VstPlugin.h"

// A VST 2.4 host for tests, on the shared loader: it loads a plug-in library,
// calls VSTPluginMain and drives the effect only through the AEffect record,
// as a real host does. Each host records the callback requests it received.
class PluginHost : public loader::VstHost {
public:
    struct HostCall {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
    };

    // Loads the library; fails the calling test (and open() then gives null)
    // when it cannot be loaded or has no entry point.
    explicit PluginHost(const std::string& libraryPath);

    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Calls VSTPluginMain with this host's callback, after closing the
    // current effect. versionAnswer is what the callback answers to
    // audioMasterVersion.
    AEffect* open(VstIntPtr versionAnswer = kVstVersion);
    // effClose on the current effect, if any.
    void close() { fEffect.close(); }

    AEffect* effect() const { return fEffect.record(); }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return fEffect.dispatch(opcode, index, value, ptr, opt);
    }

    // Convenience wrappers over the record and the dispatcher.
    std::string text(VstInt32 opcode, VstInt32 index = 0) { return fEffect.text(opcode, index); }
    void process(float** inputs, float** outputs, VstInt32 frames) { fEffect.process(inputs, outputs, frames); }
    void setParameter(VstInt32 index, float value) { fEffect.setParameter(index, value); }
    float getParameter(VstInt32 index) { return fEffect.getParameter(index); }

    const std::vector<HostCall>& hostCalls() const { return fHostCalls; }

    VstIntPtr answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

private:
    // Declared first, so that the effect closes before the library unloads.
    loader::VstLibrary fLibrary;
    loader::VstEffect fEffect;
    VstIntPtr fVersionAnswer = kVstVersion;
    std::vector<HostCall> fHostCalls;
};

// Captures what the process writes to standard error (file descriptor 2)
// while it is alive.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    // Stops capturing (once) and returns everything written.
    std::string finish();

private:
    std::FILE* fCaptureFile = nullptr;
    int fSavedDescriptor = -1;
    int fCaptureDescriptor = -1;
    std::string fCaptured;
    bool fFinished = false;
};

// The path of a library built by this project, passed in by CMake.
std::string libraryPath(const char* name);
