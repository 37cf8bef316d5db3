// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "AudioEffect.h"

// The base of a VST 2.4 effect: adds the extended interface's opcodes (25
// onwards) to AudioEffect, each reaching one overridable operation whose
// default answers "not supported".
class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback hostCallback, VstInt32 programCount, VstInt32 parameterCount);

    // [non-audio thread] Each answers false and writes nothing by default.
    // The gate passes parameter indices below the parameter count and
    // program indices below the program count (negative ones included).
    virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* properties);
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
    // [non-audio thread] Default: 0, no MIDI.
    virtual VstInt32 getNumMidiInputChannels();
    virtual VstInt32 getNumMidiOutputChannels();
    // [audio thread, before the block the events belong to] Default: 0.
    virtual VstInt32 processEvents(VstEvents* events);
    // [non-audio thread] Identity texts; each answers false by default.
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    // [non-audio thread] Default: 0.
    virtual VstInt32 getVendorVersion();
    // [non-audio thread] 1 yes, -1 no, 0 don't know (the default).
    virtual VstInt32 canDo(const char* text);
    // [non-audio thread] MIDI program names. Defaults: 0, -1 (no current
    // program), 0. The gate passes getCurrentMidiProgram channels 0 to 15 only.
    virtual VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* record);
    virtual VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* record);
    virtual VstInt32 getMidiProgramCategory(VstInt32 channel, MidiProgramCategory* record);

    // [non-audio thread] Default: true.
    virtual bool canParameterBeAutomated(VstInt32 index);
    // [non-audio thread] kPlugCategSynth when the synth flag is set, else unknown.
    virtual VstPlugCategory getPlugCategory();
    // [non-audio thread] Default: kVstVersion.
    virtual VstInt32 getVstVersion();
    // [non-audio thread] Default: 1.
    virtual VstInt32 getNumCategories();

    // Sets or clears the synth flag in the record; meant for construction.
    void isSynth(bool state);

    // [non-audio thread] Asks the host for MIDI when the effect is a synth or
    // says it receives MIDI events.
    void resume() override;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
};
