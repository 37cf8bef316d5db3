#pragma once

#include "mydsp.h"
#include "vstUI.h"

// One voice of the instrument: a complete DSP instance of its own, catalogued
// by the collector it inherits. The synth drives a voice only through the
// controls at the positions the collector recorded (fFreqIndex and the rest).
class Voice : public vstUI {
public:
    // Builds the collector empty, prepares the zero-filled DSP for sampleRate
    // and has it declare its controls into this voice.
    explicit Voice(int sampleRate);
    ~Voice() override;

    // Stores value, clamped to the control's range, into the control at index;
    // an index outside the table (the -1 of an absent label included) does
    // nothing.
    void setControl(int index, float value);

    mydsp fVoiceDSP;
};
