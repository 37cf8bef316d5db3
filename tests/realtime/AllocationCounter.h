// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "AddressSanitizer.h"

// Counts the heap allocations and releases made on the calling thread while
// counting is switched on, whoever makes them: this test process, the C++
// runtime, or a plug-in library loaded into it (see AllocationCounter.cpp for
// how each is reached).
namespace allocation {

struct Counts {
    long fAllocations = 0;
    long fReleases = 0;
};

// Whether a scope can refuse an allocation: only where this executable owns
// the allocator, not under a sanitizer, which owns it there.
#if defined(MOSSGARDEN_ASAN) || defined(MOSSGARDEN_TSAN)
inline constexpr bool kCanRefuse = false;
#else
inline constexpr bool kCanRefuse = true;
#endif

// Switches counting on for the calling thread until destroyed. Not nested.
// With refuseAt n above 0 (and kCanRefuse), the n-th allocation of the scope
// fails as on an exhausted heap: malloc answers null and operator new
// throws std::bad_alloc. A refused allocation is not counted.
class CountingScope {
public:
    explicit CountingScope(long refuseAt = 0);
    ~CountingScope();
    CountingScope(const CountingScope&) = delete;
    CountingScope& operator=(const CountingScope&) = delete;

    // What was counted so far in this scope.
    Counts counts() const;
};

// Counts what body() allocates and releases on this thread.
template <typename Body>
Counts countDuring(Body&& body)
{
    CountingScope scope;
    body();
    return scope.counts();
}

}  // namespace allocation
