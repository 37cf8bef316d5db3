// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "VstInterface.h"

// The base of every effect: owns the AEffect record the host sees, turns the
// record's function pointers into virtual calls on this object, and answers
// the original interface's opcodes (0 to 24) with overridable defaults.
//
// The host reaches the object only through the record (getAeffect()), whose
// entry points are the host gate (AudioEffect.cpp): every request is checked
// there against its opcode's contract (pointer, index range, failure answer)
// before it reaches an operation, so the operations below see valid requests
// only. After effClose's close() the gate deletes the object, so it must be
// created with new and never deleted by anyone else once the host holds the
// record.
class AudioEffect {
public:
    AudioEffect(audioMasterCallback hostCallback, VstInt32 programCount, VstInt32 parameterCount);
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // [non-audio thread, while suspended] Stores the rate for getSampleRate.
    virtual void setSampleRate(float sampleRate);
    // [audio thread] Overwrites outputs with sampleFrames frames; the gate
    // passes a negative length as 0. Default: nothing.
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);

    // Parameter operations see only indices below the parameter count; the
    // gate answers the others (nothing, 0, "IndexOut" for the name and the
    // display, the empty label, no properties).
    // [any thread, the audio thread included] Default: nothing.
    virtual void setParameter(VstInt32 index, float value);
    // [any thread, the audio thread included] Default: 0.
    virtual float getParameter(VstInt32 index);
    // [non-audio thread] Stores the current program. The gate passes only
    // numbers below the program count; negative ones do reach it.
    virtual void setProgram(VstInt32 program);
    // [non-audio thread] Default: nothing.
    virtual void setProgramName(const char* name);
    // [non-audio thread] Default: the empty text.
    virtual void getProgramName(char* name);
    // [non-audio thread] Each writes the empty text by default.
    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);

    // [audio thread for effProcessEvents, any non-audio thread otherwise]
    // A table from opcode to one call. Reached through the record, it sees
    // only requests that keep their opcode's contract.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // [non-audio thread] Life-cycle notifications. Default: nothing.
    virtual void open();
    virtual void close();
    virtual void suspend();
    virtual void resume();
    // [non-audio thread, while suspended] Records the largest block to come.
    virtual void setBlockSize(VstInt32 blockSize);
    // [non-audio thread]
    virtual VstInt32 getProgram();
    // [audio thread] Default: nothing (double precision is not offered).
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);

    AEffect* getAeffect();
    audioMasterCallback getHostCallback() const;
    float getSampleRate() const;
    VstInt32 getBlockSize() const;
    VstInt32 programCount() const;
    VstInt32 parameterCount() const;

    // Publication of the effect's shape in the record; meant for construction.
    void setNumInputs(VstInt32 inputCount);
    void setNumOutputs(VstInt32 outputCount);
    void canProcessReplacing(bool state);
    void canDoubleReplacing(bool state);
    void programsAreChunks(bool state);
    void setUniqueID(VstInt32 identifier);
    void setInitialDelay(VstInt32 delay);

    // Calls the host with this effect's record; 0 when there is no host callback.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0);

protected:
    void setFlag(VstInt32 flag, bool state);

    audioMasterCallback fHostCallback;
    AEffect fEffect;
    float fSampleRate;
    VstInt32 fBlockSize;
    VstInt32 fProgramCount;
    VstInt32 fParameterCount;
    VstInt32 fCurrentProgram;
};
