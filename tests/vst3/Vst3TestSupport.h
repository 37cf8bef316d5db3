// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// Renders the same signal through the VST3 bundle and through the VST 2.4
// library, for comparisons bit for bit.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "FloatingPointMode.h"
#include "PluginHost.h"
#include "Samples.h"
#include "Vst3Host.h"

namespace vst3test {

using ::sameBits;
using ::testSignal;

// The loader's VST3 host as the tests use it: a step that fails fails the
// calling test, and so does an object that outlives the host's last release.
class Module : public vst3host::Module {
public:
    explicit Module(const std::string& path) : vst3host::Module(path)
    {
        if (!error().empty()) ADD_FAILURE() << error();
    }
};

class Instance : public vst3host::Instance {
public:
    Instance(vst3::IPluginFactory* factory, const vst3::Uid& classId) : vst3host::Instance(factory, classId)
    {
        if (!error().empty()) ADD_FAILURE() << error();
    }
    ~Instance() { EXPECT_EQ(close(), 0u) << "the host's last release must destroy the object"; }
};

// The module of a bundle the build made, by the bundle's name.
inline std::string bundleModulePath(const char* bundleName)
{
    return vst3host::bundleModulePath(libraryPath(bundleName));
}

// A parameter value taking effect at a sample of the signal. Values are
// floats, so that the VST 2.4 library receives exactly what the VST3 host
// sends.
struct Automation {
    std::size_t atSample;
    int parameter;
    float value;
};

// clearFlushToZero (FloatingPointMode.h) runs before every block, as a host thread
// may have neither bit set; a plug-in that relies on them being set fails
// the comparison.
using ::clearFlushToZero;

// Restores the calling thread's floating-point mode when a test ends.
class SavedFloatingPointMode {
public:
    SavedFloatingPointMode() : fSaved(floatcontrol::read()) {}
    ~SavedFloatingPointMode() { floatcontrol::write(fSaved); }

private:
    std::uint64_t fSaved;
};

// The VST 2.4 library at the rate, the automation applied between blocks:
// a block is split where a value changes inside it.
inline std::vector<float> renderThroughVst(double rate, const std::vector<float>& signal,
                                           const std::vector<int>& blocks, const std::vector<Automation>& automation)
{
    SavedFloatingPointMode mode;
    PluginHost host(libraryPath("Mossgarden.so"));
    EXPECT_NE(host.open(), nullptr);
    if (host.effect() == nullptr) return {};
    host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    std::vector<float> input = signal;
    std::vector<float> output(signal.size(), -7.0f);
    std::size_t position = 0, block = 0, next = 0;
    while (position < signal.size()) {
        std::size_t end = position + static_cast<std::size_t>(blocks[block++ % blocks.size()]);
        if (end > signal.size()) end = signal.size();
        do {
            while (next < automation.size() && automation[next].atSample <= position) {
                host.setParameter(automation[next].parameter, automation[next].value);
                ++next;
            }
            std::size_t stop = end;
            if (next < automation.size() && automation[next].atSample < stop) stop = automation[next].atSample;
            float* in = input.data() + position;
            float* out = output.data() + position;
            clearFlushToZero();
            host.process(&in, &out, static_cast<VstInt32>(stop - position));
            position = stop;
        } while (position < end);
    }
    return output;
}

// The VST3 instance (started by the caller) over the same blocks, each
// value sent as a point at its offset inside the block; flush-to-zero is
// cleared before every block.
inline std::vector<float> renderThroughVst3(vst3host::Instance& instance, const std::vector<float>& signal,
                                            const std::vector<int>& blocks, const std::vector<Automation>& automation,
                                            bool inPlace)
{
    SavedFloatingPointMode mode;
    std::vector<float> input = signal;
    std::vector<float> output(signal.size(), -7.0f);
    std::size_t position = 0, block = 0, next = 0;
    vst3host::ParameterChanges changes;
    while (position < signal.size() || block == 0) {
        std::size_t frames = static_cast<std::size_t>(blocks[block++ % blocks.size()]);
        if (position + frames > signal.size()) frames = signal.size() - position;
        changes.clear();
        while (next < automation.size() && automation[next].atSample < position + (frames > 0 ? frames : 1)) {
            changes.add(static_cast<vst3::ParamID>(automation[next].parameter),
                        static_cast<vst3::int32>(automation[next].atSample - position), automation[next].value);
            ++next;
        }
        float* in = input.data() + position;
        float* out = inPlace ? in : output.data() + position;
        clearFlushToZero();
        EXPECT_EQ(instance.process(in, out, static_cast<int>(frames), &changes), vst3::kResultOk);
        position += frames;
    }
    return inPlace ? input : output;
}

// The first class of the module's factory.
inline vst3::Uid firstClassId(vst3::IPluginFactory* factory)
{
    vst3::PClassInfo info{};
    vst3::Uid id{};
    if (factory != nullptr && factory->getClassInfo(0, &info) == vst3::kResultOk) std::memcpy(id.bytes, info.cid, 16);
    return id;
}

// The product's bundle, loaded once per test.
class Vst3Fixture : public ::testing::Test {
protected:
    Vst3Fixture() : fModule(bundleModulePath("Mossgarden.vst3")) {}

    std::unique_ptr<Instance> makeInstance()
    {
        return std::make_unique<Instance>(fModule.factory(), firstClassId(fModule.factory()));
    }

    Module fModule;
};

}  // namespace vst3test
