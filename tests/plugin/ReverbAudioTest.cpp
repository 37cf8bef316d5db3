// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Audio through the built library's processReplacing against the reverb
// rendered directly, and the sample-rate path.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "FlushToZero.h"
#include "PluginHost.h"
#include "Samples.h"
#include "mydsp.h"

namespace {

// A parameter change for the render helpers. Lists must be sorted by atSample, since only the next
// entry is looked at. A change takes effect at the first block start at or after its sample: with
// the blocks 64, 1, 511, 0, 1024, 37, the one at 3000 waits until 3237.
struct Automation {
    std::size_t atSample;
    int parameter;
    float value;
};

// Renders signal through the library in the given block pattern, applying
// the automation at block starts, in place or into a separate buffer.
std::vector<float> renderThroughLibrary(PluginHost& host, const std::vector<float>& signal,
                                        const std::vector<int>& blocks, const std::vector<Automation>& automation,
                                        bool inPlace)
{
    std::vector<float> input = signal;
    // Test signals stay within [-1, 1], so a sample still at -7 was never written.
    std::vector<float> output(signal.size(), -7.0f);
    std::size_t position = 0, block = 0, next = 0;
    while (position < signal.size()) {
        while (next < automation.size() && automation[next].atSample <= position) {
            host.setParameter(automation[next].parameter, automation[next].value);
            ++next;
        }
        // The block counter advances on empty blocks too, which keeps a 0 in the pattern from
        // stalling the loop. The pattern needs at least one positive length, and the last block is
        // cut to what remains.
        int frames = blocks[block++ % blocks.size()];
        if (position + frames > signal.size()) frames = static_cast<int>(signal.size() - position);
        float* in = input.data() + position;
        float* out = inPlace ? in : output.data() + position;
        host.process(&in, &out, frames);
        position += frames;
    }
    return inPlace ? input : output;
}

// The same through a directly rendered reverb, its controls set as the
// library's normalised mapping gives them for this program (values in [0, 1]
// for the knobs; the toggle switches above 0.5).
std::vector<float> renderDirectly(int sampleRate, const std::vector<float>& signal, const std::vector<int>& blocks,
                                  const std::vector<Automation>& automation)
{
    // Starts from a newly prepared reverb with default controls, so it matches the library only if
    // the effect under test is also in that state when its render begins.
    auto reverb = std::make_unique<mydsp>();
    reverb->prepare(sampleRate);
    std::vector<float> output(signal.size());
    std::vector<float> input = signal;
    std::size_t position = 0, block = 0, next = 0;
    while (position < signal.size()) {
        while (next < automation.size() && automation[next].atSample <= position) {
            const Automation& a = automation[next++];
            // Indexed by parameter number, so the order must be that of the plug-in's parameters:
            // bypass, res, wet.
            float* zones[] = {&reverb->fBypass, &reverb->fRes, &reverb->fWet};
            *zones[a.parameter] = a.parameter == 0 ? (a.value > 0.5f ? 1.0f : 0.0f) : a.value;
        }
        int frames = blocks[block++ % blocks.size()];
        if (position + frames > signal.size()) frames = static_cast<int>(signal.size() - position);
        float* in = input.data() + position;
        float* out = output.data() + position;
        reverb->render(frames, &in, &out);
        position += frames;
    }
    return output;
}

const std::vector<Automation> kAutomation = {
    {0, 0, 1.0f}, {0, 2, 0.75f}, {0, 1, 0.25f}, {3000, 1, 0.9f}, {7000, 2, 1.0f}, {9000, 0, 0.0f}, {11000, 0, 1.0f},
};

}  // namespace

TEST(ReverbAudio, ProcessReplacingEqualsDirectRenderInPlaceAndSeparate)
{
    const std::vector<float> signal = testSignal(16000, 0x1234567u);
    const std::vector<int> blocks = {64, 1, 511, 0, 1024, 37};
    const std::vector<float> expected = renderDirectly(44100, signal, blocks, kAutomation);
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        // Each pass gets a new host and effect, as a tail or control left by the first pass would
        // spoil the comparison.
        PluginHost host(libraryPath("Mossgarden.so"));
        ASSERT_NE(host.open(), nullptr);
        EXPECT_TRUE(sameBits(renderThroughLibrary(host, signal, blocks, kAutomation, inPlace), expected));
    }
}

TEST(ReverbAudio, FlushToZeroIsSetAfterABlock)
{
    PluginHost host(libraryPath("Mossgarden.so"));
    ASSERT_NE(host.open(), nullptr);
    using namespace floatcontrol;
    const std::uint64_t saved = read();
    write(saved & ~kFlushToZero);
    float sample = 0.0f;
    float* channel = &sample;
    host.process(&channel, &channel, 0);
    const std::uint64_t after = read();
    write(saved);
    EXPECT_NE(after & kFlushToZero, 0u);
    // x86's denormals-are-zero is a bit of its own and stays untouched.
    if (kDenormalsAreZero != kFlushToZero) {
        EXPECT_EQ(after & kDenormalsAreZero, saved & kDenormalsAreZero);
    }
}

TEST(ReverbAudio, SampleRateChangePreparesForTheTruncatedRateAndKeepsTheHostsValues)
{
    PluginHost host(libraryPath("Mossgarden.so"));
    ASSERT_NE(host.open(), nullptr);
    host.setParameter(0, 1.0f);
    host.setParameter(1, 0.9f);
    host.setParameter(2, 0.6f);
    host.dispatch(effMainsChanged, 0, 0);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.7f);
    host.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(host.getParameter(0), 1.0f);
    EXPECT_EQ(host.getParameter(1), 0.9f);
    EXPECT_EQ(host.getParameter(2), 0.6f);

    // The delays are those of 48000 Hz: the output matches a reverb prepared
    // for exactly that rate, with the values set before the change, and
    // differs from one at 44100.
    const std::vector<float> signal = testSignal(6000, 99u);
    const std::vector<int> blocks = {256};
    const std::vector<Automation> values = {{0, 0, 1.0f}, {0, 1, 0.9f}, {0, 2, 0.6f}};
    const std::vector<float> output = renderThroughLibrary(host, signal, blocks, {}, false);
    EXPECT_TRUE(sameBits(output, renderDirectly(48000, signal, blocks, values)));
    EXPECT_FALSE(sameBits(output, renderDirectly(44100, signal, blocks, values)));
}

// Audacity sets the parameters, then the rate the track has (the one the
// plug-in already runs at), then the block size, then processes. The values
// at process are the values set, and the rate change still silences what
// rang before it.
TEST(ReverbAudio, AudacitysOrderOfCallsKeepsTheValuesItSet)
{
    const std::vector<float> signal = testSignal(8000, 31u);
    const std::vector<int> blocks = {512};
    PluginHost host(libraryPath("Mossgarden.so"));
    ASSERT_NE(host.open(), nullptr);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    // A first pass leaves a tail in the lines.
    renderThroughLibrary(host, signal, blocks, {{0, 0, 1.0f}, {0, 2, 0.9f}}, false);

    host.setParameter(0, 1.0f);
    host.setParameter(1, 0.8f);
    host.setParameter(2, 0.35f);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(effSetBlockSize, 0, 512);
    host.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(host.getParameter(0), 1.0f);
    EXPECT_EQ(host.getParameter(1), 0.8f);
    EXPECT_EQ(host.getParameter(2), 0.35f);
    const std::vector<Automation> set = {{0, 0, 1.0f}, {0, 1, 0.8f}, {0, 2, 0.35f}};
    EXPECT_TRUE(
        sameBits(renderThroughLibrary(host, signal, blocks, {}, false), renderDirectly(48000, signal, blocks, set)));
}

TEST(ReverbAudio, OddHostRatesAreClampedNotUndefined)
{
    PluginHost host(libraryPath("Mossgarden.so"));
    ASSERT_NE(host.open(), nullptr);
    const std::vector<float> signal = testSignal(3000, 5u);
    const std::vector<int> blocks = {128};
    const std::vector<Automation> automation = {{0, 0, 1.0f}, {0, 2, 0.5f}};
    struct Case {
        float hostRate;
        int dspRate;
    };
    // Rates end up between 1 and 192000, and NaN counts as 1. One effect serves all cases and is
    // compared with a new reverb each time, so setting a rate has to clear the tail and controls
    // even when the clamped rate stays the same, as from 0 to -44100.
    for (Case c : {Case{0.0f, 1}, Case{-44100.0f, 1}, Case{__builtin_nanf(""), 1}, Case{1e12f, 192000},
                   Case{__builtin_inff(), 192000}, Case{-__builtin_inff(), 1}, Case{250000.0f, 192000}}) {
        SCOPED_TRACE(c.hostRate);
        host.dispatch(effSetSampleRate, 0, 0, nullptr, c.hostRate);
        EXPECT_TRUE(sameBits(renderThroughLibrary(host, signal, blocks, automation, true),
                             renderDirectly(c.dspRate, signal, blocks, automation)));
    }
}

TEST(ReverbAudio, TwoInstancesShareNothing)
{
    PluginHost first(libraryPath("Mossgarden.so"));
    PluginHost second(libraryPath("Mossgarden.so"));
    ASSERT_NE(first.open(), nullptr);
    ASSERT_NE(second.open(), nullptr);
    // A value shared between the instances would show up as 0.1 in the second one.
    first.setParameter(1, 0.1f);
    EXPECT_EQ(second.getParameter(1), 0.5f);

    // Interleaved blocks on two instances give what each gives alone.
    const std::vector<float> a = testSignal(8000, 1u), b = testSignal(8000, 2u);
    const std::vector<int> blocks = {100};
    const std::vector<Automation> automation = {{0, 0, 1.0f}, {0, 2, 0.8f}, {0, 1, 0.7f}};
    // Sets the same values as the automation list given to the direct renders, and replaces the
    // 0.1 written to the first effect above.
    for (PluginHost* host : {&first, &second}) {
        host->setParameter(0, 1.0f);
        host->setParameter(2, 0.8f);
        host->setParameter(1, 0.7f);
    }
    std::vector<float> outA(a.size()), outB(b.size());
    // 8000 samples make 80 whole blocks of 100, so no block needs cutting.
    for (std::size_t position = 0; position < a.size(); position += 100) {
        const float* inA = a.data() + position;
        const float* inB = b.data() + position;
        float* oA = outA.data() + position;
        float* oB = outB.data() + position;
        // The cast only fits the call's parameter type. The signals are const, so the effect must
        // not write to its input buffers.
        first.process(const_cast<float**>(&inA), &oA, 100);
        second.process(const_cast<float**>(&inB), &oB, 100);
    }
    EXPECT_TRUE(sameBits(outA, renderDirectly(44100, a, blocks, automation)));
    EXPECT_TRUE(sameBits(outB, renderDirectly(44100, b, blocks, automation)));
}

TEST(ReverbLifecycle, ManyOpenCloseCyclesReleaseEverything)
{
    // Leaks show up under LeakSanitizer in the sanitizer build.
    PluginHost host(libraryPath("Mossgarden.so"));
    // One host serves all cycles: the library stays loaded while the effect is created, taken
    // through a host's usual calls and closed again.
    for (int cycle = 0; cycle < 50; ++cycle) {
        ASSERT_NE(host.open(), nullptr);
        host.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        host.dispatch(effSetBlockSize, 0, 256);
        host.dispatch(effMainsChanged, 0, 1);
        char name[64];
        host.dispatch(effGetEffectName, 0, 0, name);
        host.dispatch(effMainsChanged, 0, 0);
        host.close();
    }
}
