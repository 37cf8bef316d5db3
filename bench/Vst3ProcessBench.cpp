// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The VST3 edition's process() against the VST 2.4 library's
// processReplacing, both loaded as a host loads them, on the same signal
// with the same parameter values. The two are timed in alternating order,
// round after round, and each keeps its fastest round: the machine's noise
// slows a round, never speeds one up.
//
//   mossgarden_vst3_bench [rounds [vst2-library vst3-module]]
//
// 21 rounds by default, the libraries this build made unless named (another
// build's, to compare two builds).
//
// Pin it to one core for steady figures: taskset -c 3 mossgarden_vst3_bench

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchmarkLibraries.h"
#include "Vst3Host.h"
#include "VstPlugin.h"

namespace {

constexpr int kBlockSizes[] = {64, 256, 1024};
// Samples per timed run: long enough that the clock's resolution does not
// matter, short enough that a round sees the same machine throughout.
constexpr long kSamplesPerRun = 1L << 19;

// The first class of the module's factory.
vst3::Uid firstClassId(vst3::IPluginFactory* factory)
{
    vst3::PClassInfo info{};
    vst3::Uid id{};
    if (factory->getClassInfo(0, &info) == vst3::kResultOk) std::copy(info.cid, info.cid + 16, id.bytes);
    return id;
}

template <typename Body>
double nanosecondsPerSample(int frames, Body&& body)
{
    const long blocks = kSamplesPerRun / frames;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < blocks; ++i) body();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds * 1e9 / (static_cast<double>(blocks) * frames);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string vstPath = argc > 3 ? argv[2] : MOSSGARDEN_PLUGIN_PATH;
    const std::string vst3Path = argc > 3 ? argv[3] : MOSSGARDEN_VST3_MODULE_PATH;

    // The VST 2.4 effect and the VST3 object, each ready at 44100 Hz with
    // the same values.
    loader::VstLibrary vstLibrary(vstPath);
    loader::VstHost host;
    loader::VstEffect effect = createEffectOrExit(vstLibrary, host);
    startReverb(effect, {1.0f, 0.84f, 0.3f});

    vst3host::Module module(vst3Path);
    if (module.factory() == nullptr) cannotLoad(module.error());
    vst3host::Instance instance(module.factory(), firstClassId(module.factory()));
    if (!instance.error().empty()) cannotLoad(instance.error());
    if (!instance.start(44100.0, 1024)) cannotLoad("the VST3 object refused to start");
    instance.controller()->setParamNormalized(0, 1.0);
    instance.controller()->setParamNormalized(1, static_cast<double>(0.84f));
    instance.controller()->setParamNormalized(2, static_cast<double>(0.3f));

    std::printf("%-6s %14s %14s %8s   (fastest of %d interleaved rounds, ns per sample)\n", "frames",
                "processReplacing", "VST3 process", "ratio", rounds);
    for (int frames : kBlockSizes) {
        std::vector<float> input = noise(frames), output(frames);
        float* in = input.data();
        float* out = output.data();
        vst3::AudioBusBuffers inputBus{1, 0, {&in}};
        vst3::AudioBusBuffers outputBus{1, 0, {&out}};
        vst3::ProcessData data{};
        data.symbolicSampleSize = vst3::kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;

        auto runVst = [&] { effect.process(&in, &out, frames); };
        auto runVst3 = [&] { instance.process(data); };
        double bestVst = 1e300, bestVst3 = 1e300;
        for (int round = 0; round < rounds; ++round) {
            // Alternate which goes first, so that neither always follows the
            // other's cache state.
            if (round % 2 == 0) {
                bestVst = std::min(bestVst, nanosecondsPerSample(frames, runVst));
                bestVst3 = std::min(bestVst3, nanosecondsPerSample(frames, runVst3));
            } else {
                bestVst3 = std::min(bestVst3, nanosecondsPerSample(frames, runVst3));
                bestVst = std::min(bestVst, nanosecondsPerSample(frames, runVst));
            }
        }
        std::printf("%-6d %14.3f %14.3f %8.3f\n", frames, bestVst, bestVst3, bestVst3 / bestVst);
    }

    instance.stop();
    return 0;
}
