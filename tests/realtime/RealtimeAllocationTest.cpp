// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The effect-mode audio path allocates nothing: processReplacing,
// setParameter and getParameter through the built library, counted by the
// process-wide allocation counter.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "PluginHost.h"

namespace {

// Drives the built library through PluginHost and compares how many allocations and releases the
// counter sees around its calls. The first test makes a call that must allocate, which shows that
// a zero in the second is a real zero. The second finishes its setup and builds its buffers before
// counting starts, then mixes random parameter writes, reads and blocks inside one counting scope
// and checks the totals afterwards.
constexpr int kBlocks = 100000;
constexpr int kLongestBlock = 8192;

// Values a host's automation may send, the odd ones included.
float automationValue(std::mt19937& random)
{
    static const float kOdd[] = {std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 1e-40f,
                                 -3.0f,
                                 7.0f};
    std::uniform_int_distribution<int> pick(0, 99);
    const int choice = pick(random);
    if (choice < 3) return kOdd[choice % std::size(kOdd)];
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
}

}  // namespace

TEST(RealtimeAllocations, CounterSeesThePluginsOwnAllocations)
{
    // The effect name is read from a blank DSP built on the heap inside the
    // library: if the counter sees this, it sees the library's allocator.
    PluginHost host(libraryPath("Mossgarden.so"));
    ASSERT_NE(host.open(), nullptr);
    // Built before the counting starts, so the vector's own storage stays out of the figures.
    std::vector<char> name(256, '\0');
    const allocation::Counts counts =
        allocation::countDuring([&] { host.dispatch(effGetEffectName, 0, 0, name.data()); });
    std::printf("[ figures  ] effGetEffectName: %ld allocations, %ld releases\n", counts.fAllocations,
                counts.fReleases);
    EXPECT_STREQ(name.data(), "Mossgarden");
    EXPECT_GT(counts.fAllocations, 0);
    // Equal counts mean the blank DSP is gone again by the time the call returns.
    EXPECT_EQ(counts.fReleases, counts.fAllocations);
}

TEST(RealtimeAllocations, EffectModeProcessingAndAutomationAllocateNothing)
{
    PluginHost host(libraryPath("Mossgarden.so"));
    AEffect* effect = host.open();
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->numInputs, 1);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(effSetBlockSize, 0, kLongestBlock);
    host.dispatch(effMainsChanged, 0, 1);

    std::mt19937 random(20240611u);
    // Sized for the longest block up front; a vector growing inside the scope would be counted
    // against the plug-in.
    std::vector<float> input(kLongestBlock), output(kLongestBlock), inPlace(kLongestBlock);
    for (float& sample : input) sample = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
    std::uniform_int_distribution<int> shortBlock(0, 1024), longBlock(1025, kLongestBlock), percent(0, 99);
    // Both ends are inclusive, so the draw includes -1 and numParams, one index below the valid
    // range and one past it.
    std::uniform_int_distribution<int> parameter(-1, effect->numParams);

    long frames = 0;
    long parameterCalls = 0;
    bool parametersInRange = true;
    allocation::Counts counts;
    {
        allocation::CountingScope scope;
        for (int block = 0; block < kBlocks; ++block) {
            // One block in a hundred has 1025 to 8192 frames, the others 0 to 1024, so empty
            // blocks are drawn too.
            const int length = percent(random) == 0 ? longBlock(random) : shortBlock(random);
            const int writes = percent(random) % 4;
            for (int i = 0; i < writes; ++i) host.setParameter(parameter(random), automationValue(random));
            const float value = host.getParameter(parameter(random));
            // A NaN fails both comparisons and so clears the flag too; once false, the flag stays
            // false.
            parametersInRange = parametersInRange && value >= 0.0f && value <= 1.0f;
            parameterCalls += writes + 1;
            // Every third block in place, on a fresh copy of the input.
            float* in = input.data();
            float* out = output.data();
            if (block % 3 == 0) {
                std::copy(input.begin(), input.begin() + length, inPlace.begin());
                in = out = inPlace.data();
            }
            host.process(&in, &out, length);
            frames += length;
        }
        counts = scope.counts();
    }
    std::printf("[ figures  ] %d blocks, %ld frames, %ld parameter calls: %ld allocations, %ld releases\n", kBlocks,
                frames, parameterCalls, counts.fAllocations, counts.fReleases);
    EXPECT_EQ(counts.fAllocations, 0);
    EXPECT_EQ(counts.fReleases, 0);
    EXPECT_TRUE(parametersInRange);
}
