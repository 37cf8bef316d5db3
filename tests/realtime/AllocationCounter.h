// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// Counts the heap allocations and releases made on the calling thread while
// counting is switched on, whoever makes them: this test process, the C++
// runtime, or a plug-in library loaded into it (see AllocationCounter.cpp for
// how each is reached).
namespace allocation {

struct Counts {
    long fAllocations = 0;
    long fReleases = 0;
};

// Switches counting on for the calling thread until destroyed. Not nested.
class CountingScope {
public:
    CountingScope();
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
