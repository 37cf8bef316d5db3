// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// What one plug-in instance costs a host: the time from VSTPluginMain to a
// ready effect and back to closed, the resident memory each open instance
// adds, and processReplacing through the library.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "VstPlugin.h"
#include "mydsp.h"

namespace {

// The reverb's DSP instance, which every instance holds at least once.
constexpr double kDspInstanceBytes = sizeof(mydsp);

using loader::VstEffect;

// The plug-in, loaded once for every benchmark, and a host that answers only
// the version.
loader::VstLibrary& plugin()
{
    static loader::VstLibrary library = [] {
        const char* path = std::getenv("MOSSGARDEN_PLUGIN");
        loader::VstLibrary loaded(path != nullptr ? path : MOSSGARDEN_PLUGIN_PATH);
        if (!loaded.isLoaded()) {
            std::fprintf(stderr, "%s\n", loaded.error().c_str());
            std::exit(1);
        }
        return loaded;
    }();
    return library;
}

loader::VstHost gHost;

VstEffect openReady()
{
    VstEffect effect = plugin().createEffect(gHost);
    effect.open();
    effect.prepare(44100.0f, 512);
    effect.resume();
    return effect;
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

void BM_OpenReadyAndClose(benchmark::State& state)
{
    plugin();
    for (auto _ : state) openReady().close();
}
BENCHMARK(BM_OpenReadyAndClose)->Unit(benchmark::kMicrosecond);

void BM_ResidentMemoryPerInstance(benchmark::State& state)
{
    plugin();
    const int instances = static_cast<int>(state.range(0));
    double perInstance = 0.0;
    for (auto _ : state) {
        std::vector<VstEffect> effects;
        effects.reserve(static_cast<std::size_t>(instances));
        std::vector<float> block(512, 0.0f);
        const long before = residentBytes();
        for (int i = 0; i < instances; ++i) {
            VstEffect effect = openReady();
            float* channel = block.data();
            effect.process(&channel, &channel, 512);
            effects.push_back(std::move(effect));
        }
        perInstance = static_cast<double>(residentBytes() - before) / instances;
        effects.clear();
    }
    state.counters["resident_KiB_per_instance"] = perInstance / 1024.0;
    state.counters["ratio_to_dsp_instance"] = perInstance / kDspInstanceBytes;
}
BENCHMARK(BM_ResidentMemoryPerInstance)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProcessReplacingThroughLibrary(benchmark::State& state)
{
    VstEffect effect = openReady();
    effect.setParameter(0, 1.0f);
    effect.setParameter(1, 0.8f);
    effect.setParameter(2, 0.5f);
    const int frames = static_cast<int>(state.range(0));
    std::vector<float> block(frames);
    std::uint32_t seed = 1;
    for (float& sample : block) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-32f;
    }
    std::vector<float> output(frames);
    float* in = block.data();
    float* out = output.data();
    // Timed here as well, so that the counters are plain numbers rather
    // than rates, which the report would print with a unit of time.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        effect.process(&in, &out, frames);
        benchmark::DoNotOptimize(output.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double samples = static_cast<double>(state.iterations()) * frames;
    state.counters["ns_per_sample"] = seconds * 1e9 / samples;
    state.counters["realtime_factor"] = samples / 44100.0 / seconds;
}
BENCHMARK(BM_ProcessReplacingThroughLibrary)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace
