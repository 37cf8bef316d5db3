// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "BuiltinSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace render {

namespace {

constexpr double kDemoSeconds = 5.0;
constexpr double kImpulseAt = 0.1;
constexpr double kHitAt = 1.5;
constexpr double kHitSeconds = 0.8;

std::size_t framesOf(double seconds, int sampleRate)
{
    return static_cast<std::size_t>(std::llround(seconds * sampleRate));
}

// A drum-like hit at time t seconds after its start: a sine whose pitch
// falls from 220 Hz to 55 Hz within a few tens of milliseconds, decaying
// over 150 ms, plus a brighter noise burst decaying over 20 ms.
struct DrumHit {
    std::uint32_t fNoiseState = 0x2545f491u;
    float fPreviousNoise = 0.0f;

    double next(double t)
    {
        constexpr double kLowHz = 55.0, kSweepHz = 165.0, kSweepTime = 0.03;
        const double phase =
            2.0 * std::numbers::pi * (kLowHz * t + kSweepHz * kSweepTime * (1.0 - std::exp(-t / kSweepTime)));
        const double body = std::sin(phase) * std::exp(-t / 0.15);

        fNoiseState ^= fNoiseState << 13;
        fNoiseState ^= fNoiseState >> 17;
        fNoiseState ^= fNoiseState << 5;
        const float white = static_cast<float>(static_cast<std::int32_t>(fNoiseState)) * 0x1p-31f;
        // A first difference tilts the noise towards the highs: a snap.
        const double snap = 0.5 * (white - fPreviousNoise) * std::exp(-t / 0.02);
        fPreviousNoise = white;

        // The last 50 ms fade out, so the hit ends without a step.
        const double fade = std::clamp((kHitSeconds - t) / 0.05, 0.0, 1.0);
        return (0.7 * body + 0.4 * snap) * fade;
    }
};

}  // namespace

std::vector<float> makeImpulse(int sampleRate, double lengthSeconds)
{
    std::vector<float> signal(std::max<std::size_t>(1, framesOf(lengthSeconds, sampleRate)), 0.0f);
    signal[0] = 1.0f;
    return signal;
}

std::vector<float> makeDemo(int sampleRate)
{
    std::vector<float> signal(framesOf(kDemoSeconds, sampleRate), 0.0f);
    signal[framesOf(kImpulseAt, sampleRate)] = 1.0f;
    DrumHit hit;
    const std::size_t start = framesOf(kHitAt, sampleRate);
    const std::size_t length = framesOf(kHitSeconds, sampleRate);
    for (std::size_t i = 0; i < length && start + i < signal.size(); ++i) {
        signal[start + i] = static_cast<float>(hit.next(static_cast<double>(i) / sampleRate));
    }
    return signal;
}

}  // namespace render
