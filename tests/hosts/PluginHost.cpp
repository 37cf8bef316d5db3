#include "PluginHost.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {
// The host that is inside VSTPluginMain on this thread: before the record
// exists, the callback has no other way to find its host.
thread_local PluginHost* tOpeningHost = nullptr;
}  // namespace

PluginHost::PluginHost(const std::string& path)
{
    fLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (fLibrary == nullptr) {
        ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
        return;
    }
    fEntry = reinterpret_cast<EntryPoint>(dlsym(fLibrary, "VSTPluginMain"));
    if (fEntry == nullptr) ADD_FAILURE() << path << " has no VSTPluginMain";
}

PluginHost::~PluginHost()
{
    close();
    if (fLibrary != nullptr) dlclose(fLibrary);
}

AEffect* PluginHost::open(VstIntPtr versionAnswer)
{
    if (fEntry == nullptr) return nullptr;
    close();
    fVersionAnswer = versionAnswer;
    tOpeningHost = this;
    fEffect = fEntry(&PluginHost::hostCallback);
    tOpeningHost = nullptr;
    if (fEffect != nullptr) fEffect->user = this;
    return fEffect;
}

void PluginHost::close()
{
    if (fEffect == nullptr) return;
    fEffect->dispatcher(fEffect, effClose, 0, 0, nullptr, 0.0f);
    fEffect = nullptr;
}

VstIntPtr PluginHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return fEffect->dispatcher(fEffect, opcode, index, value, ptr, opt);
}

std::string PluginHost::text(VstInt32 opcode, VstInt32 index, std::size_t bufferSize)
{
    std::string buffer(bufferSize, '\0');
    dispatch(opcode, index, 0, buffer.data());
    return std::string(buffer.c_str());
}

void PluginHost::process(float** inputs, float** outputs, VstInt32 frames)
{
    fEffect->processReplacing(fEffect, inputs, outputs, frames);
}

void PluginHost::setParameter(VstInt32 index, float value) { fEffect->setParameter(fEffect, index, value); }

float PluginHost::getParameter(VstInt32 index) { return fEffect->getParameter(fEffect, index); }

VstIntPtr VST_CALLBACK PluginHost::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                                void*, float)
{
    PluginHost* host = effect != nullptr && effect->user != nullptr ? static_cast<PluginHost*>(effect->user)
                                                                    : tOpeningHost;
    if (host == nullptr) return 0;
    host->fHostCalls.push_back({opcode, index, value});
    if (opcode == audioMasterVersion) return host->fVersionAnswer;
    return 0;
}

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    char pattern[] = "/tmp/mossgarden-stderr-XXXXXX";
    fCaptureDescriptor = mkstemp(pattern);
    if (fCaptureDescriptor < 0) return;
    unlink(pattern);
    fSavedDescriptor = dup(STDERR_FILENO);
    dup2(fCaptureDescriptor, STDERR_FILENO);
}

StderrCapture::~StderrCapture() { finish(); }

std::string StderrCapture::finish()
{
    if (fFinished || fCaptureDescriptor < 0) return fCaptured;
    fFinished = true;
    std::fflush(stderr);
    dup2(fSavedDescriptor, STDERR_FILENO);
    ::close(fSavedDescriptor);
    lseek(fCaptureDescriptor, 0, SEEK_SET);
    char chunk[4096];
    ssize_t count;
    while ((count = read(fCaptureDescriptor, chunk, sizeof(chunk))) > 0) fCaptured.append(chunk, count);
    ::close(fCaptureDescriptor);
    return fCaptured;
}

std::string libraryPath(const char* name)
{
    const char* folder = std::getenv("MOSSGARDEN_LIBRARY_DIR");
    std::string base = folder != nullptr ? folder : MOSSGARDEN_DEFAULT_LIBRARY_DIR;
    return base + "/" + name;
}
