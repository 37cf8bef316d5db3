// Effect-mode rendering at 44100 Hz, block by block, as a host drives it:
// the baseline (the straightforward per-sample flow) and the product's render
// at the same block sizes, each reporting ns per sample, its ratio to the
// baseline and how many times faster than real time it runs.

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ReferenceRender.h"
#include "ReverbKernel.h"
#include "mydsp.h"

namespace {

constexpr int kSampleRate = 44100;
constexpr unsigned kFlushToZero = 0x8000;

using RenderFunction = void (*)(mydsp&, int, float**, float**);

void renderProduct(mydsp& reverb, int count, float** inputs, float** outputs)
{
    reverb.render(count, inputs, outputs);
}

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

// ns per sample of the baseline's most recent run, per block size, so that
// the other variants can report their ratio in the same run.
std::map<int, double>& baselineNsPerSample()
{
    static std::map<int, double> figures;
    return figures;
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

void runRender(benchmark::State& state, RenderFunction render, bool isBaseline)
{
    const int frames = static_cast<int>(state.range(0));
    auto reverb = std::make_unique<mydsp>();
    reverb->prepare(kSampleRate);
    reverb->fBypass = 1.0f;
    reverb->fWet = 0.3f;
    reverb->fRes = 0.84f;

    std::vector<float> input = noise(frames);
    std::vector<float> output(static_cast<std::size_t>(frames));
    float* inputs[1] = {input.data()};
    float* outputs[1] = {output.data()};

    // Let the tail build up, so that the lines hold real signal when timing starts.
    for (int block = 0; block < 4 * kSampleRate / frames; ++block) render(*reverb, frames, inputs, outputs);

    // The plug-in's audio path switches flush-to-zero on before each block.
    const unsigned savedCsr = _mm_getcsr();
    _mm_setcsr(savedCsr | kFlushToZero);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        render(*reverb, frames, inputs, outputs);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    _mm_setcsr(savedCsr);

    const double samples = static_cast<double>(state.iterations()) * frames;
    const double nsPerSample = std::chrono::duration<double, std::nano>(elapsed).count() / samples;
    state.counters["ns_per_sample"] = nsPerSample;
    state.counters["realtime_factor"] = 1e9 / kSampleRate / nsPerSample;
    if (isBaseline) baselineNsPerSample()[frames] = nsPerSample;
    auto baseline = baselineNsPerSample().find(frames);
    if (baseline != baselineNsPerSample().end()) state.counters["ratio_to_baseline"] = nsPerSample / baseline->second;
    state.SetItemsProcessed(state.iterations() * frames);
}

void baselineRender(benchmark::State& state) { runRender(state, renderReference, true); }
void productRender(benchmark::State& state) { runRender(state, renderProduct, false); }
void sse2Render(benchmark::State& state) { runRender(state, renderSse2, false); }
void plainRender(benchmark::State& state) { runRender(state, renderPlain, false); }

}  // namespace

// The baseline runs first at each block size; the variants after it read its figure.
BENCHMARK(baselineRender)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(productRender)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(sse2Render)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(plainRender)->Arg(64)->Arg(256)->Arg(1024);

BENCHMARK_MAIN();
