// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ReverbTestSupport.h"

namespace {

using reverbtest::allZero;
using reverbtest::makeBlankReverb;
using reverbtest::makeReverb;
using reverbtest::noiseWithImpulses;
using reverbtest::renderBlock;
using reverbtest::sameBits;
using reverbtest::signalStateIsClear;
using reverbtest::stateBytes;

// Finite values of every kind, none of them -0 (whose sign a sum with +0 drops).
std::vector<float> assortedFiniteSamples()
{
    // The extremes matter because the callers compare bits: a subnormal flushed to zero, or a
    // largest value pushed to infinity on its way through, would show as a difference.
    std::vector<float> samples = {1.0f,
                                  -1.0f,
                                  0.0f,
                                  0.5f,
                                  -3.75f,
                                  1e-30f,
                                  -1e-30f,
                                  std::numeric_limits<float>::denorm_min(),
                                  -std::numeric_limits<float>::min(),
                                  std::numeric_limits<float>::max(),
                                  -std::numeric_limits<float>::max(),
                                  12345.678f};
    const std::vector<float> noise = noiseWithImpulses(4000, 0x1234567u);
    samples.insert(samples.end(), noise.begin(), noise.end());
    return samples;
}

// A prepared instance with a running tail.
std::unique_ptr<mydsp> makeRingingReverb(int rate)
{
    // The arguments after the rate are bypass, wet and res. Bypass and wet must both be non-zero
    // here, since their product is what feeds the lines; res 0.9 keeps the echoes going round.
    auto reverb = makeReverb(rate, 1.0f, 0.8f, 0.9f);
    // 6000 samples outlast the longest comb delay at the rates used (1759 at 48000), so the echoes
    // are well under way. The output is dropped; callers want only the state it leaves.
    renderBlock(*reverb, noiseWithImpulses(6000, 99u));
    return reverb;
}

// No prepare call precedes the render, so rate, controls and delays are all still zero. Bypass 0
// makes the send 0 and the lines hold nothing, which leaves only the dry input at the output.
TEST(ReverbLifecycle, AZeroFilledInstancePassesItsInputThrough)
{
    std::unique_ptr<mydsp> reverb(new mydsp());
    // An assertion rather than an expectation, because the pass-through below means little if the
    // instance did not start out as zeros.
    ASSERT_TRUE(allZero(stateBytes(*reverb)));
    EXPECT_EQ(reverb->currentSampleRate(), 0);
    const std::vector<float> input = assortedFiniteSamples();
    EXPECT_TRUE(sameBits(renderBlock(*reverb, input), input));
}

TEST(ReverbLifecycle, CountsAndChannelRates)
{
    auto reverb = makeBlankReverb();
    EXPECT_EQ(reverb->inputCount(), 1);
    EXPECT_EQ(reverb->outputCount(), 1);
    const struct {
        int channel;
        // Channel 0 is the one channel on either side, so it alone has rate 1. The two integer
        // limits would expose a lookup that used the number without a range check.
        int rate;
    } cases[] = {{0, 1}, {1, -1}, {-1, -1}, {2, -1}, {INT_MAX, -1}, {INT_MIN, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(reverb->inputChannelRate(c.channel), c.rate);
        EXPECT_EQ(reverb->outputChannelRate(c.channel), c.rate);
    }
}

TEST(ReverbLifecycle, PrepareResetsTheControlsAndSilencesTheTail)
{
    // The same rate again, and a new one.
    for (int rate : {44100, 96000}) {
        SCOPED_TRACE(rate);
        // The instance rings at 44100 in both passes, so the first prepare keeps the rate and the
        // second changes it. A reset that ran only on a rate change would fail the first pass.
        auto reverb = makeRingingReverb(44100);
        // Without a tail at this point, the silence checks after prepare would pass even if
        // prepare cleared nothing.
        ASSERT_FALSE(signalStateIsClear(*reverb));
        // The three values differ from the defaults checked below (0, 0 and 0.5), so each match
        // proves a reset.
        reverb->fBypass = 1.0f;
        reverb->fWet = 0.3f;
        reverb->fRes = 0.2f;

        reverb->prepare(rate);

        EXPECT_EQ(reverb->fRes, 0.5f);
        EXPECT_EQ(reverb->fBypass, 0.0f);
        EXPECT_EQ(reverb->fWet, 0.0f);
        EXPECT_EQ(reverb->currentSampleRate(), rate);
        EXPECT_TRUE(signalStateIsClear(*reverb));
        // 10000 samples exceed the longest comb delay at 96000, which is 3519. Bypass 0 does not
        // mute a tail, so anything left in a comb would come out within this run.
        const std::vector<float> silence(10000, 0.0f);
        EXPECT_TRUE(sameBits(renderBlock(*reverb, silence), silence)) << "no tail is left";
    }
}

// In contrast to prepare, clearState may touch only the audio held in the lines. Controls, rate
// and delays must survive it, so that playing can go on without setting them again.
TEST(ReverbLifecycle, ClearStateSilencesTheTailAndKeepsControlsAndDelays)
{
    auto reverb = makeRingingReverb(48000);
    ASSERT_FALSE(signalStateIsClear(*reverb));
    reverb->clearState();

    EXPECT_TRUE(signalStateIsClear(*reverb));
    EXPECT_EQ(reverb->fBypass, 1.0f);
    EXPECT_EQ(reverb->fWet, 0.8f);
    EXPECT_EQ(reverb->fRes, 0.9f);
    EXPECT_EQ(reverb->fRate, 48000);
    EXPECT_EQ(reverb->fRateClamped, 48000.0f);
    // The first and last delay of each group stand for the rest. At 48000, comb 1 is 1116 / 44100
    // * 48000 = 1214.69, cut to 1214; allpass 1 is 556 scaled to 605.17, cut to 605 and shortened
    // by one to 604.
    EXPECT_EQ(reverb->fCombDelay1, 1214);
    EXPECT_EQ(reverb->fCombDelay8, 1759);
    EXPECT_EQ(reverb->fAllpassDelay1, 604);
    EXPECT_EQ(reverb->fAllpassDelay4, 243);
}

TEST(ReverbLifecycle, CreateBlankReturnsAZeroFilledInstanceAndLeavesTheSourceAlone)
{
    auto source = makeRingingReverb(44100);
    // Taken before the call, so the comparison further down can tell whether createBlank changed
    // its source.
    const std::vector<unsigned char> sourceState = stateBytes(*source);

    // createBlank hands over a raw pointer that the caller owns, and the smart pointer releases it
    // through the base type.
    std::unique_ptr<dsp> blank(source->createBlank());

    // The cast both checks the dynamic type and gives access to the state bytes, which need a
    // mydsp. The assertion after it keeps a null pointer from being dereferenced.
    auto* blankReverb = dynamic_cast<mydsp*>(blank.get());
    ASSERT_NE(blankReverb, nullptr);
    EXPECT_NE(blankReverb, source.get());
    EXPECT_TRUE(allZero(stateBytes(*blankReverb))) << "no control, rate, delay or tail is copied";
    EXPECT_EQ(stateBytes(*source), sourceState);
    const std::vector<float> input = assortedFiniteSamples();
    EXPECT_TRUE(sameBits(renderBlock(*blank, input), input));
}

// Records the composite operations' calls, and can skip the base's controls
// reset to show that prepare goes through the virtual table.
class TracingReverb : public mydsp {
public:
    // Each override records its call before it forwards to the base, so a step started from inside
    // another one is listed after it.
    void prepareInstance(int sampleRate) override
    {
        fCalls.push_back("prepareInstance " + std::to_string(sampleRate));
        mydsp::prepareInstance(sampleRate);
    }
    void computeRateConstants(int sampleRate) override
    {
        fCalls.push_back("computeRateConstants " + std::to_string(sampleRate));
        mydsp::computeRateConstants(sampleRate);
    }
    void resetControls() override
    {
        fCalls.push_back("resetControls");
        // The call is recorded even when the base's reset is skipped, so fCalls shows that the
        // step was reached, not that the controls changed.
        if (!fKeepControls) mydsp::resetControls();
    }
    void clearState() override
    {
        fCalls.push_back("clearState");
        mydsp::clearState();
    }
    void render(int count, float** inputs, float** outputs) override
    {
        fCalls.push_back("render " + std::to_string(count));
        mydsp::render(count, inputs, outputs);
    }

    std::vector<std::string> fCalls;
    bool fKeepControls = false;
};

TEST(ReverbLifecycle, PrepareRunsItsStepsInOrderThroughTheVirtualTable)
{
    auto tracing = std::make_unique<TracingReverb>();
    // Calling through the base pointer means that the overrides are reached only by virtual
    // dispatch.
    dsp* reverb = tracing.get();
    reverb->prepare(48000);
    const std::vector<std::string> expected = {"prepareInstance 48000", "computeRateConstants 48000", "resetControls",
                                               "clearState"};
    EXPECT_EQ(tracing->fCalls, expected);
    // The recorded names alone would not prove that the work was done; a computed delay shows that
    // the base versions ran too.
    EXPECT_EQ(tracing->fCombDelay1, 1214);
}

TEST(ReverbLifecycle, AnOverriddenStepChangesWhatPrepareDoes)
{
    auto tracing = std::make_unique<TracingReverb>();
    tracing->fKeepControls = true;
    // These differ from the values a reset gives (0, 0 and 0.5). They can survive prepare only if
    // it reaches the override, which skips the base's reset.
    tracing->fBypass = 1.0f;
    tracing->fWet = 0.25f;
    tracing->fRes = 0.75f;
    static_cast<dsp*>(tracing.get())->prepare(44100);
    EXPECT_EQ(tracing->fBypass, 1.0f);
    EXPECT_EQ(tracing->fWet, 0.25f);
    EXPECT_EQ(tracing->fRes, 0.75f);
}

TEST(ReverbLifecycle, RenderAtIgnoresTheTimestampAndCallsRender)
{
    const std::vector<float> input = noiseWithImpulses(3000, 5u);
    auto reference = makeReverb(44100, 1.0f, 0.6f, 0.7f);
    const std::vector<float> expected = renderBlock(*reference, input);

    for (double timestamp : {0.0, 12.5, -1e9}) {
        SCOPED_TRACE(timestamp);
        auto tracing = std::make_unique<TracingReverb>();
        tracing->prepare(44100);
        // The controls are set after prepare, which would reset them, and match those of the
        // reference instance.
        tracing->fBypass = 1.0f;
        tracing->fWet = 0.6f;
        tracing->fRes = 0.7f;
        // Drops the entries that prepare just logged, so the comparison below sees only what
        // renderAt calls.
        tracing->fCalls.clear();
        std::vector<float> in = input;
        std::vector<float> out(input.size());
        float* inPtr = in.data();
        float* outPtr = out.data();
        static_cast<dsp*>(tracing.get())->renderAt(timestamp, static_cast<int>(in.size()), &inPtr, &outPtr);
        // Exactly one entry is expected: the sample count goes through unchanged and no other
        // traced step runs.
        EXPECT_EQ(tracing->fCalls, std::vector<std::string>{"render 3000"});
        EXPECT_TRUE(sameBits(out, expected));
    }
}

}  // namespace

// Every way the program makes an instance on the heap puts its first line
// 512 bytes into a page, clear of page-aligned host buffers (mydsp.h); the
// instance is still zero-filled and released through its own delete.
TEST(ReverbLifecycle, InstancesFromNewStartTheirFirstLineHalfWayIntoAKibibyte)
{
    // The remainder after division by 4096 is the line's position within its page.
    auto pageOffset = [](const mydsp& r) { return reinterpret_cast<std::uintptr_t>(r.fCombLine1) % 4096; };
    // All five instances stay alive together, so each has its own address and the offset cannot
    // hold merely because one block of memory was used again.
    std::vector<std::unique_ptr<dsp>> made;
    for (int i = 0; i < 3; ++i) made.emplace_back(new mydsp());
    made.emplace_back(std::make_unique<mydsp>());
    made.emplace_back(made.front()->createBlank());
    for (const auto& instance : made) {
        const auto& reverb = static_cast<const mydsp&>(*instance);
        EXPECT_EQ(pageOffset(reverb), mydsp::kFirstLinePageOffset);
        EXPECT_TRUE(allZero(stateBytes(reverb)));
    }
}
