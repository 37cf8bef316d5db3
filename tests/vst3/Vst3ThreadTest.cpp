// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The VST3 edition under a host's two threads: the UI thread saves, loads and
// sets values while the audio thread processes and reactivates (as Ardour
// does after an export). No value the host gave may be lost, and, built with
// ThreadSanitizer, no access may race.

#include <vector>

#include <gtest/gtest.h>

#include "ValueRaces.h"
#include "Vst3TestSupport.h"

namespace {

using Vst3Threads = vst3test::Vst3Fixture;

class Vst3HostSide final : public races::HostSide {
public:
    explicit Vst3HostSide(vst3host::Instance& instance) : fInstance(instance) {}

    std::vector<unsigned char> save() override
    {
        vst3host::MemoryStream stream;
        if (fInstance.component()->getState(&stream) != vst3::kResultOk) return {};
        return stream.bytes();
    }
    bool load(const std::vector<unsigned char>& state) override
    {
        vst3host::MemoryStream stream(state);
        return fInstance.component()->setState(&stream) == vst3::kResultOk;
    }
    double value(int index) override { return fInstance.controller()->getParamNormalized(index); }
    bool set(int index, double value) override
    {
        return fInstance.controller()->setParamNormalized(index, value) == vst3::kResultOk;
    }

private:
    vst3host::Instance& fInstance;
};

TEST_F(Vst3Threads, SavesLoadsAndSetsLoseNothingWhileAnotherThreadProcessesAndReactivates)
{
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(48000.0, 64));
    std::vector<float> input = vst3test::testSignal(64, 3u), output(64);
    long step = 0;
    // Every other block ends with a reactivation, so that the host side's
    // calls keep landing inside one.
    auto audioStep = [&] {
        instance->process(input.data(), output.data(), 64);
        if (++step % 2 != 0) return false;
        instance->processor()->setProcessing(0);
        instance->component()->setActive(0);
        instance->component()->setActive(1);
        instance->processor()->setProcessing(1);
        return true;
    };
    Vst3HostSide host(*instance);
    const races::Tally tally = races::run(host, 100000, audioStep);
    races::expectNothingLost("VST3", tally);

    // The DSP itself holds the values the host gave last: after a clearing
    // reactivation it renders as the VST 2.4 library set to them.
    instance->processor()->setProcessing(0);
    instance->component()->setActive(0);
    instance->component()->setActive(1);
    instance->processor()->setProcessing(1);
    const float* last = tally.fLastValues;
    const std::vector<float> signal = vst3test::testSignal(4800, 9u);
    const std::vector<vst3test::Automation> values = {{0, 0, last[0]}, {0, 1, last[1]}, {0, 2, last[2]}};
    EXPECT_TRUE(vst3test::sameBits(vst3test::renderThroughVst3(*instance, signal, {480}, {}, false),
                                   vst3test::renderThroughVst(48000.0, signal, {480}, values)));
}

}  // namespace
