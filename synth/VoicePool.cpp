// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "VoicePool.h"

#include <cmath>

float noteFrequency(int note)
{
    // Note 69 gives 0 and so 440; note 81 gives 1, one octave up, so 880.
    const float exponent = (static_cast<float>(note) - 69.0f) * kSemitoneInOctaves;
    const double power = std::pow(2.0, static_cast<double>(exponent));
    return 440.0f * static_cast<float>(power);
}
