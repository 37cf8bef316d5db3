// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// What one plug-in instance costs a host, for every edition through its own
// entry point (Editions.h): the time from the entry point to an active,
// processing instance that has rendered a block and back to closed, the
// resident memory each open instance adds, and the VST 2.4 edition's
// processReplacing through the library.
//
// The editions' open-and-close benchmarks are meant to be compared side by
// side: run them with repetitions in random order and read each one's
// fastest repetition (the "_min" rows), pinned to one core:
//
//   taskset -c 14 mossgarden_instance_bench --benchmark_filter=Open
//     --benchmark_repetitions=30 --benchmark_enable_random_interleaving=true
//     --benchmark_report_aggregates_only=true
//
// MOSSGARDEN_LIBRARIES=FOLDER loads the editions from another build's lib/.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Editions.h"
#include "mydsp.h"

namespace {

// The reverb's DSP instance, which every instance holds at least once.
constexpr double kDspInstanceBytes = sizeof(mydsp);
constexpr double kRate = 44100.0;
constexpr int kMaxFrames = 512;
constexpr int kFirstBlock = 64;

// Every edition, loaded once for all benchmarks, from MOSSGARDEN_LIBRARIES
// (a build's lib folder) or this build's.
bench::Edition& edition(bench::Format format)
{
    static std::vector<std::unique_ptr<bench::Edition>> editions = [] {
        const char* folder = std::getenv("MOSSGARDEN_LIBRARIES");
        std::vector<std::unique_ptr<bench::Edition>> loaded;
        for (bench::Format f : bench::kFormats)
            loaded.push_back(bench::loadEdition(f, folder != nullptr ? folder : MOSSGARDEN_LIBRARY_FOLDER));
        return loaded;
    }();
    return *editions[static_cast<std::size_t>(format)];
}

long residentBytes()
{
    long size = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Entry point to an active instance that has rendered one block, then
// stopped and closed: what a host pays to put the plug-in on a track.
void openProcessAndClose(benchmark::State& state, bench::Format format)
{
    bench::Edition& library = edition(format);
    float block[kFirstBlock] = {};
    for (auto _ : state) {
        std::unique_ptr<bench::Instance> instance = library.open(kRate, kMaxFrames);
        instance->process(block, block, kFirstBlock);
        benchmark::DoNotOptimize(block);
    }
}

void residentMemoryPerInstance(benchmark::State& state, bench::Format format)
{
    bench::Edition& library = edition(format);
    const int instances = static_cast<int>(state.range(0));
    double perInstance = 0.0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<bench::Instance>> open;
        open.reserve(static_cast<std::size_t>(instances));
        std::vector<float> block(kMaxFrames, 0.0f);
        const long before = residentBytes();
        for (int i = 0; i < instances; ++i) {
            open.push_back(library.open(kRate, kMaxFrames));
            open.back()->process(block.data(), block.data(), kMaxFrames);
        }
        perInstance = static_cast<double>(residentBytes() - before) / instances;
    }
    state.counters["resident_KiB_per_instance"] = perInstance / 1024.0;
    state.counters["ratio_to_dsp_instance"] = perInstance / kDspInstanceBytes;
}

void BM_ProcessReplacingThroughLibrary(benchmark::State& state)
{
    std::unique_ptr<bench::Instance> instance = edition(bench::Format::kVst2).open(kRate, 1024);
    const int frames = static_cast<int>(state.range(0));
    std::vector<float> block(frames);
    std::uint32_t seed = 1;
    for (float& sample : block) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-32f;
    }
    std::vector<float> output(frames);
    // Timed here as well, so that the counters are plain numbers rather
    // than rates, which the report would print with a unit of time.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        instance->process(block.data(), output.data(), frames);
        benchmark::DoNotOptimize(output.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double samples = static_cast<double>(state.iterations()) * frames;
    state.counters["ns_per_sample"] = seconds * 1e9 / samples;
    state.counters["realtime_factor"] = samples / kRate / seconds;
}

double fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (bench::Format format : bench::kFormats) {
        const std::string name = bench::formatName(format);
        benchmark::RegisterBenchmark(("BM_OpenProcessAndClose/" + name).c_str(), openProcessAndClose, format)
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", fastest);
        benchmark::RegisterBenchmark(("BM_ResidentMemoryPerInstance/" + name).c_str(), residentMemoryPerInstance,
                                     format)
            ->Arg(64)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_ProcessReplacingThroughLibrary", BM_ProcessReplacingThroughLibrary)
        ->Arg(64)
        ->Arg(256)
        ->Arg(1024);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
