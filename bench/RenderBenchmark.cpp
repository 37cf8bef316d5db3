// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Effect-mode rendering at 44100 Hz, block by block, as a host drives it:
// each variant of the render against the baseline (the straightforward
// per-sample flow, oracle/ReferenceRender) at the same block size. The two
// run in alternating batches on the same instance, so that both see the same
// machine load and the same memory placement; every variant is bit-exact, so
// they can share the instance's state. Reported per benchmark:
//   ns_per_sample           the variant's time per sample
//   baseline_ns_per_sample  the baseline's, measured alongside
//   ratio_to_baseline       the first over the second
//   realtime_factor         how many times faster than real time the variant runs

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "ReferenceRender.h"
#include "ReverbKernel.h"
#include "mydsp.h"

namespace {

constexpr int kSampleRate = 44100;
constexpr unsigned kFlushToZero = 0x8000;
// Samples per timed batch: long enough for the clock, short enough for the
// alternation to follow changes in the machine's load.
constexpr int kBatchSamples = 16384;

using RenderFunction = void (*)(mydsp&, int, float**, float**);

void renderProduct(mydsp& reverb, int count, float** inputs, float** outputs) { reverb.render(count, inputs, outputs); }

// The variants behind mydsp::render, for the record: the one for processors
// without AVX, and the plain per-sample path that short delays fall back to.
void renderSse2(mydsp& reverb, int count, float** inputs, float** outputs)
{
    reverb::renderSse2(reverb, count, inputs[0], outputs[0]);
}

void renderPlain(mydsp& reverb, int count, float** inputs, float** outputs)
{
    reverb::renderPlain(reverb, count, inputs[0], outputs[0]);
}

std::vector<float> noise(int length)
{
    std::vector<float> samples(static_cast<std::size_t>(length));
    std::uint32_t state = 0x2545F491u;
    for (float& sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<std::int32_t>(state)) * (0.5f / 2147483648.0f);
    }
    return samples;
}

class Batch {
public:
    Batch(mydsp& reverb, int frames)
        : fReverb(reverb),
          fFrames(frames),
          fBlocks(std::max(1, kBatchSamples / frames)),
          fInput(noise(frames)),
          fOutput(static_cast<std::size_t>(frames))
    {
    }

    // Renders one batch and returns its duration in nanoseconds.
    double time(RenderFunction render)
    {
        float* inputs[1] = {fInput.data()};
        float* outputs[1] = {fOutput.data()};
        const auto start = std::chrono::steady_clock::now();
        for (int block = 0; block < fBlocks; ++block) {
            render(fReverb, fFrames, inputs, outputs);
            benchmark::DoNotOptimize(fOutput.data());
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }

    double samples() const { return static_cast<double>(fBlocks) * fFrames; }

private:
    mydsp& fReverb;
    int fFrames;
    int fBlocks;
    std::vector<float> fInput;
    std::vector<float> fOutput;
};

void compareWithBaseline(benchmark::State& state, RenderFunction variant)
{
    const int frames = static_cast<int>(state.range(0));
    auto reverb = std::make_unique<mydsp>();
    reverb->prepare(kSampleRate);
    reverb->fBypass = 1.0f;
    reverb->fWet = 0.3f;
    reverb->fRes = 0.84f;
    Batch batch(*reverb, frames);

    // The plug-in's audio path switches flush-to-zero on before each block.
    const unsigned savedCsr = _mm_getcsr();
    _mm_setcsr(savedCsr | kFlushToZero);
    // Let the tail build up, so that the lines hold real signal when timing starts.
    for (int i = 0; i < 4 * kSampleRate / kBatchSamples; ++i) batch.time(variant);

    double variantNs = 0.0;
    double baselineNs = 0.0;
    for (auto _ : state) {
        const double ns = batch.time(variant);
        variantNs += ns;
        state.SetIterationTime(ns * 1e-9);
        baselineNs += batch.time(renderReference);
    }
    _mm_setcsr(savedCsr);

    const double samples = static_cast<double>(state.iterations()) * batch.samples();
    const double nsPerSample = variantNs / samples;
    state.counters["ns_per_sample"] = nsPerSample;
    state.counters["baseline_ns_per_sample"] = baselineNs / samples;
    state.counters["ratio_to_baseline"] = variantNs / baselineNs;
    state.counters["realtime_factor"] = 1e9 / kSampleRate / nsPerSample;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
}

void productRender(benchmark::State& state) { compareWithBaseline(state, renderProduct); }
void sse2Render(benchmark::State& state) { compareWithBaseline(state, renderSse2); }
void plainRender(benchmark::State& state) { compareWithBaseline(state, renderPlain); }

}  // namespace

BENCHMARK(productRender)->Arg(64)->Arg(256)->Arg(1024)->UseManualTime();
BENCHMARK(sse2Render)->Arg(64)->Arg(256)->Arg(1024)->UseManualTime();
BENCHMARK(plainRender)->Arg(64)->Arg(256)->Arg(1024)->UseManualTime();

BENCHMARK_MAIN();
