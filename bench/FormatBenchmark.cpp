// The LV2 edition's run against the VST edition's processReplacing, each
// through its built library as a host loads it, the same reverb settings and
// input, at 64, 256 and 1024 frames. The pairs are registered side by side;
// run with --benchmark_repetitions and compare each one's fastest.

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>
#include <lv2/core/lv2.h>

#include "VstInterface.h"

namespace {

void* load(const char* path)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        std::exit(1);
    }
    return library;
}

VstIntPtr VST_CALLBACK benchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

std::vector<float> noise(int frames)
{
    std::vector<float> block(frames);
    std::uint32_t seed = 1;
    for (float& sample : block) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-32f;
    }
    return block;
}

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
    static void* library = load(MOSSGARDEN_PLUGIN_PATH);
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
    AEffect* effect = entry(benchHost);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    effect->setParameter(effect, 0, 1.0f);
    effect->setParameter(effect, 1, 0.8f);
    effect->setParameter(effect, 2, 0.5f);
    const int frames = static_cast<int>(state.range(0));
    std::vector<float> input = noise(frames);
    std::vector<float> output(frames);
    float* in = input.data();
    float* out = output.data();
    timeBlocks(state, frames, [&] {
        effect->processReplacing(effect, &in, &out, frames);
        benchmark::DoNotOptimize(output.data());
    });
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

void BM_Lv2Run(benchmark::State& state)
{
    static void* library = load(MOSSGARDEN_LV2_BINARY_PATH);
    auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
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
