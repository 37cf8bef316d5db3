// What one plug-in instance costs a host: the time from VSTPluginMain to a
// ready effect and back to closed, the resident memory each open instance
// adds, and processReplacing through the library.

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "VstInterface.h"
#include "mydsp.h"

namespace {

// The reverb's DSP instance, which every instance holds at least once.
constexpr double kDspInstanceBytes = sizeof(mydsp);

VstIntPtr VST_CALLBACK benchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

using EntryPoint = AEffect* (*)(audioMasterCallback);

EntryPoint loadEntryPoint()
{
    static EntryPoint entry = [] {
        const char* path = std::getenv("MOSSGARDEN_PLUGIN");
        void* library = dlopen(path != nullptr ? path : MOSSGARDEN_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::fprintf(stderr, "cannot load the plug-in: %s\n", dlerror());
            std::exit(1);
        }
        return reinterpret_cast<EntryPoint>(dlsym(library, "VSTPluginMain"));
    }();
    return entry;
}

VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstIntPtr value = 0, float opt = 0.0f)
{
    return effect->dispatcher(effect, opcode, 0, value, nullptr, opt);
}

AEffect* openReady(EntryPoint entry)
{
    AEffect* effect = entry(benchHost);
    dispatch(effect, effOpen);
    dispatch(effect, effSetSampleRate, 0, 44100.0f);
    dispatch(effect, effSetBlockSize, 512);
    dispatch(effect, effMainsChanged, 1);
    return effect;
}

void close(AEffect* effect)
{
    dispatch(effect, effMainsChanged, 0);
    dispatch(effect, effClose);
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
    EntryPoint entry = loadEntryPoint();
    for (auto _ : state) close(openReady(entry));
}
BENCHMARK(BM_OpenReadyAndClose)->Unit(benchmark::kMicrosecond);

void BM_ResidentMemoryPerInstance(benchmark::State& state)
{
    EntryPoint entry = loadEntryPoint();
    const int instances = static_cast<int>(state.range(0));
    double perInstance = 0.0;
    for (auto _ : state) {
        std::vector<AEffect*> effects;
        std::vector<float> block(512, 0.0f);
        const long before = residentBytes();
        for (int i = 0; i < instances; ++i) {
            AEffect* effect = openReady(entry);
            float* channel = block.data();
            effect->processReplacing(effect, &channel, &channel, 512);
            effects.push_back(effect);
        }
        perInstance = static_cast<double>(residentBytes() - before) / instances;
        for (AEffect* effect : effects) close(effect);
    }
    state.counters["resident_KiB_per_instance"] = perInstance / 1024.0;
    state.counters["ratio_to_dsp_instance"] = perInstance / kDspInstanceBytes;
}
BENCHMARK(BM_ResidentMemoryPerInstance)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProcessReplacingThroughLibrary(benchmark::State& state)
{
    AEffect* effect = openReady(loadEntryPoint());
    effect->setParameter(effect, 0, 1.0f);
    effect->setParameter(effect, 1, 0.8f);
    effect->setParameter(effect, 2, 0.5f);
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
        effect->processReplacing(effect, &in, &out, frames);
        benchmark::DoNotOptimize(output.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double samples = static_cast<double>(state.iterations()) * frames;
    state.counters["ns_per_sample"] = seconds * 1e9 / samples;
    state.counters["realtime_factor"] = samples / 44100.0 / seconds;
    close(effect);
}
BENCHMARK(BM_ProcessReplacingThroughLibrary)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace
