// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "dsp.h"

// Shared plumbing of the test DSPs: everything but the channel counts, the
// declaration and the render does the obvious minimum. Each test DSP derives
// its own class `mydsp` from this, in a folder of its own, so that the host
// layer can be compiled against it exactly as against the reverb.
class TestDsp : public dsp {
public:
    int currentSampleRate() override { return fRate; }
    void prepare(int sampleRate) override { prepareInstance(sampleRate); }
    void prepareInstance(int sampleRate) override
    {
        computeRateConstants(sampleRate);
        resetControls();
        clearState();
    }
    void computeRateConstants(int sampleRate) override { fRate = sampleRate; }
    void clearState() override {}
    void renderAt(double, int count, float** inputs, float** outputs) override { render(count, inputs, outputs); }
    int inputChannelRate(int channel) override { return channel >= 0 && channel < inputCount() ? 1 : -1; }
    int outputChannelRate(int channel) override { return channel >= 0 && channel < outputCount() ? 1 : -1; }

protected:
    int fRate;
};
