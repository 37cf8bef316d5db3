// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The CLAP edition's process against the VST edition's processReplacing,
// both through their built libraries, on the same signal with the reverb
// open. The two are timed in alternating rounds (which goes first alternates
// too), so that the machine's slow and fast seconds fall on both alike, and
// each side's fastest round counts.
//
//   mossgarden_clap_bench [rounds]      default 21 rounds
//
// Run it pinned to one core (scripts/bench.sh does) for steady figures.
//
// The VST edition leaves the thread in flush-to-zero, so the CLAP process
// then finds it set. The third column is a host that clears it before every
// block, as one that keeps the processor's default mode does: the plug-in
// then sets it for the block and gives the host's mode back after.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <xmmintrin.h>

#include "ClapTestHost.h"
#include "PluginHost.h"

namespace {

// 262144 samples, a multiple of every block size tried in main, so the loops that step by block
// end exactly at the buffers' end: 8192 blocks of 32, or 64 blocks of 4096.
constexpr std::size_t kFramesPerRound = 1 << 18;

struct Sides {
    double vst = 1e300;
    double clap = 1e300;
    double clapWithoutFlushing = 1e300;
};

std::vector<float> noise(std::size_t length)
{
    std::vector<float> signal(length);
    // Xorshift needs a nonzero seed, since zero would map to itself forever. The fixed seed gives
    // every run the same signal.
    std::uint32_t state = 0x13579BDFu;
    for (float& sample : signal) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Reading the 32 bits as signed and scaling by 2^-32 puts the samples between -0.5 and
        // 0.5.
        sample = static_cast<float>(static_cast<std::int32_t>(state)) * 0x1p-32f;
    }
    return signal;
}

template <typename Body>
double secondsOf(Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;

    PluginHost vst(libraryPath("Mossgarden.so"));
    AEffect* effect = vst.open();
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance clap(module);
    if (effect == nullptr || clap.plugin() == nullptr) {
        std::fprintf(stderr, "cannot load the libraries\n");
        return 1;
    }
    vst.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    vst.dispatch(effMainsChanged, 0, 1);
    ClapEventList opening;
    const float values[] = {1.0f, 0.8f, 0.35f};
    for (int i = 0; i < 3; ++i) {
        vst.setParameter(i, values[i]);
        opening.addParameter(0, static_cast<clap_id>(i), values[i]);
    }
    clap.flush(opening);
    if (!clap.activate(48000, 4096)) return 1;

    const std::vector<float> input = noise(kFramesPerRound);
    std::vector<float> output(kFramesPerRound);
    const clap_plugin* plugin = clap.plugin();
    ClapEventList none;

    std::printf("%-8s %14s %14s %8s %18s\n", "block", "VST ns/sample", "CLAP ns/sample", "CLAP/VST",
                "CLAP, host no FTZ");
    for (std::uint32_t block : {32u, 64u, 256u, 1024u, 4096u}) {
        auto runVst = [&] {
            for (std::size_t at = 0; at < kFramesPerRound; at += block) {
                float* in[1] = {const_cast<float*>(input.data()) + at};
                float* out[1] = {output.data() + at};
                effect->processReplacing(effect, in, out, static_cast<VstInt32>(block));
            }
        };
        float* inChannel[1];
        float* outChannel[1];
        clap_audio_buffer inBuffer{inChannel, nullptr, 1, 0, 0};
        clap_audio_buffer outBuffer{outChannel, nullptr, 1, 0, 0};
        clap_process process{};
        process.steady_time = -1;
        process.frames_count = block;
        process.audio_inputs = &inBuffer;
        process.audio_outputs = &outBuffer;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = none.list();
        auto runClap = [&] {
            for (std::size_t at = 0; at < kFramesPerRound; at += block) {
                inChannel[0] = const_cast<float*>(input.data()) + at;
                outChannel[0] = output.data() + at;
                plugin->process(plugin, &process);
            }
        };
        auto runClapWithoutFlushing = [&] {
            for (std::size_t at = 0; at < kFramesPerRound; at += block) {
                inChannel[0] = const_cast<float*>(input.data()) + at;
                outChannel[0] = output.data() + at;
                _mm_setcsr(_mm_getcsr() & ~0x8000u);
                plugin->process(plugin, &process);
            }
        };
        runVst();
        runClap();
        Sides best;
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                best.vst = std::min(best.vst, secondsOf(runVst));
                best.clap = std::min(best.clap, secondsOf(runClap));
                best.clapWithoutFlushing = std::min(best.clapWithoutFlushing, secondsOf(runClapWithoutFlushing));
            } else {
                best.clapWithoutFlushing = std::min(best.clapWithoutFlushing, secondsOf(runClapWithoutFlushing));
                best.clap = std::min(best.clap, secondsOf(runClap));
                best.vst = std::min(best.vst, secondsOf(runVst));
            }
        }
        const double perSample = 1e9 / kFramesPerRound;
        std::printf("%-8u %14.3f %14.3f %8.3f %18.3f\n", block, best.vst * perSample, best.clap * perSample,
                    best.clap / best.vst, best.clapWithoutFlushing * perSample);
    }
    return 0;
}
