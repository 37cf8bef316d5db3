// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Audio through the bundle's process() against the VST 2.4 library on the
// same input, bit for bit, with flush-to-zero cleared before every block.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FloatingPointMode.h"
#include "Vst3TestSupport.h"

namespace {

using namespace vst3test;

using Vst3Render = Vst3Fixture;
using Vst3Robustness = Vst3Fixture;

// Values change inside blocks of every pattern below.
const std::vector<Automation> kAutomation = {
    {0, 0, 1.0f}, {0, 2, 0.75f}, {0, 1, 0.25f}, {3001, 1, 0.9f}, {7003, 2, 1.0f}, {9000, 0, 0.0f}, {11017, 0, 1.0f},
};

TEST_F(Vst3Render, BitIdenticalToTheVstLibraryAtEveryRateAndBlockLength)
{
    // At 14000 frames the signal runs past the last value change at 11017, so every change is
    // heard.
    const std::vector<float> signal = testSignal(14000, 0x1234567u);
    // Single frames put each change at the start of a block. The mixed pattern has uneven lengths
    // and an empty block, and 4096 is the largest block announced to start.
    const std::vector<std::vector<int>> blockPatterns = {{1}, {64, 1000, 7, 0}, {4096}};
    // 48000.7 is not a whole number, so an edition that rounded the rate would use a different one
    // from the other.
    for (double rate : {8000.0, 22050.0, 44100.0, 48000.0, 48000.7, 96000.0, 192000.0}) {
        for (const std::vector<int>& blocks : blockPatterns) {
            // The library is rendered once for each rate and pattern, and both buffer layouts must
            // match that same result.
            const std::vector<float> expected = renderThroughVst(rate, signal, blocks, kAutomation);
            // A host may pass the same buffer as input and output. The plug-in must then read each
            // input sample before it writes over it.
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, first block " << blocks[0]
                                                << (inPlace ? ", in place" : ", separate buffers"));
                // A new instance for each run starts without the tail of the one before, as the
                // comparison needs.
                auto instance = makeInstance();
                ASSERT_TRUE(instance->start(rate, 4096));
                EXPECT_TRUE(sameBits(renderThroughVst3(*instance, signal, blocks, kAutomation, inPlace), expected));
            }
        }
    }
}

TEST_F(Vst3Render, ChangesTakeEffectAtTheirSampleOffset)
{
    // One block of 512 with changes at 100 and 300 sounds as the library
    // rendering 100, 200 and 212 frames with the values set in between, and
    // differs from applying them at the block's start.
    const std::vector<float> signal = testSignal(512, 7u);
    const std::vector<Automation> automation = {{0, 0, 1.0f}, {0, 2, 0.5f}, {100, 2, 1.0f}, {300, 1, 0.1f}};
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(44100.0, 512));
    const std::vector<float> rendered = renderThroughVst3(*instance, signal, {512}, automation, false);
    EXPECT_TRUE(sameBits(rendered, renderThroughVst(44100.0, signal, {512}, automation)));
    // The same final values set at frame 0 must give a different result. Without this check the
    // test would also pass if the chosen values made no audible difference.
    const std::vector<Automation> atStart = {{0, 0, 1.0f}, {0, 2, 1.0f}, {0, 1, 0.1f}};
    EXPECT_FALSE(sameBits(rendered, renderThroughVst(44100.0, signal, {512}, atStart)));
}

TEST_F(Vst3Render, PointsOutOfOrderOrOutsideTheBlockTakeEffectInADefinedPlace)
{
    // Offsets below 0 count as 0 and beyond the block as its end, so that
    // value holds from the next block on; points are applied in offset order
    // whatever order the host lists them.
    const std::vector<float> signal = testSignal(256, 11u);
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(44100.0, 256));
    vst3host::ParameterChanges changes;
    // The points cover each odd case: one before the block, two listed in reverse order for the
    // same parameter, and one far beyond the 256 frames.
    changes.add(0, -40, 1.0);
    changes.add(2, 200, 0.9);
    changes.add(2, 50, 0.2);
    changes.add(1, 9999, 0.3);
    std::vector<float> input = signal, output(signal.size());
    clearFlushToZero();
    ASSERT_EQ(instance->process(input.data(), output.data(), 256, &changes), vst3::kResultOk);
    // The point at -40 appears at frame 0, and 50 comes before 200. Parameter 1 is left out
    // because its change falls at the end of the block and touches no sample of it.
    const std::vector<Automation> expected = {{0, 0, 1.0f}, {50, 2, 0.2f}, {200, 2, 0.9f}};
    EXPECT_TRUE(sameBits(output, renderThroughVst(44100.0, signal, {256}, expected)));
    // The late point is not lost: once the block is done the new value is in force and can be
    // read.
    EXPECT_EQ(instance->controller()->getParamNormalized(1), static_cast<double>(0.3f));
}

TEST_F(Vst3Render, AZeroFrameCallOnlyTakesTheChanges)
{
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(48000.0, 1024));
    vst3host::ParameterChanges changes;
    changes.add(0, 0, 1.0);
    changes.add(1, 0, 0.75);
    changes.add(2, 0, 0.5);
    // A host can send parameter changes without any audio. With a count of zero, the null buffers
    // must not be touched.
    EXPECT_EQ(instance->process(nullptr, nullptr, 0, &changes), vst3::kResultOk);
    EXPECT_EQ(instance->controller()->getParamNormalized(1), 0.75);
    const std::vector<float> signal = testSignal(6000, 3u);
    const std::vector<Automation> same = {{0, 0, 1.0f}, {0, 1, 0.75f}, {0, 2, 0.5f}};
    // No changes are passed with this render. It can match the library only if the empty call
    // stored all three values for the processor and not just for the controller.
    EXPECT_TRUE(sameBits(renderThroughVst3(*instance, signal, {480}, {}, false),
                         renderThroughVst(48000.0, signal, {480}, same)));
}

TEST_F(Vst3Render, DeactivationAndANewRateKeepTheHostsValuesAndClearTheTail)
{
    const std::vector<float> signal = testSignal(9000, 21u);
    const std::vector<Automation> values = {{0, 0, 1.0f}, {0, 1, 0.9f}, {0, 2, 0.6f}};
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(48000.0, 1024));
    // The output is not needed. This run leaves the values set and the reverb full of sound, which
    // is what the reactivation then has to deal with.
    renderThroughVst3(*instance, signal, {1024}, values, false);

    // What Ardour does after an export, on its audio thread.
    instance->processor()->setProcessing(0);
    // The order matters: processing is stopped before the component is deactivated, and restarted
    // only after it is active again.
    instance->component()->setActive(0);
    instance->component()->setActive(1);
    instance->processor()->setProcessing(1);
    EXPECT_EQ(instance->controller()->getParamNormalized(1), static_cast<double>(0.9f));
    // The library side starts from silence with the values set at frame 0. A match therefore
    // proves two things at once, that the old tail is gone and that the values are still there.
    EXPECT_TRUE(sameBits(renderThroughVst3(*instance, signal, {1024}, {}, false),
                         renderThroughVst(48000.0, signal, {1024}, values)));

    // A set-up at another rate between.
    instance->stop();
    // The plug-in has to be stopped first, because a new sample rate may only be set while it is
    // inactive. The values must survive this longer way round too.
    ASSERT_TRUE(instance->start(96000.0, 1024));
    EXPECT_EQ(instance->controller()->getParamNormalized(2), static_cast<double>(0.6f));
    EXPECT_TRUE(sameBits(renderThroughVst3(*instance, signal, {1024}, {}, true),
                         renderThroughVst(96000.0, signal, {1024}, values)));
}

TEST_F(Vst3Render, StateMovedIntoASecondInstanceRendersTheSame)
{
    const std::vector<float> signal = testSignal(8000, 5u);
    auto first = makeInstance();
    ASSERT_TRUE(first->start(44100.0, 512));
    renderThroughVst3(*first, signal, {512}, {{0, 0, 1.0f}, {0, 1, 0.7f}, {0, 2, 0.8f}}, false);
    vst3host::MemoryStream stream;
    ASSERT_EQ(first->component()->getState(&stream), vst3::kResultOk);

    auto second = makeInstance();
    // Saving left the stream's position behind the last byte, so reading has to begin at the start
    // again.
    stream.rewind();
    // The state is loaded before start, so the values must also survive the set-up and activation
    // that follow.
    ASSERT_EQ(second->component()->setState(&stream), vst3::kResultOk);
    ASSERT_TRUE(second->start(44100.0, 512));
    EXPECT_TRUE(sameBits(renderThroughVst3(*second, signal, {512}, {}, false),
                         renderThroughVst(44100.0, signal, {512}, {{0, 0, 1.0f}, {0, 1, 0.7f}, {0, 2, 0.8f}})));
}

TEST_F(Vst3Render, FlushToZeroHoldsForTheBlockAndTheHostsModeComesBack)
{
    // A long decay into silence reaches subnormal values, which differ from
    // their flushed form: a plug-in that left flush-to-zero to its host
    // would not match the library here.
    std::vector<float> signal(200000, 0.0f);
    signal[0] = 1.0f;
    const std::vector<Automation> values = {{0, 0, 1.0f}, {0, 1, 0.98f}, {0, 2, 1.0f}};
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(48000.0, 1024));
    EXPECT_TRUE(sameBits(renderThroughVst3(*instance, signal, {1024}, values, false),
                         renderThroughVst(48000.0, signal, {1024}, values)));

    // The host's thread goes on to other plug-ins in the mode it chose.
    for (const HostMode& mode : kHostModes) {
        SCOPED_TRACE(mode.fName);
        const ScopedHostMode host(mode.fMode);
        std::vector<float> block(1024, 0.25f);
        ASSERT_EQ(instance->process(block.data(), block.data(), 1024), vst3::kResultOk);
        EXPECT_EQ(floatingPointMode(), mode.fMode);
    }
}

// A host may skip work downstream of a channel flagged silent, so the flag
// is set exactly when every sample written is 0, whatever the host left in
// the field.
TEST_F(Vst3Render, SilenceFlagsAreSetOnlyWhenTheOutputIsAllZero)
{
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(44100.0, 2048));
    vst3host::ParameterChanges open;
    open.add(0, 0, 1.0);
    open.add(2, 0, 0.5);
    std::vector<float> silence(2048, 0.0f), impulse(2048, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> out(2048);
    float* inChannel[1] = {nullptr};
    float* outChannel[1] = {out.data()};
    vst3::AudioBusBuffers inputBus{1, 0, {inChannel}};
    vst3::AudioBusBuffers outputBus{1, 0, {outChannel}};
    vst3::AudioBusBuffers noInputChannels{0, 0, {nullptr}};

    struct Case {
        const char* name;
        float* input;  // null: an input bus without channels
        vst3::uint64 leftByTheHost;
        vst3::uint64 expected;
    };
    // In this order: silence into a cleared reverb is silence; an impulse
    // sounds, and so does its tail in the silent block after it (the
    // shortest comb answers after 1116 frames).
    const Case cases[] = {
        {"silence, flag clear before", silence.data(), 0, 1},
        {"silence, every bit set before", silence.data(), ~vst3::uint64{0}, 1},
        {"an impulse", impulse.data(), ~vst3::uint64{0}, 0},
        {"the tail in silence", silence.data(), 1, 0},
        {"no input channels: silence written", nullptr, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inChannel[0] = c.input;
        std::fill(out.begin(), out.end(), -1.0f);
        outputBus.silenceFlags = c.leftByTheHost;
        vst3::ProcessData data{};
        data.symbolicSampleSize = vst3::kSample32;
        data.numSamples = 2048;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = c.input != nullptr ? &inputBus : &noInputChannels;
        data.outputs = &outputBus;
        data.inputParameterChanges = &open;
        ASSERT_EQ(instance->process(data), vst3::kResultOk);
        const bool allZero = std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0f; });
        EXPECT_EQ(allZero, c.expected == 1) << "the case itself is wrong";
        EXPECT_EQ(outputBus.silenceFlags, c.expected);
    }
}

// ---------------------------------------------------------------- bad calls

TEST_F(Vst3Robustness, ProcessBeforeSetUpRendersAtTheDefaultRate)
{
    const std::vector<float> signal = testSignal(3000, 9u);
    const std::vector<Automation> values = {{0, 0, 1.0f}, {0, 2, 0.5f}};
    // start is deliberately not called. The library is rendered at 44100 Hz, so the match shows
    // which rate the processor holds before any set-up.
    auto instance = makeInstance();
    EXPECT_TRUE(sameBits(renderThroughVst3(*instance, signal, {300}, values, false),
                         renderThroughVst(44100.0, signal, {300}, values)));
}

TEST_F(Vst3Robustness, MissingBuffersAndOddCountsGetADefinedAnswer)
{
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(44100.0, 64));
    float in[64], out[64];
    // The input is not silent, so an output of zeros cannot simply be a copy of it.
    for (float& s : in) s = 0.5f;
    float* inChannel[1] = {in};
    float* outChannel[1] = {out};
    float* nullChannel[1] = {nullptr};
    vst3::AudioBusBuffers inputBus{1, 0, {inChannel}};
    vst3::AudioBusBuffers outputBus{1, 0, {outChannel}};
    // This bus claims one channel but its pointer is null, while the next one has no channels at
    // all. Both kinds of missing buffer have to be recognised.
    vst3::AudioBusBuffers nullBus{1, 0, {nullChannel}};
    vst3::AudioBusBuffers noChannels{0, 0, {nullptr}};

    struct Case {
        const char* name;
        vst3::int32 sampleSize, frames;
        vst3::AudioBusBuffers *inputs, *outputs;
        vst3::int32 numInputs, numOutputs;
        vst3::tresult expected;
        bool silent;  // the output buffer holds zeros afterwards
    };
    // The instance is shared by all rows. The rows that expect silence come first, before the
    // input of 0.5 has been heard, so no tail can reach their output.
    const Case cases[] = {
        {"no input bus", vst3::kSample32, 64, nullptr, &outputBus, 0, 1, vst3::kResultOk, true},
        {"a null input channel", vst3::kSample32, 64, &nullBus, &outputBus, 1, 1, vst3::kResultOk, true},
        {"an input bus without channels", vst3::kSample32, 64, &noChannels, &outputBus, 1, 1, vst3::kResultOk, true},
        {"no output bus", vst3::kSample32, 64, &inputBus, nullptr, 1, 0, vst3::kResultOk, false},
        {"a null output channel", vst3::kSample32, 64, &inputBus, &nullBus, 1, 1, vst3::kResultOk, false},
        {"a negative count", vst3::kSample32, -64, &inputBus, &outputBus, 1, 1, vst3::kInvalidArgument, false},
        {"64-bit samples", vst3::kSample64, 64, &inputBus, &outputBus, 1, 1, vst3::kInvalidArgument, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // -3 is a value the rows never expect as output. It separates a buffer that was filled
        // with zeros from one that was not written.
        for (float& s : out) s = -3.0f;
        vst3::ProcessData data{};
        data.symbolicSampleSize = c.sampleSize;
        data.numSamples = c.frames;
        data.numInputs = c.numInputs;
        data.numOutputs = c.numOutputs;
        data.inputs = c.inputs;
        data.outputs = c.outputs;
        EXPECT_EQ(instance->process(data), c.expected);
        bool allZero = true, untouched = true;
        for (float s : out) {
            allZero = allZero && s == 0.0f;
            untouched = untouched && s == -3.0f;
        }
        // Rows with a usable output but no input must write zeros. In the others the buffer is
        // either not passed or the call is refused, so every sample must still be -3.
        EXPECT_TRUE(c.silent ? allZero : untouched);
    }
    EXPECT_EQ(instance->processor()->process(nullptr), vst3::kInvalidArgument);
}

TEST_F(Vst3Robustness, UnknownIdsAndValuesThatAreNotNumbersChangeNothingElse)
{
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(44100.0, 128));
    vst3host::ParameterChanges changes;
    // Id 3 is the first one past the three parameters, and the next is the reserved value for no
    // parameter. Neither may land on an existing parameter.
    changes.add(3, 0, 1.0);
    changes.add(vst3::kNoParamId, 0, 1.0);
    changes.add(0x10000, 0, 1.0);  // the instrument's pitch bend, absent in an effect
    changes.add(1, 0, std::numeric_limits<double>::quiet_NaN());
    changes.add(2, 5, std::numeric_limits<double>::infinity());
    vst3host::EventList events;
    events.noteOn(0, 60, 1.0f);
    float buffer[128] = {};
    // Unknown ids, unusable values and a note sent to a plug-in without an event bus do not make
    // the block fail. They are passed over and the audio is still processed.
    ASSERT_EQ(instance->process(buffer, buffer, 128, &changes, &events), vst3::kResultOk);
    // A value that is not a finite number is no value: the defaults stay.
    EXPECT_EQ(instance->controller()->getParamNormalized(0), 0.0);
    EXPECT_EQ(instance->controller()->getParamNormalized(1), 0.5);
    EXPECT_EQ(instance->controller()->getParamNormalized(2), 0.0);
}

}  // namespace
