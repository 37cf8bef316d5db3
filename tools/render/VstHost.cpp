// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "VstHost.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "RenderError.h"

namespace render {

namespace {

// kVstProcessLevelOffline: the host renders faster or slower than real time.
constexpr VstIntPtr kProcessLevelOffline = 4;
constexpr const char* kHostVendor = "Mossgarden";
constexpr const char* kHostProduct = "mossgarden-render";

void copyText(void* destination, const char* text, std::size_t limit)
{
    if (destination == nullptr) return;
    std::snprintf(static_cast<char*>(destination), limit + 1, "%s", text);
}

// Before the loader opens it: a missing file or a folder is named plainly.
const std::string& checkedPluginFile(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        throw RenderError(kExitFailure, "plug-in " + path + ": " + std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) throw RenderError(kExitFailure, "plug-in " + path + " is a directory");
    return path;
}

}  // namespace

// The plug-in may call this during VSTPluginMain, before its record exists,
// and from processReplacing; it allocates nothing and changes nothing.
VstIntPtr RenderHost::answer(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    switch (opcode) {
    case audioMasterVersion: return kVstVersion;
    case audioMasterGetSampleRate: return static_cast<VstIntPtr>(fSession.fSampleRate);
    case audioMasterGetBlockSize: return fSession.fMaxBlockSize;
    case audioMasterGetCurrentProcessLevel: return kProcessLevelOffline;
    case audioMasterGetVendorString: copyText(ptr, kHostVendor, kVstMaxVendorStrLen); return 1;
    case audioMasterGetProductString: copyText(ptr, kHostProduct, kVstMaxProductStrLen); return 1;
    case audioMasterGetVendorVersion: return 1000;
    default: return 0;
    }
}

VstLibrary::VstLibrary(const std::string& path, HostSession session)
    : fHost(session), fLibrary(checkedPluginFile(path), loader::VstLibrary::kHostEntryNames)
{
    if (!fLibrary.isLoaded()) throw RenderError(kExitFailure, fLibrary.error());
}

std::unique_ptr<VstEffect> VstLibrary::createEffect()
{
    auto instance = std::make_unique<VstEffect>(fLibrary.createEffect(fHost));
    if (!*instance) throw RenderError(kExitFailure, fLibrary.error());
    // From here on the effect is ours to close, also when it is refused.
    const AEffect* effect = instance->record();
    if (effect->processReplacing == nullptr || effect->setParameter == nullptr || effect->getParameter == nullptr) {
        throw RenderError(kExitFailure,
                          path() + " cannot be rendered: its effect has no " +
                              (effect->processReplacing == nullptr ? "processReplacing" : "parameter callbacks"));
    }
    return instance;
}

}  // namespace render
