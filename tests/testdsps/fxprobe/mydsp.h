// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "TestDsp.h"

// An effect-mode DSP (one input, one output) that still declares the five
// voice controls, so that tests can see what MIDI does to the voices of an
// effect: its output is its input, whatever the controls hold.
class mydsp : public TestDsp {
public:
    static constexpr float kFreqInit = 440.0f;
    static constexpr float kGainInit = 0.5f;
    static constexpr float kPrevFreqInit = 100.0f;

    int inputCount() override { return 1; }
    int outputCount() override { return 1; }
    void declareControls(UI* collector) override;
    void resetControls() override;
    dsp* createBlank() override { return new mydsp(); }
    void reportMetadata(MetadataSink* sink) override;
    void render(int count, float** inputs, float** outputs) override;

    float fFreq;
    float fGain;
    float fGate;
    float fPrevFreq;
    float fPitchBend;
};
