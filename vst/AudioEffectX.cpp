// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "AudioEffectX.h"

namespace {

// Converts the bool operations' results to the 1 or 0 that the dispatcher returns. Operations with
// a VstInt32 result bypass it, so a -1 from canDo or getCurrentMidiProgram reaches the caller
// unchanged.
constexpr VstIntPtr answer(bool state) { return state ? 1 : 0; }

}  // namespace

AudioEffectX::AudioEffectX(audioMasterCallback hostCallback, VstInt32 programCount, VstInt32 parameterCount)
    : AudioEffect(hostCallback, programCount, parameterCount)
{
}

bool AudioEffectX::getParameterProperties(VstInt32, VstParameterProperties*) { return false; }

bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32, char*) { return false; }

bool AudioEffectX::getInputProperties(VstInt32, VstPinProperties*) { return false; }

bool AudioEffectX::getOutputProperties(VstInt32, VstPinProperties*) { return false; }

VstInt32 AudioEffectX::getNumMidiInputChannels() { return 0; }

VstInt32 AudioEffectX::getNumMidiOutputChannels() { return 0; }

VstInt32 AudioEffectX::processEvents(VstEvents*) { return 0; }

bool AudioEffectX::getEffectName(char*) { return false; }

bool AudioEffectX::getVendorString(char*) { return false; }

bool AudioEffectX::getProductString(char*) { return false; }

VstInt32 AudioEffectX::getVendorVersion() { return 0; }

VstInt32 AudioEffectX::canDo(const char*) { return 0; }

VstInt32 AudioEffectX::getMidiProgramName(VstInt32, MidiProgramName*) { return 0; }

// The default is -1 rather than 0 because 0 could be taken for the index of the first program.
VstInt32 AudioEffectX::getCurrentMidiProgram(VstInt32, MidiProgramName*) { return -1; }

VstInt32 AudioEffectX::getMidiProgramCategory(VstInt32, MidiProgramCategory*) { return 0; }

bool AudioEffectX::canParameterBeAutomated(VstInt32) { return true; }

// Reads the flag from the record on every call, so a later isSynth() changes the answer. A
// non-synth gets kPlugCategUnknown, not kPlugCategEffect; reporting any other category takes an
// override.
VstPlugCategory AudioEffectX::getPlugCategory()
{
    return (fEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

VstInt32 AudioEffectX::getVstVersion() { return kVstVersion; }

VstInt32 AudioEffectX::getNumCategories() { return 1; }

// Changes the bit that getPlugCategory() and resume() test, so a call made after resume() does not
// itself send the MIDI request.
void AudioEffectX::isSynth(bool state) { setFlag(effFlagsIsSynth, state); }

// An override in a derived class has to call this version, or the host is not asked for MIDI here.
void AudioEffectX::resume()
{
    AudioEffect::resume();
    // A synth skips the canDo() query. The comparison with 1 matters: a plain truth test would
    // also accept -1, which means no.
    if ((fEffect.flags & effFlagsIsSynth) != 0 || canDo("receiveVstMidiEvent") == 1) {
        callHost(audioMasterWantMidi, 0, 1);
    }
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effProcessEvents: return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated: return answer(canParameterBeAutomated(index));
    case effGetNumProgramCategories: return getNumCategories();
    case effGetProgramNameIndexed:
        // The category travels in value and the program in index, the reverse of the parameter
        // order: index 3 with value 0 becomes getProgramNameIndexed(0, 3, text).
        return answer(getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)));
    case effGetInputProperties: return answer(getInputProperties(index, static_cast<VstPinProperties*>(ptr)));
    case effGetOutputProperties: return answer(getOutputProperties(index, static_cast<VstPinProperties*>(ptr)));
    case effGetPlugCategory: return getPlugCategory();
    case effGetEffectName: return answer(getEffectName(static_cast<char*>(ptr)));
    case effGetVendorString: return answer(getVendorString(static_cast<char*>(ptr)));
    case effGetProductString: return answer(getProductString(static_cast<char*>(ptr)));
    case effGetVendorVersion: return getVendorVersion();
    case effCanDo: return canDo(static_cast<const char*>(ptr));
    case effGetParameterProperties:
        return answer(getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)));
    case effGetVstVersion: return getVstVersion();
    case effGetMidiProgramName: return getMidiProgramName(index, static_cast<MidiProgramName*>(ptr));
    case effGetCurrentMidiProgram: return getCurrentMidiProgram(index, static_cast<MidiProgramName*>(ptr));
    case effGetMidiProgramCategory: return getMidiProgramCategory(index, static_cast<MidiProgramCategory*>(ptr));
    case effGetNumMidiInputChannels: return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels: return getNumMidiOutputChannels();
    // Takes opcodes 0 to 24 and also the extended ones without a case above, such as effSetBypass
    // (44), with all arguments unchanged.
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}
