// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// A plug-in library loaded by the test host and driven only through its
// AEffect record: processEvents through the dispatcher, then
// processReplacing.

#include "PluginHost.h"
#include "SynthTestSupport.h"

namespace synthtest {

class LibrarySynth {
public:
    explicit LibrarySynth(const char* library) : fHost(libraryPath(library)) { fHost.open(); }

    PluginHost& host() { return fHost; }
    AEffect* effect() const { return fHost.effect(); }

    VstInt32 sendEvents(VstEvents* events)
    {
        return static_cast<VstInt32>(fHost.dispatch(effProcessEvents, 0, 0, events));
    }
    void process(float** outputs, int frames) { fHost.process(fNoInputs, outputs, frames); }

private:
    PluginHost fHost;
    float* fNoInputs[1] = {nullptr};
};

}  // namespace synthtest
