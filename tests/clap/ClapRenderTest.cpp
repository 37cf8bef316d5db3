// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Audio through the CLAP library against the VST library: the same signal,
// rate and parameter changes must give the same bits. The VST reference
// applies each change by splitting its block at the change's frame, which is
// what a CLAP parameter event inside a block means.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ClapTestSupport.h"
#include "FloatingPointMode.h"
#include "PluginHost.h"
#include "Samples.h"

namespace {

struct Change {
    std::size_t frame;
    clap_id id;
    float value;
};

// Every comparison here renders Samples.h's signal from this seed.
constexpr std::uint32_t kSignalSeed = 0x2468ACE1u;

std::size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return i;
    return a.size();
}

// The reverb opened up, set before the rate as a host restoring a project
// would: the CLAP edition must keep them through activate.
const std::vector<Change> kOpening = {{0, 0, 1.0f}, {0, 1, 0.8f}, {0, 2, 0.35f}};

std::vector<float> renderVst(double rate, const std::vector<float>& signal, const std::vector<int>& blocks,
                             const std::vector<Change>& changes)
{
    PluginHost host(libraryPath("Mossgarden.so"));
    EXPECT_NE(host.open(), nullptr);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    // Values set after the rate, as a host may set them.
    for (const Change& change : kOpening) host.setParameter(static_cast<VstInt32>(change.id), change.value);
    std::vector<float> input = signal;
    std::vector<float> output(signal.size(), -7.0f);
    std::size_t position = 0, block = 0, next = 0;
    while (position < signal.size()) {
        const std::size_t end = std::min(signal.size(), position + blocks[block++ % blocks.size()]);
        while (position < end) {
            while (next < changes.size() && changes[next].frame <= position) {
                host.setParameter(static_cast<VstInt32>(changes[next].id), changes[next].value);
                ++next;
            }
            const std::size_t stop = next < changes.size() ? std::min(end, changes[next].frame) : end;
            float* in[1] = {input.data() + position};
            float* out[1] = {output.data() + position};
            host.process(in, out, static_cast<VstInt32>(stop - position));
            position = stop;
        }
    }
    return output;
}

std::vector<float> renderClap(double rate, const std::vector<float>& signal, const std::vector<int>& blocks,
                              const std::vector<Change>& changes, bool inPlace)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance instance(module);
    ClapEventList opening;
    for (const Change& change : kOpening) opening.addParameter(0, change.id, change.value);
    instance.flush(opening);
    EXPECT_TRUE(instance.activate(rate));
    std::vector<float> input = signal;
    std::vector<float> output(signal.size(), -7.0f);
    std::size_t position = 0, block = 0, next = 0;
    while (position < signal.size()) {
        const std::size_t end = std::min(signal.size(), position + blocks[block++ % blocks.size()]);
        ClapEventList events;
        for (; next < changes.size() && changes[next].frame < end; ++next)
            events.addParameter(static_cast<std::uint32_t>(changes[next].frame - position), changes[next].id,
                                changes[next].value);
        float* in = input.data() + position;
        float* out = inPlace ? in : output.data() + position;
        EXPECT_EQ(instance.process(in, out, static_cast<std::uint32_t>(end - position), &events),
                  CLAP_PROCESS_CONTINUE);
        EXPECT_FALSE(flushToZeroIsSet()) << "the host's mode comes back after the block";
        position = end;
    }
    return inPlace ? input : output;
}

// Changes inside blocks and on block edges (multiples of 64 and of 4096).
const std::vector<Change> kChanges = {{64, 1, 0.3f},    {100, 2, 0.9f},   {4096, 1, 0.95f}, {4097, 0, 0.0f},
                                      {5000, 0, 1.0f},  {5000, 2, 0.1f},  {8191, 1, 0.05f}, {8192, 2, 0.6f},
                                      {11111, 1, 0.7f}, {12287, 2, 0.25f}};

TEST(ClapRender, BitIdenticalToTheVstLibraryAtEveryRateAndBlockPattern)
{
    const std::vector<float> signal = testSignal(14000, kSignalSeed);
    const double rates[] = {8000, 11025, 44100, 48000, 96000, 192000};
    const std::vector<std::vector<int>> patterns = {{1}, {64}, {4096}, {37, 512, 1, 4096, 100}};
    for (double rate : rates) {
        for (const std::vector<int>& blocks : patterns) {
            const std::vector<float> expected = renderVst(rate, signal, blocks, kChanges);
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(testing::Message() << "rate " << rate << ", first block " << blocks[0]
                                                << (inPlace ? ", in place" : ", separate buffers"));
                const std::vector<float> rendered = renderClap(rate, signal, blocks, kChanges, inPlace);
                EXPECT_TRUE(sameBits(rendered, expected))
                    << "first difference at " << firstDifference(rendered, expected);
            }
        }
    }
}

// A long host list: every change still lands on its frame.
TEST(ClapRender, AThousandChangesInOneBlockEachAtItsFrame)
{
    const std::vector<float> signal = testSignal(4096, kSignalSeed);
    std::vector<Change> changes;
    for (std::size_t i = 0; i < 1000; ++i)
        changes.push_back({i * 4 + (i % 3), static_cast<clap_id>(1 + i % 2), static_cast<float>(i % 17) / 16.0f});
    EXPECT_TRUE(sameBits(renderClap(44100, signal, {4096}, changes, false), renderVst(44100, signal, {4096}, changes)));
}

// A rate the VST path truncates: the CLAP double goes through the same guard.
TEST(ClapRender, FractionalRatesTruncateAsInTheVstPath)
{
    const std::vector<float> signal = testSignal(6000, kSignalSeed);
    for (double rate : {48000.7, 22050.999}) {
        SCOPED_TRACE(rate);
        EXPECT_TRUE(
            sameBits(renderClap(rate, signal, {256}, {}, false), renderVst(static_cast<int>(rate), signal, {256}, {})));
    }
}

// Hosts that misbehave get a defined result; each case says which.
class ClapProcessEdges : public testing::Test {
protected:
    ClapProcessEdges() : fModule(libraryPath("Mossgarden.clap")), fInstance(fModule) {}

    ClapModule fModule;
    ClapInstance fInstance;
};

TEST_F(ClapProcessEdges, ProcessBeforeActivateIsAnError)
{
    std::vector<float> in(64, 0.5f), out(64, -7.0f);
    EXPECT_EQ(fInstance.process(in.data(), out.data(), 64, nullptr), CLAP_PROCESS_ERROR);
    EXPECT_EQ(out[0], -7.0f);
}

TEST_F(ClapProcessEdges, MissingBuffersGiveSilenceAndTheChangesStillApply)
{
    ASSERT_TRUE(fInstance.activate(44100));
    std::vector<float> in(64, 0.5f), out(64, -7.0f);
    ClapEventList events;
    events.addParameter(10, 2, 0.75);
    EXPECT_EQ(fInstance.process(nullptr, out.data(), 64, &events), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
    EXPECT_EQ(fInstance.value(2), 0.75f);

    // The same with more events than one pass takes: the silence still
    // covers the whole block.
    ClapEventList many;
    for (std::uint32_t i = 0; i < 600; ++i) many.addParameter(i / 10, 1, (i % 10) / 10.0);
    std::fill(out.begin(), out.end(), -7.0f);
    EXPECT_EQ(fInstance.process(nullptr, out.data(), 64, &many), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
    EXPECT_EQ(fInstance.value(1), 0.9f);

    ClapEventList more;
    more.addParameter(0, 1, 0.25);
    EXPECT_EQ(fInstance.process(in.data(), nullptr, 64, &more), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(in, std::vector<float>(64, 0.5f));
    EXPECT_EQ(fInstance.value(1), 0.25f);
}

TEST_F(ClapProcessEdges, ZeroFramesAppliesTheChangesOnly)
{
    ASSERT_TRUE(fInstance.activate(44100));
    std::vector<float> in(8, 0.5f), out(8, -7.0f);
    ClapEventList events;
    events.addParameter(0, 0, 1.0);
    events.addParameter(5, 1, 0.125);
    // Beyond the float range: the largest host value there is, so 1.
    events.addParameter(6, 2, 1e300);
    EXPECT_EQ(fInstance.process(in.data(), out.data(), 0, &events), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(out, std::vector<float>(8, -7.0f));
    EXPECT_EQ(fInstance.value(0), 1.0);
    EXPECT_EQ(fInstance.value(1), 0.125);
    EXPECT_EQ(fInstance.value(2), 1.0);
}

// Unknown ids, NaN values, events of other types or spaces and events too
// short for their record change nothing: the render is the untouched one.
TEST_F(ClapProcessEdges, EventsThatMeanNothingChangeNothing)
{
    ASSERT_TRUE(fInstance.activate(44100));
    const std::vector<float> signal = testSignal(512, kSignalSeed);
    ClapEventList junk;
    junk.addParameter(3, 3, 0.5);
    junk.addParameter(4, CLAP_INVALID_ID, 0.5);
    junk.addParameter(5, 1, std::nan(""));
    junk.addNote(CLAP_EVENT_NOTE_ON, 6, 60, 1.0);
    junk.addMidi(7, 0xB0, 123, 0);
    clap_event_param_value foreign{};
    foreign.header = {sizeof(foreign), 8, 7, CLAP_EVENT_PARAM_VALUE, 0};
    foreign.param_id = 2;
    foreign.value = 1.0;
    junk.addRaw(&foreign, sizeof(foreign));
    clap_event_param_value shortened = foreign;
    shortened.header = {sizeof(foreign) - 8, 9, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    junk.addRaw(&shortened, sizeof(shortened));
    clap_event_param_value modulation = foreign;
    modulation.header = {sizeof(foreign), 10, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
    junk.addRaw(&modulation, sizeof(modulation));

    std::vector<float> rendered(512), expected(512);
    EXPECT_EQ(fInstance.process(signal.data(), rendered.data(), 512, &junk), CLAP_PROCESS_CONTINUE);
    for (clap_id id = 0; id < 3; ++id) EXPECT_EQ(fInstance.value(id), id == 1 ? 0.5 : 0.0) << id;
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance untouched(module);
    ASSERT_TRUE(untouched.activate(44100));
    untouched.process(signal.data(), expected.data(), 512, nullptr);
    EXPECT_TRUE(sameBits(rendered, expected));
}

// Events out of order take effect in frame order (core/EventBuffer.h);
// events past the block's end take effect at its end.
TEST(ClapEventOrder, LateAndEarlyEventsTakeEffectAtADefinedFrame)
{
    const std::vector<float> signal = testSignal(1024, kSignalSeed);
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance instance(module);
    ClapEventList opening;
    for (const Change& change : kOpening) opening.addParameter(0, change.id, change.value);
    instance.flush(opening);
    ASSERT_TRUE(instance.activate(44100));
    ClapEventList events;
    events.addParameter(300, 1, 0.2);
    events.addParameter(100, 2, 0.7);   // listed after 300: still heard from 100
    events.addParameter(900, 2, 0.05);  // past the 512-frame block: heard from 512
    std::vector<float> rendered(1024);
    instance.process(signal.data(), rendered.data(), 512, &events);
    instance.process(signal.data() + 512, rendered.data() + 512, 512, nullptr);

    const std::vector<float> expected =
        renderVst(44100, signal, {512}, {{100, 2, 0.7f}, {300, 1, 0.2f}, {512, 2, 0.05f}});
    EXPECT_TRUE(sameBits(rendered, expected)) << "first difference at " << firstDifference(rendered, expected);
}

// Values set while inactive survive activate and reset, at any rate.
TEST(ClapLifecycle, ActivateAndResetKeepTheHostsValues)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance instance(module);
    ClapEventList set;
    set.addParameter(0, 0, 1.0);
    set.addParameter(0, 1, 0.9);
    set.addParameter(0, 2, 0.4);
    instance.flush(set);
    for (double rate : {96000.0, 8000.0, std::nan(""), -5.0, 1e300}) {
        SCOPED_TRACE(rate);
        ASSERT_TRUE(instance.activate(rate));
        EXPECT_EQ(instance.value(0), 1.0);
        EXPECT_EQ(instance.value(1), 0.9f);
        EXPECT_EQ(instance.value(2), 0.4f);
        instance.plugin()->reset(instance.plugin());
        EXPECT_EQ(instance.value(1), 0.9f);
        instance.deactivate();
    }
}

// The block runs in flush-to-zero whatever the host's mode (a long decay
// reaches subnormal values, which only flushing matches with the VST
// library), and the host's thread gets its own mode back: the next plug-in
// it runs must not inherit ours.
TEST(ClapRender, FlushToZeroHoldsForTheBlockAndTheHostsModeComesBack)
{
    std::vector<float> signal(200000, 0.0f);
    signal[0] = 1.0f;
    const std::vector<Change> decay = {{0, 1, 0.98f}, {0, 2, 1.0f}};
    const std::vector<float> expected = renderVst(48000, signal, {1024}, decay);
    for (const HostMode& mode : kHostModes) {
        SCOPED_TRACE(mode.fName);
        ClapModule module(libraryPath("Mossgarden.clap"));
        ClapInstance instance(module);
        ClapEventList opening;
        for (const Change& change : kOpening) opening.addParameter(0, change.id, change.value);
        for (const Change& change : decay) opening.addParameter(0, change.id, change.value);
        instance.flush(opening);
        ASSERT_TRUE(instance.activate(48000));
        instance.setHostMode(mode.fMode);
        const ScopedHostMode restoreTheTestsMode(floatcontrol::read());
        std::vector<float> rendered(signal.size());
        for (std::size_t position = 0; position < signal.size(); position += 1024) {
            const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(1024, signal.size() - position));
            instance.process(signal.data() + position, rendered.data() + position, frames, nullptr);
            ASSERT_EQ(floatingPointMode(), mode.fMode) << "after the block at " << position;
        }
        // Rounding is the host's to choose; only the modes that round to
        // nearest give the VST library's bits.
        if (mode.fRoundsToNearest) {
            EXPECT_TRUE(sameBits(rendered, expected)) << "first difference at " << firstDifference(rendered, expected);
        }
    }
}

TEST(ClapLifecycle, ResetClearsTheTail)
{
    const std::vector<float> signal = testSignal(2048, kSignalSeed);
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance instance(module);
    ClapEventList opening;
    for (const Change& change : kOpening) opening.addParameter(0, change.id, change.value);
    instance.flush(opening);
    ASSERT_TRUE(instance.activate(44100));
    std::vector<float> first(2048), again(2048);
    instance.process(signal.data(), first.data(), 2048, nullptr);
    instance.plugin()->reset(instance.plugin());
    instance.process(signal.data(), again.data(), 2048, nullptr);
    EXPECT_TRUE(sameBits(first, again));
}

}  // namespace
