#include "PluginHost.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

PluginHost::PluginHost(const std::string& path) : fLibrary(path)
{
    if (!fLibrary.isLoaded()) ADD_FAILURE() << fLibrary.error();
}

AEffect* PluginHost::open(VstIntPtr versionAnswer)
{
    close();
    fVersionAnswer = versionAnswer;
    fEffect = fLibrary.createEffect(*this);
    return fEffect.record();
}

VstIntPtr PluginHost::answer(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float)
{
    fHostCalls.push_back({opcode, index, value});
    return opcode == audioMasterVersion ? fVersionAnswer : 0;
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
