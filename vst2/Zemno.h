// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "AudioEffectX.h"
#include "Identity.h"
#include "RingQueue.h"
#include "Voice.h"
#include "VoicePool.h"
#include "dsp.h"
#include "vstUI.h"

// The effect the host talks to. It is generic over its DSP: it publishes one
// host parameter per declared control, renders the DSP straight into the
// host's buffers when the DSP has inputs (effect mode), and otherwise plays it
// as a ten-voice instrument from MIDI (synth mode). The mode is fixed at
// construction.
//
// The host's requests arrive through the host gate of vst/AudioEffect.cpp:
// null texts and records, out-of-range parameter, program and MIDI channel
// numbers and negative block lengths are answered there and never reach the
// operations below. Pin indices are checked here, against the DSP's
// channel counts.
class Zemno : public AudioEffectX {
public:
    // mainDSP must be zero-filled and must already have declared its controls
    // into collector; the effect owns both from here on.
    Zemno(audioMasterCallback hostCallback, dsp* mainDSP, vstUI* collector);
    ~Zemno() override;

    Zemno(const Zemno&) = delete;
    Zemno& operator=(const Zemno&) = delete;

    // [configuration thread, while suspended] Re-prepares every DSP: delays
    // recomputed, controls back to their initial values, lines cleared; then
    // the values the host has set are set again, as setParameter sets them.
    void setSampleRate(float sampleRate) override;
    // [audio thread] No allocation, lock or I/O in effect mode.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

    // [any thread, audio thread included] Plain float stores and loads.
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    // [non-audio thread] The answers below format and copy texts.
    void setProgram(VstInt32 program) override;
    void setProgramName(const char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 getNumMidiInputChannels() override;
    VstInt32 getNumMidiOutputChannels() override;
    // [audio thread, before the block the events belong to]
    VstInt32 processEvents(VstEvents* events) override;
    // [non-audio thread] Each builds a blank DSP to read its metadata.
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(const char* text) override;
    VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* record) override;
    VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* record) override;
    VstInt32 getMidiProgramCategory(VstInt32 channel, MidiProgramCategory* record) override;

    // Synth mode (see VoicePool.h).
    void queueNoteOn(int note, int velocity, int delta);
    void queueNoteOff(int note, int delta);
    void pitchBendAll(float bend);
    void allNotesOff();
    void processSynth(float** inputs, float** outputs, int sampleFrames);
    void renderVoices(float** inputs, float** outputs, int count);

    // Read-only views for tests and tools.
    dsp* mainDSP() const { return fDSP; }
    vstUI* collector() const { return fUI; }
    const std::vector<Voice*>& voices() const { return fVoices; }

private:
    friend struct VoicePool<Zemno>;

    bool isEffectMode() const { return fDSP->inputCount() > 0; }
    int integerSampleRate() const;
    void prepareMainDSP(int rate);
    void restoreHostValues();
    Identity lookupIdentity();
    void fillProgramName(MidiProgramName* record);
    bool fillPin(VstInt32 index, VstPinProperties* properties, int pinCount, const char* labelFormat,
                 const char* shortLabelFormat);

    dsp* fDSP;
    vstUI* fUI;
    int fCurrentNote;
    int fCurrentVelocity;
    int fCurrentDelta;
    RingQueue<int> fPendingNotes;
    RingQueue<int> fPendingVelocities;
    RingQueue<int> fPendingDeltas;
    char fProgramName[25];
    std::vector<Voice*> fVoices;
    std::vector<ActiveNote*> fActiveNotes;
    std::vector<int> fReleasedVoices;
    RingQueue<int> fFreeVoices;
    float** fOutputs;
    int fBufferSize;
    // Storage reserved at construction so that steady-state synth blocks do
    // not allocate: note records not in use, and the sub-block channel table.
    std::vector<ActiveNote*> fSpareNotes;
    std::vector<float*> fSubBlockOutputs;
    // The main DSP holds a cleared state: zero-filled or prepared, and not
    // rendered since.
    bool fMainDSPCleared;
    // The last value the host gave each parameter, for a sample-rate change
    // to give back: kHostValueSet and the float's bits, or 0 while the host
    // has set none. Atomic, because the host may set values on any thread.
    static constexpr std::uint64_t kHostValueSet = std::uint64_t{1} << 32;
    std::vector<std::atomic<std::uint64_t>> fHostValues;
    std::unique_ptr<void, VoiceStorageRelease> fVoiceStorage;
};

// Builds the DSP, its collector and the effect. Called only by VSTPluginMain.
AudioEffect* createEffectInstance(audioMasterCallback hostCallback);
