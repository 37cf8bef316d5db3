// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "mydsp.h"
#include "vstUI.h"

// One voice of the instrument: a complete DSP instance of its own, catalogued
// by the collector it inherits. The synth drives a voice only through the
// controls at the positions the collector recorded (fFreqIndex and the rest).
class Voice : public vstUI {
public:
    // When the voice's DSP is zero-filled and prepared.
    enum class Preparation {
        // At construction and at every prepareInstance, as for any DSP.
        kImmediate,
        // Controls at once; the zero fill, rate constants and cleared state
        // when the voice first renders. Until then nothing can tell the two
        // apart, and the DSP's memory (its delay lines) stays untouched: an
        // effect whose voices never render does not pay for them.
        kOnFirstRender,
    };

    // Builds the collector empty, prepares the DSP for sampleRate and has it
    // declare its controls into this voice.
    explicit Voice(int sampleRate, Preparation preparation = Preparation::kImmediate);
    ~Voice() override;

    // Stores value, clamped to the control's range, into the control at index;
    // an index outside the table (the -1 of an absent label included) does
    // nothing.
    void setControl(int index, float value);

    // The DSP's prepareInstance: controls back to their initial values, rate
    // constants for sampleRate, state cleared (deferred as constructed).
    void prepareInstance(int sampleRate);

    // The same less the controls: rate constants for sampleRate and state
    // cleared (deferred as constructed), every control as it was. For an
    // owner that keeps the values its host set.
    void prepareKeepingControls(int sampleRate);

    // Renders the DSP, completing a deferred preparation first.
    void render(int count, float** inputs, float** outputs);

    // The DSP with any deferred preparation completed, for readers of its
    // state.
    mydsp& preparedDSP();

private:
    void completePreparation();

    // Kept ahead of the DSP so that a voice that never renders touches only
    // the memory at its start.
    bool fPreparationPending;
    int fPendingRate;

public:
    mydsp fVoiceDSP;
};
