// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// A host as real ones are: one thread saves, loads and sets the values while
// another processes and resets, without waiting for each other. Every value
// the host side gives is a value no control starts with (the reverb's
// "bypass" 0, "res" 0.5, "wet" 0), so a save that holds one of those, or a
// read that no longer shows what was loaded or set last, is a value lost to
// the other thread.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace races {

inline constexpr int kValueCount = 3;
inline constexpr float kInitialValues[kValueCount] = {0.0f, 0.5f, 0.0f};
// Exact in single precision, so that a host value reads back unchanged.
inline constexpr float kLoadedValues[2][kValueCount] = {{1.0f, 0.875f, 0.625f}, {1.0f, 0.25f, 0.75f}};

// A state of the reverb holding values: "MGST", version 1, the count, then
// each value, all little-endian.
inline std::vector<unsigned char> stateOf(const float* values)
{
    std::vector<unsigned char> bytes = {'M', 'G', 'S', 'T', 1, 0, 0, 0, kValueCount, 0, 0, 0};
    for (int i = 0; i < kValueCount; ++i) {
        std::uint32_t word;
        std::memcpy(&word, &values[i], sizeof(word));
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<unsigned char>(word >> (8 * b)));
    }
    return bytes;
}

// The values in a saved state, or nothing when it is not one of the reverb's.
inline std::vector<float> valuesOf(const std::vector<unsigned char>& state)
{
    if (state.size() != 12 + 4 * kValueCount || std::memcmp(state.data(), "MGST", 4) != 0) return {};
    std::vector<float> values(kValueCount);
    for (int i = 0; i < kValueCount; ++i) {
        std::uint32_t word = 0;
        for (int b = 0; b < 4; ++b) word |= static_cast<std::uint32_t>(state[12 + 4 * i + b]) << (8 * b);
        std::memcpy(&values[i], &word, sizeof(word));
    }
    return values;
}

// What a format offers the host's main thread.
class HostSide {
public:
    virtual ~HostSide() = default;
    virtual std::vector<unsigned char> save() = 0;
    virtual bool load(const std::vector<unsigned char>& state) = 0;
    // The value as the host reads it back, in the format's host units (for
    // the reverb the same as the control value).
    virtual double value(int index) = 0;
    // A value set from the main thread; false where the format has no such
    // call (CLAP's values come with the audio thread's events).
    virtual bool set(int /*index*/, double /*value*/) { return false; }
};

struct Tally {
    long fRounds = 0;
    long fSaves = 0;
    long fSavesHoldingInitialValues = 0;
    long fSavesOfOtherValues = 0;
    long fLoads = 0;
    long fLoadsRefused = 0;
    long fReadsUndoingALoadOrSet = 0;
    long fAudioBlocks = 0;
    long fResets = 0;
    // What the host side loaded and set last.
    float fLastValues[kValueCount] = {};
};

// Prints the tally under the format's name and expects nothing lost.
inline void expectNothingLost(const char* format, const Tally& tally)
{
    std::printf(
        "%s: %ld rounds; %ld saves, %ld holding an initial value, %ld of other values; %ld loads, %ld "
        "refused; %ld reads undoing a load or set; %ld blocks and %ld resets on the audio thread\n",
        format, tally.fRounds, tally.fSaves, tally.fSavesHoldingInitialValues, tally.fSavesOfOtherValues, tally.fLoads,
        tally.fLoadsRefused, tally.fReadsUndoingALoadOrSet, tally.fAudioBlocks, tally.fResets);
    EXPECT_GT(tally.fResets, 0) << "the threads never overlapped";
    EXPECT_EQ(tally.fSavesHoldingInitialValues, 0);
    EXPECT_EQ(tally.fSavesOfOtherValues, 0);
    EXPECT_EQ(tally.fLoadsRefused, 0);
    EXPECT_EQ(tally.fReadsUndoingALoadOrSet, 0);
}

// Runs audioStep (one block, or one block and a reset, as it chooses; it
// answers whether it reset) on a second thread for as long as the host side
// takes rounds rounds of: read back, save, load, read back, set.
template <class AudioStep>
Tally run(HostSide& host, int rounds, AudioStep&& audioStep)
{
    Tally tally;
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::atomic<long> resets{0};
    std::thread audio([&] {
        while (!done.load(std::memory_order_relaxed)) {
            if (audioStep()) resets.fetch_add(1, std::memory_order_relaxed);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // The host side starts once the audio thread runs.
    while (blocks.load(std::memory_order_relaxed) == 0) std::this_thread::yield();

    float expected[kValueCount];
    std::memcpy(expected, kLoadedValues[1], sizeof(expected));
    const std::vector<unsigned char> states[2] = {stateOf(kLoadedValues[0]), stateOf(kLoadedValues[1])};
    if (!host.load(states[1])) ++tally.fLoadsRefused;
    auto readBack = [&] {
        for (int i = 0; i < kValueCount; ++i) {
            if (host.value(i) != static_cast<double>(expected[i])) {
                ++tally.fReadsUndoingALoadOrSet;
                return;
            }
        }
    };
    for (int round = 0; round < rounds; ++round) {
        readBack();
        const std::vector<float> saved = valuesOf(host.save());
        ++tally.fSaves;
        bool initial = saved.empty();
        bool other = saved.empty();
        for (std::size_t i = 0; i < saved.size(); ++i) {
            initial = initial || saved[i] == kInitialValues[i];
            other = other || saved[i] != expected[i];
        }
        if (initial) ++tally.fSavesHoldingInitialValues;
        if (other) ++tally.fSavesOfOtherValues;

        const int which = round % 2;
        ++tally.fLoads;
        if (host.load(states[which])) {
            std::memcpy(expected, kLoadedValues[which], sizeof(expected));
        } else {
            ++tally.fLoadsRefused;
        }
        readBack();
        // The other set's "res", so that the set changes what the load gave.
        const float res = kLoadedValues[1 - which][1];
        if (host.set(1, res)) expected[1] = res;
        ++tally.fRounds;
    }
    done.store(true);
    audio.join();
    tally.fAudioBlocks = blocks.load();
    tally.fResets = resets.load();
    std::memcpy(tally.fLastValues, expected, sizeof(expected));
    return tally;
}

}  // namespace races
