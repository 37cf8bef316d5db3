// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "RateGuard.h"

#include <cmath>
#include <limits>

// Turns a rate into an int, testing for NaN separately because it fails both range comparisons and
// would otherwise reach the cast.
int truncateRate(double rate)
{
    if (std::isnan(rate)) return 0;
    if (rate <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (rate >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(rate);
}
