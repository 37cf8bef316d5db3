// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "mydsp.h"

#include "MetadataKeys.h"

// Turns control values into samples that a test can read back. The collector receives the fields'
// addresses, so a value written there is picked up by render at its next sample. resetControls
// leaves fEnvelope alone, and the envelope carries over between render calls.
void mydsp::declareControls(UI* collector)
{
    collector->openColumnGroup("probe");
    collector->addColumnSlider("freq", &fFreq, 440.0f, 0.0f, 20000.0f, 0.01f);
    collector->addColumnSlider("gain", &fGain, 0.0f, 0.0f, 1.0f, 0.01f);
    collector->addMomentaryButton("gate", &fGate);
    collector->addColumnSlider("prevfreq", &fPrevFreq, 0.0f, 0.0f, 20000.0f, 0.01f);
    collector->addColumnSlider("pitchbend", &fPitchBend, 0.0f, -1.0f, 1.0f, 0.001f);
    collector->closeGroup();
}

void mydsp::resetControls()
{
    fFreq = 440.0f;
    fGain = 0.0f;
    fGate = 0.0f;
    fPrevFreq = 0.0f;
    fPitchBend = 0.0f;
}

void mydsp::reportMetadata(MetadataSink* sink) { sink->store(metadata::kName, "Probe Synth"); }

void mydsp::render(int count, float** /*inputs*/, float** outputs)
{
    for (int i = 0; i < count; ++i) {
        // With a gain of 1, the first sample after the gate closes is already 0.5, then 0.25;
        // reopening jumps straight to the gain.
        fEnvelope = fGate > 0.5f ? fGain : fEnvelope * 0.5f;
        outputs[0][i] = fEnvelope;
        outputs[1][i] = fEnvelope * (fFreq * kFrequencyScale);
        outputs[2][i] = fEnvelope * fPitchBend;
    }
}
