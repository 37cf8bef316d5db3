// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The mono signals the renderer plays when it is given no input file.

#include <vector>

namespace render {

inline constexpr int kBuiltinSampleRate = 48000;
inline constexpr double kDefaultImpulseSeconds = 5.0;

// One sample of 1.0 followed by silence, lengthSeconds long in all (at
// least the one sample).
std::vector<float> makeImpulse(int sampleRate, double lengthSeconds);

// The demo: a unit impulse at 0.1 s, a synthetic drum hit (a falling sine
// thump and a burst of noise) at 1.5 s, and silence up to 5 s so that a
// reverb can ring out. Deterministic for a given rate.
std::vector<float> makeDemo(int sampleRate);

}  // namespace render
