// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The LV2 edition's run against the VST edition's processReplacing, each
// through its built library as a host loads it, the same reverb settings and
// input, at 64, 256 and 1024 frames. The pairs are registered side by side;
// run with --benchmark_repetitions and compare each one's fastest.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lv2/core/lv2.h>

#include "BenchmarkLibraries.h"
#include "SharedLibrary.h"
#include "VstPlugin.h"

namespace {

template <typename Body>
void timeBlocks(benchmark::State& state, int frames, Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["ns_per_sample"] = seconds * 1e9 / (static_cast<double>(state.iterations()) * frames);
}

void BM_VstProcessReplacing(benchmark::State& state)
{
    static loader::VstLibrary library(MOSSGARDEN_PLUGIN_PATH);
    static loader::VstHost host;
    loader::VstEffect effect = createEffectOrExit(library, host);
    startReverb(effect, {1.0f, 0.8f, 0.5f});
    const int frames = static_cast<int>(state.range(0));
    std::vector<float> input = noise(frames);
    std::vector<float> output(frames);
    float* in = input.data();
    float* out = output.data();
    timeBlocks(state, frames, [&] {
        effect.process(&in, &out, frames);
        benchmark::DoNotOptimize(output.data());
    });
}

void BM_Lv2Run(benchmark::State& state)
{
    static loader::SharedLibrary library(MOSSGARDEN_LV2_BINARY_PATH);
    if (!library.isOpen()) cannotLoad(library.error());
    auto entry = library.function<const LV2_Descriptor* (*)(uint32_t)>("lv2_descriptor");
    if (entry == nullptr) cannotLoad(library.error());
    const LV2_Descriptor* descriptor = entry(0);
    const LV2_Feature* const features[] = {nullptr};
    LV2_Handle handle = descriptor->instantiate(descriptor, 44100.0, MOSSGARDEN_LV2_BUNDLE_PATH "/", features);
    float controls[3] = {1.0f, 0.8f, 0.5f};
    const int frames = static_cast<int>(state.range(0));
    std::vector<float> input = noise(frames);
    std::vector<float> output(frames);
    descriptor->connect_port(handle, 0, input.data());
    descriptor->connect_port(handle, 1, output.data());
    for (uint32_t i = 0; i < 3; ++i) descriptor->connect_port(handle, 2 + i, &controls[i]);
    descriptor->activate(handle);
    timeBlocks(state, frames, [&] {
        descriptor->run(handle, static_cast<uint32_t>(frames));
        benchmark::DoNotOptimize(output.data());
    });
    descriptor->deactivate(handle);
    descriptor->cleanup(handle);
}

}  // namespace

BENCHMARK(BM_VstProcessReplacing)->Arg(64);
BENCHMARK(BM_Lv2Run)->Arg(64);
BENCHMARK(BM_VstProcessReplacing)->Arg(256);
BENCHMARK(BM_Lv2Run)->Arg(256);
BENCHMARK(BM_VstProcessReplacing)->Arg(1024);
BENCHMARK(BM_Lv2Run)->Arg(1024);
BENCHMARK_MAIN();
