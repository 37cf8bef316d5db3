// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "mydsp.h"

#include "MetadataKeys.h"

namespace {
constexpr char kHertz[] = "Hz";
}

void mydsp::declareControls(UI* collector)
{
    // The count and the snapshots are taken before the collector gets its first call, so they hold
    // the state found on entry. A second declaration overwrites the snapshots while the count goes
    // on to 2.
    ++fDeclareCount;
    fPrepareCountAtDeclare = fPrepareCount;
    fRateAtDeclare = fRate;
    fZonesAtDeclare[0] = fFreq;
    fZonesAtDeclare[1] = fGain;
    fZonesAtDeclare[2] = fGate;
    fZonesAtDeclare[3] = fPrevFreq;
    fZonesAtDeclare[4] = fPitchBend;

    collector->openColumnGroup("voicelabels");
    collector->attachMetadata(&fFreq, metadata::kUnit, kHertz);
    collector->addColumnSlider("freq", &fFreq, kFreqInit, kFreqMin, kFreqMax, 1.0f);
    collector->addColumnSlider("gain", &fGain, kGainInit, 0.0f, 1.0f, 0.01f);
    collector->addColumnSlider("gate", &fGate, kGateInit, 0.0f, 1.0f, 1.0f);
    collector->attachMetadata(&fPrevFreq, metadata::kUnit, kHertz);
    collector->addColumnSlider("prevfreq", &fPrevFreq, kPrevFreqInit, 0.0f, 20000.0f, 0.01f);
    collector->addColumnSlider("pitchbend", &fPitchBend, kPitchBendInit, -1.0f, 1.0f, 0.001f);
    collector->closeGroup();
}

void mydsp::prepare(int sampleRate)
{
    // Counted here and not in prepareInstance, so a direct call to prepareInstance sets the rate
    // and the controls but leaves the count as it was.
    ++fPrepareCount;
    prepareInstance(sampleRate);
}

void mydsp::prepareInstance(int sampleRate)
{
    computeRateConstants(sampleRate);
    // This puts the five zones back to their initial values: a gain of 0.8 set before a prepare is
    // 0.25 after it.
    resetControls();
    clearState();
}

void mydsp::resetControls()
{
    fFreq = kFreqInit;
    fGain = kGainInit;
    fGate = kGateInit;
    fPrevFreq = kPrevFreqInit;
    fPitchBend = kPitchBendInit;
}

void mydsp::reportMetadata(MetadataSink* sink) { sink->store(metadata::kName, "Voice Labels"); }

void mydsp::render(int count, float** /*inputs*/, float** outputs)
{
    // With a count of 0 nothing is written.
    for (int i = 0; i < count; ++i) outputs[0][i] = 0.0f;
}

void mydsp::renderAt(double /*timestamp*/, int count, float** inputs, float** outputs)
{
    render(count, inputs, outputs);
}

int mydsp::inputChannelRate(int /*channel*/) { return -1; }

// Channel 0 gives 1; other numbers, negative ones included, give -1.
int mydsp::outputChannelRate(int channel) { return channel == 0 ? 1 : -1; }
