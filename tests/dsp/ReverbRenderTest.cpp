// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "ReverbTestSupport.h"

namespace {

using reverbtest::bitsOf;
using reverbtest::makeReverb;
using reverbtest::noiseWithImpulses;
using reverbtest::renderBlock;
using reverbtest::sameBits;
using reverbtest::stateBytes;

// The length must be at least 1, because the first sample is written without a check.
std::vector<float> unitImpulse(std::size_t length)
{
    std::vector<float> signal(length, 0.0f);
    signal[0] = 1.0f;
    return signal;
}

// With res 0 every comb returns the impulse once, after its delay, and the
// four allpasses pass it on at once with a factor -0.5 each: 0.0625. An
// allpass with loop length M = delay + 1 answers (-0.5, 0.75 after M,
// 0.375 after 2M, ...), so later values are sums of such paths, all exact:
//   1341 = 1116 + 225 (allpass 4): -0.125 * 0.75 = -0.09375
//   1413 = 1188 + 225, 1457 = 1116 + 341 (allpass 3): -0.09375
//   1557: comb 7 (0.0625) plus 1116 + 441 through allpass 2 (-0.09375)
//   1566 = 1116 + 2 * 225: -0.125 * 0.375 = -0.046875
//   1616: comb 8, whose delay is 1616, not 1617
//   1672 = 1116 + 556 (allpass 1): -0.09375
//   1682 = 1116 + 341 + 225: 0.25 * 0.75 * 0.75 = 0.140625
struct Echo {
    // Counted in samples from the impulse, which sits at index 0.
    int at;
    float value;
};
// This list must name every non-zero sample before 1460, since the test demands zero at all the
// others. The next path, 1277 + 225 = 1502, already lies outside that range.
constexpr Echo kEchoesUpTo1460[] = {
    {1116, 0.0625f}, {1188, 0.0625f},   {1277, 0.0625f}, {1341, -0.09375f},
    {1356, 0.0625f}, {1413, -0.09375f}, {1422, 0.0625f}, {1457, -0.09375f},
};
// Only spot checks, as further paths fall between these. The zero at 1617 pins comb 8 to 1616: a
// delay one sample longer would put its echo there.
constexpr Echo kLaterEchoes[] = {
    {1491, 0.0625f}, {1557, -0.03125f}, {1566, -0.046875f}, {1616, 0.0625f},
    {1617, 0.0f},    {1672, -0.09375f}, {1682, 0.140625f},
};

TEST(ReverbRender, AnImpulseReachesTheOutputAfterTheShortestCombThroughFourAllpasses)
{
    // Bypass 1 and wet 1 send the whole impulse into the combs and leave no dry copy at sample 0,
    // which the loop below requires to be zero. Res 0 stops the combs from repeating.
    auto reverb = makeReverb(44100, 1.0f, 1.0f, 0.0f);
    const std::vector<float> output = renderBlock(*reverb, unitImpulse(1700));

    std::set<int> echoes;
    for (const Echo& echo : kEchoesUpTo1460) echoes.insert(echo.at);
    for (int i = 0; i < 1460; ++i) {
        if (!echoes.contains(i)) {
            // Comparing bits with 0 also rejects a negative zero, which an ordinary comparison
            // would accept.
            ASSERT_EQ(bitsOf(output[i]), 0u) << "sample " << i;
        }
    }
    // Exact equality is sound here because every gain on the way is a short binary fraction, so no
    // rounding takes place.
    for (const Echo& echo : kEchoesUpTo1460) EXPECT_EQ(output[echo.at], echo.value) << "sample " << echo.at;
    for (const Echo& echo : kLaterEchoes) EXPECT_EQ(output[echo.at], echo.value) << "sample " << echo.at;
}

TEST(ReverbRender, TheFirstEchoComesAfterTheFirstCombDelayAtEveryRate)
{
    const struct {
        int rate;
        // The rate 250000 is limited to 192000 and so shares its delay of 4858.
        int firstComb;
    } cases[] = {{44100, 1116}, {48000, 1214}, {96000, 2429}, {192000, 4858}, {250000, 4858}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto reverb = makeReverb(c.rate, 1.0f, 1.0f, 0.0f);
        // One sample more than the delay, so the last sample rendered is the echo itself. Its
        // value is (-0.5)^4 = 0.0625 at any rate, as only the delays scale.
        const std::vector<float> output = renderBlock(*reverb, unitImpulse(c.firstComb + 1));
        for (int i = 0; i < c.firstComb; ++i) ASSERT_EQ(bitsOf(output[i]), 0u) << "sample " << i;
        EXPECT_EQ(output[c.firstComb], 0.0625f);
    }
}

TEST(ReverbRender, BypassZeroPassesAnyFiniteInputUnchangedAfterClearState)
{
    std::vector<float> input = {1.0f,
                                -1.0f,
                                std::numeric_limits<float>::max(),
                                -std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::denorm_min(),
                                -std::numeric_limits<float>::min(),
                                1e-30f,
                                0.0f};
    const std::vector<float> noise = noiseWithImpulses(5000, 77u);
    input.insert(input.end(), noise.begin(), noise.end());

    const struct {
        float wet, res;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.37f, 0.93f}, {1.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "wet " << c.wet << ", res " << c.res);
        auto reverb = makeReverb(44100, 1.0f, 0.9f, 0.9f);
        // Fills the lines first, so the test also depends on clearState: any tail it left would be
        // added to the input and change its bits.
        renderBlock(*reverb, noise);
        reverb->clearState();
        reverb->fBypass = 0.0f;
        reverb->fWet = c.wet;
        reverb->fRes = c.res;
        EXPECT_TRUE(sameBits(renderBlock(*reverb, input), input));
    }
}

// With g = bypass × wet = 0 nothing enters the lines, so the state evolves
// the same whatever the input; the dry path is at unity gain and the tail
// keeps sounding on top of it.
TEST(ReverbRender, WithoutSendTheTailRingsOnAndTheInputPassesAtUnityGain)
{
    const struct {
        // Each pair makes the product bypass × wet zero, once through wet and twice through
        // bypass.
        float bypass, wet;
    } cases[] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.37f}};
    const std::vector<float> history = noiseWithImpulses(4000, 11u);
    const std::vector<float> input = noiseWithImpulses(20000, 12u);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bypass " << c.bypass << ", wet " << c.wet);
        // Two equal instances get the same history and so hold the same tail. From then on one
        // receives input and the other silence, and any difference in state must come from the
        // input.
        auto fed = makeReverb(44100, 1.0f, 0.8f, 0.85f);
        auto silent = makeReverb(44100, 1.0f, 0.8f, 0.85f);
        renderBlock(*fed, history);
        renderBlock(*silent, history);
        for (mydsp* reverb : {fed.get(), silent.get()}) {
            // The send is closed only after the history has been rendered; closed earlier, it
            // would have left no tail to compare.
            reverb->fBypass = c.bypass;
            reverb->fWet = c.wet;
        }
        const std::vector<float> output = renderBlock(*fed, input);
        const std::vector<float> tail = renderBlock(*silent, std::vector<float>(input.size(), 0.0f));

        EXPECT_EQ(stateBytes(*fed), stateBytes(*silent)) << "the reverb received part of the input";
        for (std::size_t i = 0; i < input.size(); ++i) {
            // A tolerance is needed because the sum formed here may round differently from the one
            // inside render.
            ASSERT_NEAR(output[i], input[i] + tail[i], 1e-6f) << "sample " << i;
        }
        // Sums of squares over the first and last 5000 of the 20000 samples. The late sum must be
        // under a quarter of the early one, which means less than half the effective level.
        double early = 0.0, late = 0.0;
        for (std::size_t i = 0; i < 5000; ++i) {
            early += double(tail[i]) * tail[i];
            late += double(tail[tail.size() - 5000 + i]) * tail[tail.size() - 5000 + i];
        }
        EXPECT_GT(early, 1e-3) << "the tail goes on";
        EXPECT_LT(late, early / 4) << "and dies away";
    }
}

TEST(ReverbRender, ANonFiniteInputStaysInTheLinesUntilClearState)
{
    // Both bypass and wet are 0, yet a send of zero does not keep infinity out: 0 × inf is NaN,
    // not 0.
    auto reverb = makeReverb(44100, 0.0f, 0.0f, 0.5f);
    std::vector<float> input(3000, 0.0f);
    input[0] = std::numeric_limits<float>::infinity();
    const std::vector<float> output = renderBlock(*reverb, input);
    EXPECT_EQ(output[0], std::numeric_limits<float>::infinity());
    // Up to the shortest comb delay of 1116 samples the combs still return the zeros they started
    // with, so only the dry path is heard.
    for (int i = 1; i < 1116; ++i) ASSERT_EQ(output[i], 0.0f) << "sample " << i;
    EXPECT_TRUE(std::isnan(output[1116])) << "0 × inf entered the combs";
    // The last sample, 2999, comes long after the single bad input. Res 0.5 feeds the combs'
    // output back into them, and a NaN stays a NaN however often it is scaled.
    EXPECT_TRUE(std::isnan(output.back()));

    reverb->clearState();
    const std::vector<float> silence(3000, 0.0f);
    EXPECT_TRUE(sameBits(renderBlock(*reverb, silence), silence));
}

// Renders input in blocks of the given sizes (repeated), in place or not.
std::vector<float> renderInBlocks(mydsp& reverb, const std::vector<float>& input, const std::vector<int>& sizes,
                                  bool inPlace)
{
    std::vector<float> output(input.size());
    // A copy is needed because render takes non-const input pointers, while the caller's signal is
    // const.
    std::vector<float> buffer = input;
    std::size_t done = 0;
    // The sizes repeat until the input is used up, so the list must not be empty and must hold a
    // positive size, or the loop would not advance.
    for (std::size_t k = 0; done < input.size(); ++k) {
        // Trims the last block to what is left. With the varied sizes and 7000 samples, 6599 are
        // done when 500 comes round again, so that block shrinks to 401.
        const int size = std::min<int>(sizes[k % sizes.size()], static_cast<int>(input.size() - done));
        float* in = (inPlace ? output.data() : buffer.data()) + done;
        float* out = output.data() + done;
        // In place, input and output are the same memory. Each block's input is copied in just
        // before its render, and the samples already rendered before it stay untouched.
        if (inPlace) std::copy(input.begin() + done, input.begin() + done + size, output.begin() + done);
        reverb.render(size, &in, &out);
        done += static_cast<std::size_t>(size);
    }
    return output;
}

TEST(ReverbRender, BlockSizesAndInPlaceProcessingDoNotChangeABit)
{
    const std::vector<float> input = noiseWithImpulses(7000, 2024u);
    auto reference = makeReverb(48000, 1.0f, 0.7f, 0.9f);
    const std::vector<float> expected = renderBlock(*reference, input);

    const struct {
        const char* name;
        std::vector<int> sizes;
        bool inPlace;
    } cases[] = {
        {"one block, in place", {7000}, true},
        {"varied blocks", {1, 7, 64, 1213, 1, 2, 1760, 500, 3}, false},
        {"varied blocks, in place", {300, 1, 4096, 17}, true},
        {"sample by sample, in place", {1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reverb = makeReverb(48000, 1.0f, 0.7f, 0.9f);
        EXPECT_TRUE(sameBits(renderInBlocks(*reverb, input, c.sizes, c.inPlace), expected));
        // Equal output is not enough: the state left behind must match as well, or a later block
        // could still differ.
        EXPECT_EQ(stateBytes(*reverb), stateBytes(*reference));
    }
}

TEST(ReverbRender, ACountOfZeroOrLessChangesNothing)
{
    // INT_MIN is included because it has no positive counterpart in an int, so code that negated
    // the count would overflow.
    for (int count : {0, -1, -4096, INT_MIN}) {
        SCOPED_TRACE(count);
        auto reverb = makeReverb(44100, 1.0f, 0.5f, 0.8f);
        // Gives the instance a running tail, so that an unwanted change to the state has something
        // to show up in.
        renderBlock(*reverb, noiseWithImpulses(1500, 8u));
        const std::vector<unsigned char> before = stateBytes(*reverb);
        std::vector<float> in(16, 0.25f);
        // A value that the render would hardly produce, so any write to the output is noticed.
        std::vector<float> out(16, 1234.5f);
        float* inPtr = in.data();
        float* outPtr = out.data();
        reverb->render(count, &inPtr, &outPtr);
        reverb->renderAt(1.0, count, &inPtr, &outPtr);
        EXPECT_EQ(stateBytes(*reverb), before);
        EXPECT_EQ(out, std::vector<float>(16, 1234.5f));
        EXPECT_EQ(in, std::vector<float>(16, 0.25f));
    }
}

// Only the counter's low bits reach the lines, so a render from any start
// matches one from 0, including across 2^31 and 2^32.
TEST(ReverbRender, TheWriteCounterAdvancesByTheBlockLengthAndWraps)
{
    const std::vector<float> input = noiseWithImpulses(3000, 31u);
    auto reference = makeReverb(44100, 1.0f, 1.0f, 0.7f);
    const std::vector<float> expected = renderBlock(*reference, input);

    // These starts place the wrap at different points. INT_MAX - 5 passes 2^31 after 6 samples and
    // -1 reaches 0 after one, while -1601 is at -101 after the first block and wraps inside the
    // second.
    const std::int32_t starts[] = {0, 12345, INT_MAX - 5, INT_MAX, -1, -100, -1601, INT_MIN};
    for (std::int32_t start : starts) {
        SCOPED_TRACE(start);
        auto reverb = makeReverb(44100, 1.0f, 1.0f, 0.7f);
        // Set while the lines are still clear. With a tail in them, moving the counter would
        // change which stored samples are read.
        reverb->fWriteIndex = start;
        const std::vector<float> first(input.begin(), input.begin() + 1500);
        const std::vector<float> second(input.begin() + 1500, input.end());
        std::vector<float> output = renderBlock(*reverb, first);
        // The sum is formed unsigned because signed overflow is undefined. From INT_MAX, 1500
        // samples lead to -2147482149.
        EXPECT_EQ(reverb->fWriteIndex, static_cast<std::int32_t>(static_cast<std::uint32_t>(start) + 1500u));
        const std::vector<float> rest = renderBlock(*reverb, second);
        EXPECT_EQ(reverb->fWriteIndex, static_cast<std::int32_t>(static_cast<std::uint32_t>(start) + 3000u));
        output.insert(output.end(), rest.begin(), rest.end());
        EXPECT_TRUE(sameBits(output, expected));
    }
}

}  // namespace
