// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "Voice.h"

#include <new>
#include <vector>

// fVoiceDSP is default-initialised on purpose: whichever way the voice is
// prepared, the DSP is rebuilt zero-filled (placement new with value
// initialisation) before anything but its controls is read.
Voice::Voice(int sampleRate, Preparation preparation)
    : vstUI(), fPreparationPending(preparation == Preparation::kOnFirstRender), fPendingRate(sampleRate)
{
    if (fPreparationPending) {
        fVoiceDSP.resetControls();
    } else {
        new (&fVoiceDSP) mydsp();
        fVoiceDSP.prepare(sampleRate);
    }
    fVoiceDSP.declareControls(this);
}

Voice::~Voice() = default;

void Voice::setControl(int index, float value)
{
    if (index < 0 || index >= static_cast<int>(fUITable.size())) return;
    fUITable[index]->setPlain(value);
}

void Voice::prepareInstance(int sampleRate)
{
    if (fPreparationPending) {
        fPendingRate = sampleRate;
        fVoiceDSP.resetControls();
    } else {
        fVoiceDSP.prepareInstance(sampleRate);
    }
}

void Voice::prepareKeepingControls(int sampleRate)
{
    if (fPreparationPending) {
        fPendingRate = sampleRate;
    } else {
        fVoiceDSP.computeRateConstants(sampleRate);
        fVoiceDSP.clearState();
    }
}

void Voice::render(int count, float** inputs, float** outputs)
{
    if (fPreparationPending) completePreparation();
    fVoiceDSP.render(count, inputs, outputs);
}

mydsp& Voice::preparedDSP()
{
    if (fPreparationPending) completePreparation();
    return fVoiceDSP;
}

// Does what immediate preparation would have done (zero fill, then
// prepareInstance at the latest rate) and puts back what has been written to
// the controls since, which is what they would hold by now.
void Voice::completePreparation()
{
    // Control values are saved on the stack for the common small table; a
    // DSP with more controls than that takes the heap.
    constexpr std::size_t kSavedOnStack = 64;
    float stackSaved[kSavedOnStack];
    std::vector<float> heapSaved;
    float* saved = stackSaved;
    if (fUITable.size() > kSavedOnStack) {
        heapSaved.resize(fUITable.size());
        saved = heapSaved.data();
    }
    for (std::size_t i = 0; i < fUITable.size(); ++i) saved[i] = *fUITable[i]->zone();
    new (&fVoiceDSP) mydsp();
    fVoiceDSP.prepareInstance(fPendingRate);
    for (std::size_t i = 0; i < fUITable.size(); ++i) *fUITable[i]->zone() = saved[i];
    fPreparationPending = false;
}
