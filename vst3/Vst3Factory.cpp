// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The module's entry points and its factory of one class.

#include <cstdio>
#include <cstring>
#include <new>

#include "BoundedText.h"
#include "Export.h"
#include "PluginInstance.h"
#include "Vst3Effect.h"
#include "Vst3Interface.h"

using namespace vst3;

namespace {

// Mossgarden's class id, chosen once; hosts keep sessions by it, so it never
// changes. On Linux its bytes read C4F7C2B7 DB26949C 000FD849 F7F86097.
constexpr Uid kMossgardenClassId = makeUid(0xC4F7C2B7, 0xDB26949C, 0x000FD849, 0xF7F86097);

// The interface version these declarations follow.
constexpr char kSdkVersion[] = "VST 3.7.14";

// A static object: its reference count does not count, and it outlives every
// instance it makes.
class Vst3Factory final : public IPluginFactory2 {
public:
    // [any thread]
    tresult VST3_CALL queryInterface(const char* iid, void** object) override
    {
        if (object == nullptr) return kInvalidArgument;
        *object = nullptr;
        if (iid == nullptr) return kInvalidArgument;
        if (kFUnknownId.matches(iid) || kIPluginFactoryId.matches(iid) || kIPluginFactory2Id.matches(iid)) {
            *object = static_cast<IPluginFactory2*>(this);
            return kResultOk;
        }
        return kNoInterface;
    }
    uint32 VST3_CALL addRef() override { return 1; }
    uint32 VST3_CALL release() override { return 1; }

    // [UI thread] The identity answers build a blank DSP to read its metadata.
    tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) override
    {
        if (info == nullptr) return kInvalidArgument;
        *info = PFactoryInfo{};
        boundedCopy(info->vendor, PluginInstance::describeProduct().fIdentity.fReleaseVendor.c_str());
        info->flags = kFactoryNoFlags;
        return kResultOk;
    }

    int32 VST3_CALL countClasses() override { return 1; }

    tresult VST3_CALL getClassInfo(int32 index, PClassInfo* info) override
    {
        if (info == nullptr || index != 0) return kInvalidArgument;
        *info = PClassInfo{};
        std::memcpy(info->cid, kMossgardenClassId.bytes, sizeof(info->cid));
        info->cardinality = kManyInstances;
        boundedCopy(info->category, kAudioModuleClass);
        boundedCopy(info->name, PluginInstance::describeProduct().fIdentity.fName.c_str());
        return kResultOk;
    }

    tresult VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (info == nullptr || index != 0) return kInvalidArgument;
        const PluginInstance::Product& product = PluginInstance::describeProduct();
        const Identity& identity = product.fIdentity;
        *info = PClassInfo2{};
        std::memcpy(info->cid, kMossgardenClassId.bytes, sizeof(info->cid));
        info->cardinality = kManyInstances;
        boundedCopy(info->category, kAudioModuleClass);
        boundedCopy(info->name, identity.fName.c_str());
        info->classFlags = 0;
        boundedCopy(info->subCategories, product.fIsInstrument ? "Instrument" : "Fx|Reverb");
        boundedCopy(info->vendor, identity.fReleaseVendor.c_str());
        boundedCopy(info->version, identity.fReleaseVersion.c_str());
        boundedCopy(info->sdkVersion, kSdkVersion);
        return kResultOk;
    }

    tresult VST3_CALL createInstance(FIDString cid, FIDString iid, void** object) override
    {
        if (object == nullptr) return kInvalidArgument;
        *object = nullptr;
        if (cid == nullptr || iid == nullptr) return kInvalidArgument;
        if (!kMossgardenClassId.matches(cid)) return kNoInterface;
        Vst3Effect* effect = nullptr;
        try {
            effect = new Vst3Effect();
        } catch (...) {
            // Nothing may unwind into the host.
            return kOutOfMemory;
        }
        // The query takes the host's reference; the creator's own goes, so a
        // refused interface leaves nothing behind.
        const tresult result = effect->queryInterface(iid, object);
        effect->release();
        return result;
    }
};

Vst3Factory gFactory;

}  // namespace

extern "C" {

MOSSGARDEN_EXPORT IPluginFactory* VST3_CALL GetPluginFactory() { return &gFactory; }

// The module needs no set-up or clean-up of its own; hosts on Linux insist on
// both entries, Windows hosts call theirs when exported.
#if defined(_WIN32)
MOSSGARDEN_EXPORT bool InitDll() { return true; }

MOSSGARDEN_EXPORT bool ExitDll() { return true; }
#else
MOSSGARDEN_EXPORT bool ModuleEntry(void* /*moduleHandle*/) { return true; }

MOSSGARDEN_EXPORT bool ModuleExit() { return true; }
#endif

}  // extern "C"
