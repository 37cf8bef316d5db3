// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "mydsp.h"

#include "MetadataKeys.h"

void mydsp::declareControls(UI* collector)
{
    collector->openColumnGroup("fxprobe");
    collector->addColumnSlider("freq", &fFreq, kFreqInit, 0.0f, 20000.0f, 0.01f);
    collector->addColumnSlider("gain", &fGain, kGainInit, 0.0f, 1.0f, 0.01f);
    // A slider rather than a button, so that a host parameter can hold it open.
    collector->addColumnSlider("gate", &fGate, 0.0f, 0.0f, 1.0f, 1.0f);
    collector->addColumnSlider("prevfreq", &fPrevFreq, kPrevFreqInit, 0.0f, 20000.0f, 0.01f);
    collector->addColumnSlider("pitchbend", &fPitchBend, 0.0f, -1.0f, 1.0f, 0.001f);
    collector->closeGroup();
}

void mydsp::resetControls()
{
    // freq, gain and prevfreq start away from zero, at 440, 0.5 and 100, so an overwritten control
    // can be told from an untouched one.
    fFreq = kFreqInit;
    fGain = kGainInit;
    fGate = 0.0f;
    fPrevFreq = kPrevFreqInit;
    fPitchBend = 0.0f;
}

void mydsp::reportMetadata(MetadataSink* sink) { sink->store(metadata::kName, "Effect Probe"); }

void mydsp::render(int count, float** inputs, float** outputs)
{
    for (int i = 0; i < count; ++i) outputs[0][i] = inputs[0][i];
}
