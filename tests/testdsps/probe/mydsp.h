// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "TestDsp.h"

// A synth-mode probe: no inputs, three outputs, and the five voice controls.
// While the gate is open the envelope holds the gain; once it closes the
// envelope halves every sample, so a released voice falls silent (below 1e-6)
// about twenty samples later. The outputs show which control values arrived
// and at which frame:
//   output 0: envelope
//   output 1: envelope * freq / 16384
//   output 2: envelope * pitchbend
class mydsp : public TestDsp {
public:
    static constexpr float kFrequencyScale = 1.0f / 16384.0f;

    int inputCount() override { return 0; }
    int outputCount() override { return 3; }
    void declareControls(UI* collector) override;
    void resetControls() override;
    void clearState() override { fEnvelope = 0.0f; }
    dsp* createBlank() override { return new mydsp(); }
    void reportMetadata(MetadataSink* sink) override;
    void render(int count, float** inputs, float** outputs) override;

    float fFreq;
    float fGain;
    float fGate;
    float fPrevFreq;
    float fPitchBend;
    float fEnvelope;
};
