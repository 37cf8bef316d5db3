// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The renderer's side of the VST 2.4 binary interface, on the shared loader
// (loader/): what this host answers its plug-in, and the checks that turn a
// library the renderer cannot use into a RenderError. Everything here runs
// on the program's one thread; process() is the only call made per block.

#include <memory>
#include <string>

#include "VstPlugin.h"

namespace render {

using loader::PinInfo;
using loader::VstEffect;

// What the host callback answers to audioMasterGetSampleRate and
// audioMasterGetBlockSize.
struct HostSession {
    float fSampleRate = 48000.0f;
    VstInt32 fMaxBlockSize = 512;
};

// The renderer's answers: an offline host named mossgarden-render.
class RenderHost : public loader::VstHost {
public:
    explicit RenderHost(HostSession session) : fSession(session) {}
    VstIntPtr answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

private:
    HostSession fSession;
};

// One loaded plug-in library. Effects it created must be destroyed before it.
class VstLibrary {
public:
    // Throws RenderError when the file is missing, cannot be loaded or has
    // neither VSTPluginMain nor main, which hosts fall back to.
    VstLibrary(const std::string& path, HostSession session);
    VstLibrary(const VstLibrary&) = delete;
    VstLibrary& operator=(const VstLibrary&) = delete;

    const std::string& path() const { return fLibrary.path(); }

    // Calls the entry point once more and checks the record it returns: not
    // null, the VST 2.4 magic, a dispatcher, processReplacing and the
    // parameter callbacks. Throws RenderError otherwise.
    std::unique_ptr<VstEffect> createEffect();

private:
    RenderHost fHost;
    loader::VstLibrary fLibrary;
};

}  // namespace render
