#pragma once

#include <functional>
#include <string>
#include <vector>

#include "VstInterface.h"

// A minimal VST 2.4 host for tests: it loads a plug-in library with dlopen,
// finds VSTPluginMain and drives the effect only through the AEffect record,
// as a real host does. Each host records the callback requests it received.
class PluginHost {
public:
    struct HostCall {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
    };

    // Loads the library; fails the calling test (and leaves library() null)
    // when it cannot be loaded or has no entry point.
    explicit PluginHost(const std::string& libraryPath);
    ~PluginHost();

    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Calls VSTPluginMain with this host's callback. versionAnswer is what the
    // callback answers to audioMasterVersion.
    AEffect* open(VstIntPtr versionAnswer = kVstVersion);
    // effClose on the current effect, if any.
    void close();

    AEffect* effect() const { return fEffect; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    // Convenience wrappers over the record and the dispatcher.
    std::string text(VstInt32 opcode, VstInt32 index = 0, std::size_t bufferSize = 256);
    void process(float** inputs, float** outputs, VstInt32 frames);
    void setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index);

    const std::vector<HostCall>& hostCalls() const { return fHostCalls; }

    using EntryPoint = AEffect* (*)(audioMasterCallback);
    EntryPoint entryPoint() const { return fEntry; }
    void* library() const { return fLibrary; }

private:
    static VstIntPtr VST_CALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                               void* ptr, float opt);

    void* fLibrary = nullptr;
    EntryPoint fEntry = nullptr;
    AEffect* fEffect = nullptr;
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
    int fSavedDescriptor = -1;
    int fCaptureDescriptor = -1;
    std::string fCaptured;
    bool fFinished = false;
};

// The path of a library built by this project, passed in by CMake.
std::string libraryPath(const char* name);
