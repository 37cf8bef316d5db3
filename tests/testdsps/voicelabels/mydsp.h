// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "dsp.h"

// A synth-mode DSP for the voice tests: no inputs, one silent output, and the
// five voice controls as sliders, "freq" limited to 20-2000 Hz so that a high
// note lands on the range's limit. Every initial value is distinct and none
// is 0, so a zone that prepare never reached stands out from one it did.
// declareControls records what it found, which shows the order in which a
// voice prepares and declares.
class mydsp : public dsp {
public:
    static constexpr float kFreqInit = 440.0f;
    static constexpr float kFreqMin = 20.0f;
    static constexpr float kFreqMax = 2000.0f;
    static constexpr float kGainInit = 0.25f;
    static constexpr float kGateInit = 0.125f;
    static constexpr float kPrevFreqInit = 330.0f;
    static constexpr float kPitchBendInit = -0.5f;
    static constexpr int kControlCount = 5;

    int inputCount() override { return 0; }
    int outputCount() override { return 1; }
    void declareControls(UI* collector) override;
    int currentSampleRate() override { return fRate; }
    void prepare(int sampleRate) override;
    void prepareInstance(int sampleRate) override;
    void computeRateConstants(int sampleRate) override { fRate = sampleRate; }
    void resetControls() override;
    void clearState() override {}
    dsp* createBlank() override { return new mydsp(); }
    void reportMetadata(MetadataSink* sink) override;
    void render(int count, float** inputs, float** outputs) override;
    void renderAt(double timestamp, int count, float** inputs, float** outputs) override;
    int inputChannelRate(int channel) override;
    int outputChannelRate(int channel) override;

    float fFreq;
    float fGain;
    float fGate;
    float fPrevFreq;
    float fPitchBend;
    int fRate;

    // Written by nothing: stays 0 only if the instance started zero-filled.
    int fNeverWritten;

    // What declareControls saw.
    int fPrepareCount;
    int fDeclareCount;
    int fPrepareCountAtDeclare;
    int fRateAtDeclare;
    float fZonesAtDeclare[kControlCount];
};
