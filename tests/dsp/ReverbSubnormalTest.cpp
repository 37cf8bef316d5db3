// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Subnormal numbers entering the render with flush-to-zero set, as the audio
// path sets it. x86-64 flushes subnormal results only (denormals-are-zero
// stays off); AArch64's FPCR.FZ also reads subnormal operands as zero. The
// two agree wherever every product with a subnormal operand has a factor of
// at most 1 in magnitude: x86 then flushes the result, which is what a zero
// operand gives on AArch64.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "FloatingPointMode.h"
#include "ReverbTestSupport.h"

namespace {

using reverbtest::bitsOf;

float fromBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Noise with subnormal samples of both signs among it, the smallest and the
// largest included, then a stretch of subnormals alone (a converter's or a
// host's idle floor).
std::vector<float> noiseWithSubnormals(std::mt19937& random)
{
    std::uniform_real_distribution<float> level(-0.9f, 0.9f);
    std::vector<float> signal(3000);
    for (float& sample : signal) sample = level(random);
    const std::uint32_t patterns[] = {0x00000001u, 0x007FFFFFu, 0x00400000u, 0x00012345u};
    for (std::size_t i = 0; i < signal.size(); i += 7) {
        const std::uint32_t sign = (i / 7) % 2 == 0 ? 0u : 0x80000000u;
        signal[i] = fromBits(patterns[(i / 7) % 4] | sign);
    }
    for (std::size_t i = 2000; i < signal.size(); ++i)
        signal[i] = fromBits(patterns[i % 4] | (i % 3 == 0 ? 0x80000000u : 0u));
    return signal;
}

// Each subnormal sample as the zero of its sign: what AArch64's FZ reads.
std::vector<float> subnormalsAsZeros(std::vector<float> signal)
{
    for (float& sample : signal)
        if (std::fpclassify(sample) == FP_SUBNORMAL) sample = std::copysign(0.0f, sample);
    return signal;
}

struct Controls {
    float bypass, wet, res;
};

// Renders a tail-building history of plain noise, then the signal, and
// returns the signal's output.
std::vector<float> renderAfterHistory(mydsp& reverb, const std::vector<float>& signal, std::mt19937 random)
{
    std::uniform_real_distribution<float> level(-0.9f, 0.9f);
    std::vector<float> history(5000);
    for (float& sample : history) sample = level(random);
    reverbtest::renderBlock(reverb, history);
    return reverbtest::renderBlock(reverb, signal);
}

TEST(ReverbSubnormals, WithFlushToZeroASubnormalInputSampleActsAsAZeroOfItsSign)
{
    // bypass 0 passes the input through the dry gain 1 alone; wet 1 silences
    // the dry path; the others mix both.
    const Controls cases[] = {{0.0f, 0.5f, 0.7f}, {1.0f, 0.35f, 0.8f}, {1.0f, 1.0f, 0.95f}, {1.0f, 0.0f, 0.5f}};
    for (const Controls& c : cases) {
        SCOPED_TRACE(testing::Message() << "bypass " << c.bypass << ", wet " << c.wet << ", res " << c.res);
        std::mt19937 random(11);
        const std::vector<float> signal = noiseWithSubnormals(random);
        const std::vector<float> zeroed = subnormalsAsZeros(signal);
        ASSERT_NE(signal, zeroed);

        auto withSubnormals = reverbtest::makeReverb(44100, c.bypass, c.wet, c.res);
        auto withZeros = reverbtest::makeReverb(44100, c.bypass, c.wet, c.res);
        std::vector<float> expected, actual;
        {
            const ScopedHostMode mode(modeWithFlushToZero(true));
            actual = renderAfterHistory(*withSubnormals, signal, random);
            expected = renderAfterHistory(*withZeros, zeroed, random);
        }
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(bitsOf(actual[i]), bitsOf(expected[i])) << "sample " << i;
        EXPECT_EQ(reverbtest::stateBytes(*withSubnormals), reverbtest::stateBytes(*withZeros));
    }
}

TEST(ReverbSubnormals, WithGradualUnderflowTheDryPathKeepsASubnormalInputSample)
{
    // The fixture's subnormals are real ones: without flush-to-zero the dry
    // gain 1 hands them on unchanged.
    std::mt19937 random(11);
    const std::vector<float> signal = noiseWithSubnormals(random);
    auto reverb = reverbtest::makeReverb(44100, 0.0f, 0.5f, 0.7f);
    std::vector<float> output;
    {
        const ScopedHostMode mode(modeWithFlushToZero(false));
        output = reverbtest::renderBlock(*reverb, signal);
    }
    for (std::size_t i = 0; i < signal.size(); ++i) ASSERT_EQ(bitsOf(output[i]), bitsOf(signal[i])) << "sample " << i;
}

// The one place where the processors part: a subnormal "res" (a host may
// send one; the control keeps what it is given) times a damping value beyond
// 1 in magnitude, which input beyond full scale builds up. x86-64 keeps the
// product, a tiny normal number, and writes it into the comb lines where
// AArch64, reading "res" as 0, writes 0. Those values come out of the combs
// while the allpasses still ring with the burst that made them, more than
// 2^90 times louder, so the sums round them away: the output stays the same.
TEST(ReverbSubnormals, ASubnormalResChangesOnlyTheCombLinesAndOnlyOnX86)
{
    for (float level : {2.0f, 8.0f, 1000.0f}) {
        SCOPED_TRACE(testing::Message() << "a burst at " << level);
        std::vector<float> burst(6000, 0.0f);
        for (std::size_t i = 0; i < 1500; ++i) burst[i] = level;
        auto withSubnormalRes = reverbtest::makeReverb(44100, 1.0f, 1.0f, fromBits(0x00400000u));
        auto withZeroRes = reverbtest::makeReverb(44100, 1.0f, 1.0f, 0.0f);
        std::vector<float> actual, expected;
        {
            const ScopedHostMode mode(modeWithFlushToZero(true));
            actual = reverbtest::renderBlock(*withSubnormalRes, burst);
            expected = reverbtest::renderBlock(*withZeroRes, burst);
        }
        for (std::size_t i = 0; i < burst.size(); ++i)
            ASSERT_EQ(bitsOf(actual[i]), bitsOf(expected[i])) << "sample " << i;

        int differentEntries = 0;
        float largest = 0.0f;
        for (int i = 0; i < mydsp::kCombLineLength; ++i) {
            const float here = withSubnormalRes->fCombLine1[i], there = withZeroRes->fCombLine1[i];
            if (bitsOf(here) == bitsOf(there)) continue;
            ++differentEntries;
            largest = std::fmax(largest, std::fabs(here - there));
        }
#if defined(__aarch64__)
        EXPECT_EQ(differentEntries, 0);
#else
        EXPECT_GT(differentEntries, 0);
        EXPECT_LE(largest, 0x1p-126f * level);
#endif
    }
}

}  // namespace
