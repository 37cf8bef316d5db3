// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "PluginHost.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#endif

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

namespace {

// A file removed when it is closed. On Windows the C runtime's tmpfile names
// its files from a counter that every process starts alike, in one folder,
// so test programs run side by side open each other's files; there the name
// carries the process id.
std::FILE* openCaptureFile()
{
#if defined(_WIN32)
    const char* temporary = std::getenv("TEMP");
    const std::string prefix =
        std::string(temporary != nullptr ? temporary : ".") + "\\mossgarden-stderr-" + std::to_string(_getpid()) + "-";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string path = prefix + std::to_string(attempt);
        const int descriptor =
            _open(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
        if (descriptor >= 0) return _fdopen(descriptor, "w+b");
    }
    return nullptr;
#else
    return std::tmpfile();
#endif
}

}  // namespace

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    fCaptureFile = openCaptureFile();
    if (fCaptureFile == nullptr) {
        ADD_FAILURE() << "no file to capture standard error into";
        return;
    }
    fCaptureDescriptor = fileno(fCaptureFile);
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
    std::fclose(fCaptureFile);
    return fCaptured;
}

std::string libraryPath(const char* name)
{
    const char* folder = std::getenv("MOSSGARDEN_LIBRARY_DIR");
    std::string base = folder != nullptr ? folder : MOSSGARDEN_DEFAULT_LIBRARY_DIR;
    // Tests name libraries by their Linux file names; a Windows build's are
    // DLLs.
    std::string file = name;
    constexpr std::string_view linuxSuffix = ".so";
    if (file.ends_with(linuxSuffix))
        file.replace(file.size() - linuxSuffix.size(), linuxSuffix.size(), MOSSGARDEN_LIBRARY_SUFFIX);
    return base + "/" + file;
}
