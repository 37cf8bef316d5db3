// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// A two-in, two-out VST 2.4 effect written straight against the binary
// interface: it swaps its channels and scales them by its one parameter,
// "gain" (default 1). When MOSSGARDEN_SWAP_LOG names a file, every host
// request is appended to it as one line ("open", "rate 44100", "block 511",
// "mains 1", "param 0 0.25", "process 64", "mains 0", "close"), so that tests
// can see how a host drives it.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "VstInterface.h"

#if defined(_WIN32)
#define ENTRY_EXPORT __declspec(dllexport)
#else
// Keeps the entry point visible to the host even when the build hides symbols by default.
#define ENTRY_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// The record handed to the host is a member of this struct, so both share one lifetime, and its
// object field points back to the struct.
struct SwapEffect {
    AEffect fRecord{};
    float fGain = 1.0f;
    // Stays null when no log is asked for or the file cannot be opened; note then does nothing.
    std::FILE* fLog = nullptr;
};

SwapEffect* from(AEffect* effect) { return static_cast<SwapEffect*>(effect->object); }

// Both numbers are passed whatever the format uses, because fprintf ignores surplus arguments:
// "open" uses none, "param %g %g" uses both.
void note(SwapEffect* swap, const char* format, double value = 0.0, double second = 0.0)
{
    if (swap->fLog == nullptr) return;
    std::fprintf(swap->fLog, format, value, second);
    std::fputc('\n', swap->fLog);
    // Flushing each line lets a test read the log while the effect is still open.
    std::fflush(swap->fLog);
}

VstIntPtr VST_CALLBACK dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt)
{
    SwapEffect* swap = from(effect);
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen: note(swap, "open"); return 0;
    case effClose:
        note(swap, "close");
        // The "close" line has to be written before this, and the delete comes last because it
        // also frees the record that effect points to.
        if (swap->fLog != nullptr) std::fclose(swap->fLog);
        delete swap;
        return 0;
    case effSetSampleRate: note(swap, "rate %g", opt); return 0;
    case effSetBlockSize: note(swap, "block %g", static_cast<double>(value)); return 0;
    case effMainsChanged: note(swap, "mains %g", static_cast<double>(value)); return 0;
    case effGetParamName: std::strcpy(text, index == 0 ? "gain" : ""); return 0;
    // Writes at most 8 characters and a terminator: a gain of 0.25 gives "0.250".
    case effGetParamDisplay: std::snprintf(text, 9, "%.3f", index == 0 ? swap->fGain : 0.0f); return 0;
    case effGetParamLabel: std::strcpy(text, index == 0 ? "x" : ""); return 0;
    case effGetEffectName: std::strcpy(text, "Swap"); return 1;
    case effGetVendorString: std::strcpy(text, "Mossgarden tests"); return 1;
    case effGetProductString: std::strcpy(text, "Swap"); return 1;
    case effGetVstVersion: return kVstVersion;
    default: return 0;
    }
}

void VST_CALLBACK setParameter(AEffect* effect, VstInt32 index, float value)
{
    note(from(effect), "param %g %g", index, value);
    if (index == 0) from(effect)->fGain = value;
}

float VST_CALLBACK getParameter(AEffect* effect, VstInt32 index) { return index == 0 ? from(effect)->fGain : 0.0f; }

void VST_CALLBACK processReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    SwapEffect* swap = from(effect);
    note(swap, "process %g", frames);
    for (VstInt32 i = 0; i < frames; ++i) {
        // Both samples are read before either is written, so the swap also works when input and
        // output share buffers.
        const float left = inputs[0][i], right = inputs[1][i];
        outputs[0][i] = right * swap->fGain;
        outputs[1][i] = left * swap->fGain;
    }
}

}  // namespace

extern "C" ENTRY_EXPORT AEffect* VSTPluginMain(audioMasterCallback host)
{
    // Asked before anything is allocated, so turning down a host that answers 0 leaves nothing to
    // free. No effect exists yet, hence the null first argument.
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    auto* swap = new SwapEffect;
    // Append mode keeps the lines of earlier instances that logged to the same file.
    if (const char* log = std::getenv("MOSSGARDEN_SWAP_LOG"); log != nullptr) swap->fLog = std::fopen(log, "a");
    AEffect& record = swap->fRecord;
    record.magic = kEffectMagic;
    record.dispatcher = &dispatcher;
    record.setParameter = &setParameter;
    record.getParameter = &getParameter;
    record.processReplacing = &processReplacing;
    record.numPrograms = 1;
    record.numParams = 1;
    record.numInputs = 2;
    record.numOutputs = 2;
    record.flags = effFlagsCanReplacing;
    record.uniqueID = 0x53776170;  // 'Swap'
    record.version = 1;
    // The callbacks receive only the record; from follows this pointer back to the instance.
    record.object = swap;
    return &record;
}
