// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Libraries that look like plug-ins to a loader but are not usable VST 2.4
// effects, one kind per build (BROKEN_KIND):
//   1  no VSTPluginMain at all
//   2  an effect record whose magic is wrong
//   3  VSTPluginMain returns null
//   4  a proper record without processReplacing
// and mono effects that pass their first blocks through, then end the host's
// process from inside a callback:
//   5  SIGSEGV in the third processReplacing
//   6  exit(3) in the third processReplacing
//   7  _exit(4) in the third processReplacing
//   8  SIGSEGV in effClose, after a complete render
// and one that works but exports its entry point only under the old name:
//   9  a pass-through effect whose only export is main

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "VstInterface.h"

#if defined(_WIN32)
#define ENTRY_EXPORT __declspec(dllexport)
#else
#define ENTRY_EXPORT __attribute__((visibility("default")))
#endif

#ifndef BROKEN_KIND
#error "BROKEN_KIND must be defined"
#endif

#if BROKEN_KIND != 1
namespace {

VstIntPtr VST_CALLBACK dispatcher(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (BROKEN_KIND == 8 && opcode == effClose) std::raise(SIGSEGV);
    return 0;
}
void VST_CALLBACK setParameter(AEffect*, VstInt32, float) {}
float VST_CALLBACK getParameter(AEffect*, VstInt32) { return 0.0f; }

int gBlocks = 0;

void VST_CALLBACK processReplacing(AEffect*, float** inputs, float** outputs, VstInt32 frames)
{
    if (++gBlocks == 3) {
        if (BROKEN_KIND == 5) std::raise(SIGSEGV);
        if (BROKEN_KIND == 6) std::exit(3);
        if (BROKEN_KIND == 7) _exit(4);
    }
    std::memmove(outputs[0], inputs[0], sizeof(float) * static_cast<std::size_t>(frames));
}

AEffect gEffect{};

}  // namespace

#if BROKEN_KIND == 9
// Exported as main alone; a C++ function cannot itself be named main.
extern "C" ENTRY_EXPORT AEffect* oldStyleEntry(audioMasterCallback) __asm__("main");
#define ENTRY_FUNCTION oldStyleEntry
#else
#define ENTRY_FUNCTION VSTPluginMain
#endif

extern "C" ENTRY_EXPORT AEffect* ENTRY_FUNCTION(audioMasterCallback)
{
    gEffect.magic = BROKEN_KIND == 2 ? 0x12345678 : kEffectMagic;
    gEffect.dispatcher = &dispatcher;
    gEffect.setParameter = &setParameter;
    gEffect.getParameter = &getParameter;
    if (BROKEN_KIND >= 5) gEffect.processReplacing = &processReplacing;
    gEffect.numInputs = 1;
    gEffect.numOutputs = 1;
    return BROKEN_KIND == 3 ? nullptr : &gEffect;
}
#else
extern "C" ENTRY_EXPORT int notAnEntryPoint() { return 1; }
#endif
