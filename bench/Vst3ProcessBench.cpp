// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The VST3 edition's process() against the VST 2.4 library's
// processReplacing, both loaded as a host loads them, on the same signal
// with the same parameter values. The two are timed in alternating order,
// round after round, and each keeps its fastest round: the machine's noise
// slows a round, never speeds one up.
//
//   mossgarden_vst3_bench [rounds]     default 21 rounds
//
// Pin it to one core for steady figures: taskset -c 3 mossgarden_vst3_bench

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SharedLibrary.h"
#include "VstInterface.h"
#include "Vst3Interface.h"

namespace {

constexpr int kBlockSizes[] = {64, 256, 1024};
// Samples per timed run: long enough that the clock's resolution does not
// matter, short enough that a round sees the same machine throughout.
constexpr long kSamplesPerRun = 1L << 19;

loader::SharedLibrary openLibrary(const char* path)
{
    loader::SharedLibrary library(path);
    if (!library.isOpen()) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, library.error().c_str());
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

// The VST 2.4 effect, ready at 44100 Hz with the values set.
AEffect* openVst(loader::SharedLibrary& library)
{
    auto entry = library.function<AEffect* (*)(audioMasterCallback)>("VSTPluginMain");
    if (entry == nullptr) std::exit(1);
    AEffect* effect = entry(benchHost);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, 1024, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    effect->setParameter(effect, 0, 1.0f);
    effect->setParameter(effect, 1, 0.84f);
    effect->setParameter(effect, 2, 0.3f);
    return effect;
}

// The VST3 object, set up and active at 44100 Hz with the same values.
struct Vst3Instance {
    vst3::IComponent* fComponent = nullptr;
    vst3::IAudioProcessor* fProcessor = nullptr;
    vst3::IEditController* fController = nullptr;
};

Vst3Instance openVst3(loader::SharedLibrary& library)
{
    auto entry = library.function<bool (*)(void*)>("ModuleEntry");
    auto getFactory = library.function<vst3::IPluginFactory* (*)()>("GetPluginFactory");
    if (entry == nullptr || getFactory == nullptr || !entry(nullptr)) std::exit(1);
    vst3::IPluginFactory* factory = getFactory();
    vst3::PClassInfo info{};
    factory->getClassInfo(0, &info);
    Vst3Instance instance;
    void* object = nullptr;
    if (factory->createInstance(info.cid, vst3::kIComponentId.bytes, &object) != vst3::kResultOk) std::exit(1);
    instance.fComponent = static_cast<vst3::IComponent*>(object);
    instance.fComponent->queryInterface(vst3::kIAudioProcessorId.bytes, &object);
    instance.fProcessor = static_cast<vst3::IAudioProcessor*>(object);
    instance.fComponent->queryInterface(vst3::kIEditControllerId.bytes, &object);
    instance.fController = static_cast<vst3::IEditController*>(object);
    instance.fComponent->initialize(nullptr);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 1024, 44100.0};
    instance.fProcessor->setupProcessing(&setup);
    vst3::SpeakerArrangement mono = vst3::kArrangementMono, monoOut = vst3::kArrangementMono;
    instance.fProcessor->setBusArrangements(&mono, 1, &monoOut, 1);
    instance.fComponent->setActive(1);
    instance.fProcessor->setProcessing(1);
    instance.fController->setParamNormalized(0, 1.0);
    instance.fController->setParamNormalized(1, static_cast<double>(0.84f));
    instance.fController->setParamNormalized(2, static_cast<double>(0.3f));
    return instance;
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
    loader::SharedLibrary vstLibrary = openLibrary(MOSSGARDEN_PLUGIN_PATH);
    loader::SharedLibrary vst3Library = openLibrary(MOSSGARDEN_VST3_MODULE_PATH);
    AEffect* effect = openVst(vstLibrary);
    Vst3Instance instance = openVst3(vst3Library);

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

        auto runVst = [&] { effect->processReplacing(effect, &in, &out, frames); };
        auto runVst3 = [&] { instance.fProcessor->process(&data); };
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

    instance.fProcessor->setProcessing(0);
    instance.fComponent->setActive(0);
    instance.fComponent->terminate();
    instance.fController->release();
    instance.fProcessor->release();
    instance.fComponent->release();
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
