// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// Shared helpers of the reverb tests. An instance is about 290 KB, so every
// test keeps its instances on the heap.

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mydsp.h"

namespace reverbtest {

inline std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// A zero-filled instance, as the factory makes one (make_unique value-initialises).
inline std::unique_ptr<mydsp> makeBlankReverb() { return std::make_unique<mydsp>(); }

inline std::unique_ptr<mydsp> makeReverb(int rate, float bypass, float wet, float res)
{
    auto reverb = makeBlankReverb();
    reverb->prepare(rate);
    reverb->fBypass = bypass;
    reverb->fWet = wet;
    reverb->fRes = res;
    return reverb;
}

// Renders one block from separate input and output buffers.
inline std::vector<float> renderBlock(dsp& reverb, std::vector<float> input)
{
    std::vector<float> output(input.size());
    float* in = input.data();
    float* out = output.data();
    reverb.render(static_cast<int>(input.size()), &in, &out);
    return output;
}

// Every data member of the instance, from its first to its last, as bytes
// (the virtual table pointer is left out).
inline std::vector<unsigned char> stateBytes(const mydsp& reverb)
{
    const auto* first = reinterpret_cast<const unsigned char*>(&reverb.fRes);
    const auto* end = reinterpret_cast<const unsigned char*>(&reverb.fAllpassOut4) + sizeof(reverb.fAllpassOut4);
    return {first, end};
}

inline bool allZero(const std::vector<unsigned char>& bytes)
{
    for (unsigned char byte : bytes) {
        if (byte != 0) return false;
    }
    return true;
}

// The signal state: write counter, lines and pairs, but not the controls,
// the rate fields or the delays.
inline bool signalStateIsClear(const mydsp& reverb)
{
    auto clear = [](const auto& array) {
        for (float value : array) {
            if (bitsOf(value) != 0) return false;
        }
        return true;
    };
    const mydsp& r = reverb;  // keeps the list below readable
    return r.fWriteIndex == 0 && clear(r.fDamp1) && clear(r.fDamp2) && clear(r.fDamp3) && clear(r.fDamp4) &&
           clear(r.fDamp5) && clear(r.fDamp6) && clear(r.fDamp7) && clear(r.fDamp8) && clear(r.fCombOut1) &&
           clear(r.fCombOut2) && clear(r.fCombOut3) && clear(r.fCombOut4) && clear(r.fCombOut5) && clear(r.fCombOut6) &&
           clear(r.fCombOut7) && clear(r.fCombOut8) && clear(r.fCombLine1) && clear(r.fCombLine2) &&
           clear(r.fCombLine3) && clear(r.fCombLine4) && clear(r.fCombLine5) && clear(r.fCombLine6) &&
           clear(r.fCombLine7) && clear(r.fCombLine8) && clear(r.fAllpassLine1) && clear(r.fAllpassLine2) &&
           clear(r.fAllpassLine3) && clear(r.fAllpassLine4) && clear(r.fAllpassOut1) && clear(r.fAllpassOut2) &&
           clear(r.fAllpassOut3) && clear(r.fAllpassOut4);
}

// Bit-for-bit equality of two sample runs, naming the first difference.
inline ::testing::AssertionResult sameBits(const std::vector<float>& actual, const std::vector<float>& expected)
{
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (bitsOf(actual[i]) != bitsOf(expected[i])) {
            return ::testing::AssertionFailure()
                   << "first difference at sample " << i << ": " << actual[i] << " instead of " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// xorshift32. reference_reverb.py implements the same generator, draw for
// draw, so that both sides build the same scenario.
class Xorshift32 {
public:
    explicit Xorshift32(std::uint32_t seed) : fState(seed) {}

    std::uint32_t next()
    {
        fState ^= fState << 13;
        fState ^= fState >> 17;
        fState ^= fState << 5;
        return fState;
    }

    std::uint32_t below(std::uint32_t n) { return next() % n; }

    // A float in [0, 1) with 24 random bits; exact, so both sides agree.
    float unit() { return static_cast<float>(next() >> 8) * 0x1p-24f; }

    // A float in [-2^23, 2^23) times scale.
    float noise(float scale) { return static_cast<float>(static_cast<std::int32_t>(next() >> 8) - 0x800000) * scale; }

private:
    std::uint32_t fState;
};

// Noise of peak 0.5 with a few impulses of 1 on top.
inline std::vector<float> noiseWithImpulses(std::size_t length, std::uint32_t seed)
{
    Xorshift32 random(seed);
    std::vector<float> signal(length);
    for (float& sample : signal) sample = random.noise(0x1p-24f);
    for (std::size_t at = 0; at < length; at += 997) signal[at] += 1.0f;
    return signal;
}

}  // namespace reverbtest
