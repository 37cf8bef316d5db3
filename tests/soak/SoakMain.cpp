// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// mossgarden-soak: a long run of the plug-in through its binary interface,
// as a host session would drive it, measuring what must not change.
//
//   mossgarden-soak [--loads L] [--blocks N] [--cycles M] [--library PATH]
//                   [--seed S] [--max-growth-kib K]
//
// 0. L load/unload cycles, as a host that scans, reloads or sandboxes
//    plug-ins makes them: load the library, build and open an effect, close
//    it, unload the library. It runs first, while nothing else holds the
//    library, so that every unload is a real one.
// 1. M open/close cycles, each building the effect, resuming it at some
//    sample rate, rendering a block, asking a few questions and closing it.
// 2. N blocks of random length (0 to 1024 frames, one in a hundred up to
//    4096) of finite input through one effect, while a second thread
//    automates every parameter with setParameter and getParameter, as hosts
//    do (plain float stores and loads); every 10,000 blocks the effect is
//    suspended, given a new sample rate and block size, and resumed.
//
// Checked: every output sample is finite, and the resident memory
// (/proc/self/statm) after each part exceeds what it was after warming up by
// at most K KiB (default 256). Under AddressSanitizer, whose quarantine holds
// freed memory on purpose, the memory figures are reported but not checked;
// LeakSanitizer checks for leaks at exit instead. Exits 0 when all holds.

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AddressSanitizer.h"
#include "VstPlugin.h"

namespace {

constexpr int kShortestRateChange = 10000;  // blocks between sample-rate changes
constexpr int kLongestBlock = 4096;
// Memory is compared from after a few cycles, once everything that is built
// once per process (the C runtime's buffers, the allocator's arenas) exists.
constexpr int kWarmUpCycles = 20;
constexpr int kWarmUpBlocks = 2000;
constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 192000.0f, 88200.0f, 8000.0f, 32000.0f};

struct Options {
    long fLoads = 1000;
    long fBlocks = 1000000;
    long fCycles = 1000;
    std::string fLibrary = MOSSGARDEN_SOAK_LIBRARY;
    unsigned fSeed = 1;
    long fMaxGrowthKiB = 256;
};

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (name == "--loads")
            options.fLoads = std::atol(value);
        else if (name == "--blocks")
            options.fBlocks = std::atol(value);
        else if (name == "--cycles")
            options.fCycles = std::atol(value);
        else if (name == "--library")
            options.fLibrary = value;
        else if (name == "--seed")
            options.fSeed = static_cast<unsigned>(std::atol(value));
        else if (name == "--max-growth-kib")
            options.fMaxGrowthKiB = std::atol(value);
        else
            return false;
    }
    return options.fLoads >= 0 && options.fBlocks >= 0 && options.fCycles >= 0;
}

// Resident memory once the C library's allocator has handed its free memory
// back: without that, whether the last effect's memory sits in the heap
// after a close decides the figure (it swings by one effect, 3 MiB).
long residentKiB()
{
    malloc_trim(0);
    long size = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

using loader::VstEffect;
using loader::VstLibrary;

void changeRate(VstEffect& effect, float rate, VstInt32 blockSize)
{
    effect.suspend();
    effect.prepare(rate, blockSize);
    effect.resume();
}

struct Growth {
    long fStart;  // before warming up
    long fBefore;
    long fAfter;
    long growth() const { return fAfter - fBefore; }
};

// Runs cycle(i) for kWarmUpCycles and then for count more cycles, measuring
// memory around each run; stops at the first cycle that fails.
template <typename Cycle>
bool measuredCycles(long count, Growth& memory, Cycle&& cycle)
{
    memory.fStart = residentKiB();
    for (long i = 0; i < kWarmUpCycles; ++i) {
        if (!cycle(i)) return false;
    }
    memory.fBefore = residentKiB();
    for (long i = 0; i < count; ++i) {
        if (!cycle(i)) return false;
    }
    memory.fAfter = residentKiB();
    return true;
}

// Part 0: loads and unloads the library again and again.
bool loadUnloadCycles(const Options& options, Growth& memory)
{
    loader::VstHost host;
    return measuredCycles(options.fLoads, memory, [&](long) {
        VstLibrary library(options.fLibrary);
        VstEffect effect = library.createEffect(host);
        if (!effect) return false;
        effect.open();
        effect.close();
        library.unload();
        return true;
    });
}

// Part 1: builds and closes the effect again and again.
bool openCloseCycles(VstLibrary& library, const Options& options, Growth& memory)
{
    loader::VstHost host;
    std::vector<float> input(256, 0.25f), output(256);
    char text[256];
    return measuredCycles(options.fCycles, memory, [&](long i) {
        VstEffect effect = library.createEffect(host);
        if (!effect) return false;
        effect.open();
        changeRate(effect, kRates[i % std::size(kRates)], 256);
        effect.setParameter(static_cast<VstInt32>(i % 3), 0.75f);
        float* in = input.data();
        float* out = output.data();
        effect.process(&in, &out, 256);
        effect.dispatch(effGetParamDisplay, static_cast<VstInt32>(i % 3), 0, text);
        effect.dispatch(effGetEffectName, 0, 0, text);
        effect.close();
        return true;
    });
}

struct BlockFigures {
    long fBlocks = 0;
    long fFrames = 0;
    long fNonFinite = 0;
    long fRateChanges = 0;
    long fAutomationWrites = 0;
};

// Part 2: one effect, many blocks, automation from a second thread.
bool processBlocks(VstLibrary& library, const Options& options, Growth& memory, BlockFigures& figures)
{
    memory.fStart = residentKiB();
    loader::VstHost host;
    VstEffect effect = library.createEffect(host);
    if (!effect || effect.inputCount() != 1 || effect.outputCount() != 1) return false;
    effect.open();
    changeRate(effect, 44100.0f, kLongestBlock);

    std::mt19937 random(options.fSeed);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::uniform_int_distribution<int> shortBlock(0, 1024), longBlock(1025, kLongestBlock), percent(0, 99);
    std::vector<float> input(kLongestBlock), output(kLongestBlock);

    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
    std::thread automation([&] {
        std::mt19937 own(options.fSeed + 1);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        long count = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            const VstInt32 index = static_cast<VstInt32>(own() % 3);
            effect.setParameter(index, value(own));
            (void)effect.getParameter(index);
            if (++count % 16 == 0) std::this_thread::yield();
        }
        writes.store(count);
    });

    auto block = [&](long b) {
        if (b > 0 && b % kShortestRateChange == 0) {
            changeRate(effect, kRates[(b / kShortestRateChange) % std::size(kRates)], kLongestBlock);
            ++figures.fRateChanges;
        }
        const int length = percent(random) == 0 ? longBlock(random) : shortBlock(random);
        for (int i = 0; i < length; ++i) input[i] = sample(random);
        float* in = input.data();
        float* out = output.data();
        effect.process(&in, &out, length);
        for (int i = 0; i < length; ++i) figures.fNonFinite += std::isfinite(output[i]) ? 0 : 1;
        figures.fFrames += length;
    };
    for (long b = 0; b < kWarmUpBlocks; ++b) block(b);
    figures.fFrames = 0;
    figures.fRateChanges = 0;
    memory.fBefore = residentKiB();
    for (long b = 0; b < options.fBlocks; ++b) block(kWarmUpBlocks + b);
    figures.fBlocks = options.fBlocks;
    memory.fAfter = residentKiB();

    stop.store(true);
    automation.join();
    figures.fAutomationWrites = writes.load();
    effect.close();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--loads L] [--blocks N] [--cycles M] [--library PATH] [--seed S]"
                     " [--max-growth-kib K]\n",
                     argv[0]);
        return 2;
    }
    Growth loadMemory{};
    if (!loadUnloadCycles(options, loadMemory)) {
        std::fprintf(stderr, "the plug-in did not load or gave no effect\n");
        return 1;
    }

    VstLibrary library(options.fLibrary);
    if (!library.isLoaded()) {
        std::fprintf(stderr, "%s\n", library.error().c_str());
        return 1;
    }

    bool ok = true;
    Growth cycleMemory{}, blockMemory{};
    BlockFigures figures;
    if (!openCloseCycles(library, options, cycleMemory)) {
        std::fprintf(stderr, "the plug-in gave no effect\n");
        ok = false;
    }
    if (ok && !processBlocks(library, options, blockMemory, figures)) {
        std::fprintf(stderr, "the plug-in gave no one-in, one-out effect\n");
        ok = false;
    }
    library.unload();
    if (!ok) return 1;

    std::printf(
        "load/unload: %ld cycles; resident memory %ld KiB before, %ld KiB after (%+ld KiB);"
        " %ld KiB before %d warm-up cycles\n",
        options.fLoads, loadMemory.fBefore, loadMemory.fAfter, loadMemory.growth(), loadMemory.fStart, kWarmUpCycles);
    std::printf(
        "open/close: %ld cycles; resident memory %ld KiB before, %ld KiB after (%+ld KiB);"
        " %ld KiB before %d warm-up cycles\n",
        options.fCycles, cycleMemory.fBefore, cycleMemory.fAfter, cycleMemory.growth(), cycleMemory.fStart,
        kWarmUpCycles);
    std::printf("blocks: %ld blocks, %ld frames, %ld sample-rate changes, %ld automation writes from a second thread\n",
                figures.fBlocks, figures.fFrames, figures.fRateChanges, figures.fAutomationWrites);
    std::printf(
        "blocks: %ld non-finite output samples; resident memory %ld KiB before, %ld KiB after (%+ld KiB);"
        " %ld KiB before the effect and %d warm-up blocks\n",
        figures.fNonFinite, blockMemory.fBefore, blockMemory.fAfter, blockMemory.growth(), blockMemory.fStart,
        kWarmUpBlocks);

    if (figures.fNonFinite != 0) {
        std::fprintf(stderr, "FAIL: non-finite output for finite input\n");
        ok = false;
    }
#if defined(MOSSGARDEN_ASAN) || defined(MOSSGARDEN_TSAN)
    std::printf("memory growth not checked: the sanitizer's allocator keeps memory of its own\n");
#else
    for (const Growth* memory : {&loadMemory, &cycleMemory, &blockMemory}) {
        if (memory->growth() > options.fMaxGrowthKiB) {
            std::fprintf(stderr, "FAIL: resident memory grew by %ld KiB (at most %ld allowed)\n", memory->growth(),
                         options.fMaxGrowthKiB);
            ok = false;
        }
    }
#endif
    return ok ? 0 : 1;
}
