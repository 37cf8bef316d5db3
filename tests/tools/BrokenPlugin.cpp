// Libraries that look like plug-ins to a loader but are not usable VST 2.4
// effects, one kind per build (BROKEN_KIND):
//   1  no VSTPluginMain at all
//   2  an effect record whose magic is wrong
//   3  VSTPluginMain returns null
//   4  a proper record without processReplacing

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

VstIntPtr VST_CALLBACK dispatcher(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }
void VST_CALLBACK setParameter(AEffect*, VstInt32, float) {}
float VST_CALLBACK getParameter(AEffect*, VstInt32) { return 0.0f; }

AEffect gEffect{};

}  // namespace

extern "C" ENTRY_EXPORT AEffect* VSTPluginMain(audioMasterCallback)
{
    gEffect.magic = BROKEN_KIND == 2 ? 0x12345678 : kEffectMagic;
    gEffect.dispatcher = &dispatcher;
    gEffect.setParameter = &setParameter;
    gEffect.getParameter = &getParameter;
    gEffect.numInputs = 1;
    gEffect.numOutputs = 1;
    return BROKEN_KIND == 3 ? nullptr : &gEffect;
}
#else
extern "C" ENTRY_EXPORT int notAnEntryPoint() { return 1; }
#endif
