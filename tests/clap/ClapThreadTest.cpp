// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The CLAP edition under a host's two threads: the main thread saves and
// loads the state while the audio thread processes and resets. No value the
// host gave may be lost, and, built with ThreadSanitizer, no access may race.

#include <vector>

#include <gtest/gtest.h>

#include "ClapTestSupport.h"
#include "PluginHost.h"
#include "Samples.h"
#include "ValueRaces.h"

namespace {

class ClapHostSide final : public races::HostSide {
public:
    explicit ClapHostSide(ClapInstance& instance) : fInstance(instance) {}

    std::vector<unsigned char> save() override
    {
        std::vector<std::uint8_t> state;
        return fInstance.save(state, 5) ? state : std::vector<unsigned char>{};
    }
    bool load(const std::vector<unsigned char>& state) override { return fInstance.load(state, 5); }
    double value(int index) override { return fInstance.value(static_cast<clap_id>(index)); }

private:
    ClapInstance& fInstance;
};

TEST(ClapThreads, SavesAndLoadsLoseNothingWhileAnotherThreadProcessesAndResets)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance instance(module);
    ASSERT_TRUE(instance.activate(48000, 480));
    const clap_plugin* plugin = instance.plugin();
    ASSERT_TRUE(plugin->start_processing(plugin));
    std::vector<float> input = testSignal(64, 3u), output(64);
    long step = 0;
    // Every other block ends with a reset, so that the main thread's calls
    // keep landing inside one.
    auto audioStep = [&] {
        instance.process(input.data(), output.data(), 64, nullptr);
        if (++step % 2 != 0) return false;
        plugin->reset(plugin);
        return true;
    };
    ClapHostSide host(instance);
    const races::Tally tally = races::run(host, 100000, audioStep);
    races::expectNothingLost("CLAP", tally);

    // The DSP itself holds the values loaded last: after a reset it renders
    // as the VST 2.4 library set to them.
    plugin->reset(plugin);
    const std::vector<float> signal = testSignal(4800, 9u);
    std::vector<float> rendered(signal.size()), expected(signal.size());
    for (std::size_t at = 0; at < signal.size(); at += 480)
        instance.process(signal.data() + at, rendered.data() + at, 480, nullptr);
    PluginHost vst(libraryPath("Mossgarden.so"));
    ASSERT_NE(vst.open(), nullptr);
    vst.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    for (int i = 0; i < races::kValueCount; ++i) vst.setParameter(i, tally.fLastValues[i]);
    std::vector<float> in = signal;
    for (std::size_t at = 0; at < signal.size(); at += 480) {
        float* inChannel[1] = {in.data() + at};
        float* outChannel[1] = {expected.data() + at};
        vst.process(inChannel, outChannel, 480);
    }
    EXPECT_TRUE(sameBits(rendered, expected));
    plugin->stop_processing(plugin);
}

}  // namespace
