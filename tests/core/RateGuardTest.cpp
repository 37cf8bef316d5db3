// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The host's rate as the DSP's int: toward zero, and no undefined conversion.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "RateGuard.h"

TEST(RateGuard, TruncatesTowardZeroAndSaturatesWhatNoIntHolds)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const struct {
        double rate;
        int expected;
    } cases[] = {
        {44100.0, 44100},
        {44100.99, 44100},
        {0.5, 0},
        {-0.5, 0},
        {-3.7, -3},
        {0.0, 0},
        {std::nan(""), 0},
        {INFINITY, kMax},
        {-INFINITY, kMin},
        {1e20, kMax},
        {-1e20, kMin},
        {2147483647.0, kMax},
        {2147483646.5, 2147483646},
        {static_cast<double>(std::numeric_limits<float>::max()), kMax},
        // The VST edition's float rates: the largest float below 2^31 fits.
        {static_cast<double>(2147483520.0f), 2147483520},
        {static_cast<double>(2147483648.0f), kMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(truncateRate(c.rate), c.expected);
    }
}
