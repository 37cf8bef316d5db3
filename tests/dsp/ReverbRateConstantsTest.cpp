// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>

#include "ReverbTestSupport.h"

namespace {

using reverbtest::makeBlankReverb;

// One row pairs the rate handed to computeRateConstants with everything that must come of it. The
// delays are listed in member order, from 1 up.
struct RateCase {
    int rate;
    float clamped;
    std::array<int, 8> combs;
    // Both limits occur in the table. At 96000, allpass 1 scales to 1210, less one is 1209, held
    // at 1024; at rate 1 it scales to 0, less one is -1, raised to 0.
    std::array<int, 4> allpasses;
};

// From the tuning table: trunc(float(N / 44100) * rate), the allpasses one
// sample shorter and limited to 0 … 1024, the rate clamped to 1 … 192000.
// Comb 8 shows the single-precision product: 1616 and 1759, not 1617 and 1760.
constexpr RateCase kRateCases[] = {
    {44100, 44100.0f, {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1616}, {555, 440, 340, 224}},
    {48000, 48000.0f, {1214, 1293, 1389, 1475, 1547, 1622, 1694, 1759}, {604, 479, 370, 243}},
    {96000, 96000.0f, {2429, 2586, 2779, 2951, 3095, 3245, 3389, 3519}, {1024, 959, 741, 488}},
    {192000, 192000.0f, {4858, 5172, 5559, 5903, 6191, 6491, 6778, 7039}, {1024, 1024, 1024, 978}},
    {250000, 192000.0f, {4858, 5172, 5559, 5903, 6191, 6491, 6778, 7039}, {1024, 1024, 1024, 978}},
    {1, 1.0f, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {0, 1.0f, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {-44100, 1.0f, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
};

TEST(ReverbRateConstants, DelaysFollowTheTuningTableScaledToTheClampedRate)
{
    for (const RateCase& c : kRateCases) {
        SCOPED_TRACE(c.rate);
        // A new blank instance for each row keeps one rate's results from hiding a value that the
        // next call failed to set. The method is called alone, without prepare.
        auto reverb = makeBlankReverb();
        reverb->computeRateConstants(c.rate);
        const mydsp& r = *reverb;
        EXPECT_EQ(r.fRate, c.rate);
        // For 250000 the reported rate stays 250000, while the delays are those of 192000.
        EXPECT_EQ(reverb->currentSampleRate(), c.rate) << "the rate is kept unclamped";
        EXPECT_EQ(reverbtest::bitsOf(r.fRateClamped), reverbtest::bitsOf(c.clamped));
        // Gathering the members into arrays lets one comparison cover a group and print all its
        // values on failure.
        const std::array<int, 8> combs = {r.fCombDelay1, r.fCombDelay2, r.fCombDelay3, r.fCombDelay4,
                                          r.fCombDelay5, r.fCombDelay6, r.fCombDelay7, r.fCombDelay8};
        const std::array<int, 4> allpasses = {r.fAllpassDelay1, r.fAllpassDelay2, r.fAllpassDelay3, r.fAllpassDelay4};
        EXPECT_EQ(combs, c.combs);
        EXPECT_EQ(allpasses, c.allpasses);
    }
}

}  // namespace
