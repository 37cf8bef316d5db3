// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "VstPlugin.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace loader {

namespace {

// The host whose VSTPluginMain call is running on this thread: until the
// record is handed over, the callback has no other way to find its host.
thread_local VstHost* tOpeningHost = nullptr;

// Scope guard around the entry point call. It keeps the pointer it replaced, so if one opening
// starts inside another on the same thread, the outer host is back in place when the inner one
// ends, also when an exception ends it.
class OpeningHost {
public:
    explicit OpeningHost(VstHost& host) : fPrevious(std::exchange(tOpeningHost, &host)) {}
    ~OpeningHost() { tOpeningHost = fPrevious; }
    OpeningHost(const OpeningHost&) = delete;
    OpeningHost& operator=(const OpeningHost&) = delete;

private:
    VstHost* fPrevious;
};

}  // namespace

VstIntPtr VST_CALLBACK answerVersionOnly(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

VstIntPtr VstHost::answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return answerVersionOnly(effect, opcode, index, value, ptr, opt);
}

VstIntPtr VST_CALLBACK VstHost::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                         float opt)
{
    // The opening host is asked first because createEffect() fills in the record's user field only
    // after the entry point has returned; a record passed in before that doesn't lead to the host
    // yet.
    VstHost* host = tOpeningHost;
    if (host == nullptr && effect != nullptr) host = static_cast<VstHost*>(effect->user);
    // Reached for example when a plug-in calls from a second thread during its entry point with a
    // null effect: the thread_local is unset there, and the version question still gets its
    // answer.
    if (host == nullptr) return answerVersionOnly(effect, opcode, index, value, ptr, opt);
    try {
        return host->answer(effect, opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;  // nothing may unwind into the plug-in
    }
}

// The source is left empty, so its destructor closes nothing; the running flag moves along, so the
// new owner knows to suspend before closing.
VstEffect::VstEffect(VstEffect&& other) noexcept
    : fEffect(std::exchange(other.fEffect, nullptr)), fRunning(std::exchange(other.fRunning, false))
{
}

VstEffect& VstEffect::operator=(VstEffect&& other) noexcept
{
    // Without this test a self-move would close the very effect it is meant to keep.
    if (this != &other) {
        close();
        fEffect = std::exchange(other.fEffect, nullptr);
        fRunning = std::exchange(other.fRunning, false);
    }
    return *this;
}

void VstEffect::prepare(float sampleRate, VstInt32 maxBlockSize)
{
    // The rate travels in the float argument, the block size below in the integer value.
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

// The order matters: suspend() dispatches through the record, which is gone after effClose.
// Clearing the pointer makes a second close(), such as the destructor's, do nothing.
void VstEffect::close()
{
    if (fEffect == nullptr) return;
    if (fRunning) suspend();
    dispatch(effClose);
    fEffect = nullptr;
}

std::string VstEffect::text(VstInt32 opcode, VstInt32 index)
{
    // Zero-filled, so a plug-in that writes nothing yields an empty string.
    std::string buffer(kTextCapacity, '\0');
    dispatch(opcode, index, 0, buffer.data());
    // Bounds the strlen below: at most 511 characters come back.
    buffer.back() = '\0';
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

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

VstLibrary::VstLibrary(const std::string& path, std::initializer_list<const char*> entryNames) : fLibrary(path)
{
    if (!fLibrary.isOpen()) {
        fError = "cannot load plug-in " + path + ": " + fLibrary.error();
        return;
    }
    std::string tried;
    for (const char* name : entryNames) {
        fEntry = fLibrary.function<EntryPoint>(name);
        if (fEntry != nullptr) {
            fEntryName = name;
            return;
        }
        // With both host names missing, the message reads "no VSTPluginMain or main entry point".
        tried += (tried.empty() ? "" : " or ") + std::string(name);
    }
    fLibrary.close();
    fError = path + " is not a VST 2.4 plug-in: it has no " + tried + " entry point";
}

VstEffect VstLibrary::createEffect(VstHost& host)
{
    // The error from loading is kept here, as it explains the empty effect.
    if (fEntry == nullptr) return {};
    AEffect* effect = nullptr;
    {
        OpeningHost opening(host);
        effect = fEntry(&VstHost::callback);
    }
    if (effect == nullptr) {
        fError = path() + ": " + fEntryName + " returned no effect (the plug-in refused to start)";
        return {};
    }
    if (effect->magic != kEffectMagic) {
        char found[16];
        std::snprintf(found, sizeof(found), "0x%08x", static_cast<unsigned>(effect->magic));
        fError = path() + " is not a VST 2.4 plug-in: its effect record's magic is " + found + ", not 'VstP'";
        return {};
    }
    if (effect->dispatcher == nullptr) {
        fError = path() + " is not a usable VST 2.4 plug-in: its effect has no dispatcher";
        return {};
    }
    // Drops the message of an earlier refused attempt, so error() describes this one.
    fError.clear();
    // Set before the caller can send effOpen, during which the plug-in may already call back.
    effect->user = &host;
    return VstEffect(effect);
}

void VstLibrary::unload()
{
    // Cleared first, so isLoaded() turns false and createEffect() no longer calls into unmapped
    // code.
    fEntry = nullptr;
    fLibrary.close();
}

}  // namespace loader
