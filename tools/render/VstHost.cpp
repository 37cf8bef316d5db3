#include "VstHost.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "RenderError.h"

namespace render {

namespace {

struct HostSession {
    float fSampleRate = 48000.0f;
    VstInt32 fMaxBlockSize = 512;
};
HostSession gSession;

// kVstProcessLevelOffline: the host renders faster or slower than real time.
constexpr VstIntPtr kProcessLevelOffline = 4;
constexpr const char* kHostVendor = "Mossgarden";
constexpr const char* kHostProduct = "mossgarden-render";

// Texts a plug-in writes into our buffers. Plug-ins are known to write past
// the published limits, so the buffer is generous and always terminated.
constexpr std::size_t kTextCapacity = 512;

void copyText(void* destination, const char* text, std::size_t limit)
{
    if (destination == nullptr) return;
    std::snprintf(static_cast<char*>(destination), limit + 1, "%s", text);
}

// The plug-in may call this during VSTPluginMain, before its record exists,
// and from processReplacing; it allocates nothing and keeps no state.
VstIntPtr VST_CALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    switch (opcode) {
    case audioMasterVersion: return kVstVersion;
    case audioMasterGetSampleRate: return static_cast<VstIntPtr>(gSession.fSampleRate);
    case audioMasterGetBlockSize: return gSession.fMaxBlockSize;
    case audioMasterGetCurrentProcessLevel: return kProcessLevelOffline;
    case audioMasterGetVendorString: copyText(ptr, kHostVendor, kVstMaxVendorStrLen); return 1;
    case audioMasterGetProductString: copyText(ptr, kHostProduct, kVstMaxProductStrLen); return 1;
    case audioMasterGetVendorVersion: return 1000;
    default: return 0;
    }
}

}  // namespace

void setHostSession(float sampleRate, VstInt32 maxBlockSize)
{
    gSession.fSampleRate = sampleRate;
    gSession.fMaxBlockSize = maxBlockSize;
}

VstLibrary::VstLibrary(const std::string& path) : fPath(path)
{
    struct stat status{};
    if (stat(path.c_str(), &status) != 0) {
        throw RenderError(kExitFailure, "plug-in " + path + ": " + std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) throw RenderError(kExitFailure, "plug-in " + path + " is a directory");
    // Without a slash dlopen would search the library path, not this folder.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    fHandle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (fHandle == nullptr) {
        const char* error = dlerror();
        std::string reason = error != nullptr ? error : "unknown reason";
        // dlerror names the file itself; once is enough.
        if (reason.starts_with(loadPath + ": ")) reason.erase(0, loadPath.size() + 2);
        throw RenderError(kExitFailure, "cannot load plug-in " + path + ": " + reason);
    }
    fEntry = reinterpret_cast<EntryPoint>(dlsym(fHandle, "VSTPluginMain"));
    if (fEntry == nullptr) {
        dlclose(fHandle);
        fHandle = nullptr;
        throw RenderError(kExitFailure, path + " is not a VST 2.4 plug-in: it has no VSTPluginMain entry point");
    }
}

VstLibrary::~VstLibrary()
{
    if (fHandle != nullptr) dlclose(fHandle);
}

std::unique_ptr<VstEffect> VstLibrary::createEffect()
{
    AEffect* effect = fEntry(&hostCallback);
    if (effect == nullptr) {
        throw RenderError(kExitFailure, path() + ": VSTPluginMain returned no effect (the plug-in refused to start)");
    }
    if (effect->magic != kEffectMagic) {
        // Not a record we can trust with effClose, so it is left alone.
        char found[16];
        std::snprintf(found, sizeof(found), "0x%08x", static_cast<unsigned>(effect->magic));
        throw RenderError(kExitFailure, path() + " is not a VST 2.4 plug-in: its effect record's magic is " + found +
                                            ", not 'VstP'");
    }
    if (effect->dispatcher == nullptr) {
        throw RenderError(kExitFailure, path() + " is not a usable VST 2.4 plug-in: its effect has no dispatcher");
    }
    // From here on the effect is ours to close, also when it is refused.
    auto instance = std::make_unique<VstEffect>(effect);
    if (effect->processReplacing == nullptr || effect->setParameter == nullptr ||
        effect->getParameter == nullptr) {
        throw RenderError(kExitFailure, path() + " cannot be rendered: its effect has no " +
                                            (effect->processReplacing == nullptr ? "processReplacing"
                                                                                 : "parameter callbacks"));
    }
    return instance;
}

VstEffect::~VstEffect()
{
    if (fRunning) suspend();
    dispatch(effClose);
}

VstIntPtr VstEffect::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return fEffect->dispatcher(fEffect, opcode, index, value, ptr, opt);
}

void VstEffect::open()
{
    dispatch(effOpen);
}

void VstEffect::prepare(float sampleRate, VstInt32 maxBlockSize)
{
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(effSetBlockSize, 0, maxBlockSize);
}

void VstEffect::resume()
{
    dispatch(effMainsChanged, 0, 1);
    fRunning = true;
}

void VstEffect::suspend()
{
    dispatch(effMainsChanged, 0, 0);
    fRunning = false;
}

std::string VstEffect::text(VstInt32 opcode, VstInt32 index)
{
    char buffer[kTextCapacity] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[kTextCapacity - 1] = '\0';
    return buffer;
}

std::string VstEffect::effectName() { return text(effGetEffectName); }
std::string VstEffect::vendorString() { return text(effGetVendorString); }
std::string VstEffect::productString() { return text(effGetProductString); }
std::string VstEffect::programName() { return text(effGetProgramName); }
VstIntPtr VstEffect::vendorVersion() { return dispatch(effGetVendorVersion); }
VstIntPtr VstEffect::vstVersion() { return dispatch(effGetVstVersion); }
VstIntPtr VstEffect::category() { return dispatch(effGetPlugCategory); }
std::string VstEffect::parameterName(int index) { return text(effGetParamName, index); }
std::string VstEffect::parameterDisplay(int index) { return text(effGetParamDisplay, index); }
std::string VstEffect::parameterLabel(int index) { return text(effGetParamLabel, index); }

PinInfo VstEffect::pin(VstInt32 opcode, int index)
{
    VstPinProperties properties{};
    PinInfo info;
    if (dispatch(opcode, index, 0, &properties) == 0) return info;
    // A label that fills its field has no terminator there.
    info.fDescribed = true;
    info.fLabel.assign(properties.label, strnlen(properties.label, sizeof(properties.label)));
    info.fShortLabel.assign(properties.shortLabel, strnlen(properties.shortLabel, sizeof(properties.shortLabel)));
    info.fFlags = properties.flags;
    return info;
}

PinInfo VstEffect::inputPin(int index) { return pin(effGetInputProperties, index); }
PinInfo VstEffect::outputPin(int index) { return pin(effGetOutputProperties, index); }

}  // namespace render
