// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "dsp.h"

// Prepares source for rate as its prepare does, through the virtual table,
// but leaves out the clearing step (a pass over every delay line) while
// stateCleared says the DSP holds a cleared state already: zero-filled or
// prepared, and nothing rendered since. The owner sets stateCleared to false
// whenever it renders; afterwards it is true.
inline void prepareKnowingState(dsp& source, int rate, bool& stateCleared)
{
    if (stateCleared) {
        source.computeRateConstants(rate);
        source.resetControls();
        return;
    }
    source.prepare(rate);
    stateCleared = true;
}
