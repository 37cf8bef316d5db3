// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The instrument edition, built from the probe synth DSP (no inputs, three
// outputs showing envelope, frequency and bend): an event input bus, notes
// at their offsets and pitch bend through the MIDI mapping, against the VST
// 2.4 library of the same DSP.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LibrarySynth.h"
#include "Vst3TestSupport.h"

namespace {

using namespace vst3host;
using vst3test::bundleModulePath;
using vst3test::clearFlushToZero;
using vst3test::firstClassId;
using vst3test::Instance;
using vst3test::Module;

// A compile-time constant because it sizes the plain arrays below.
constexpr int kChannels = synthtest::kProbeOutputs;

class Vst3Instrument : public ::testing::Test {
protected:
    // Each test loads the bundle anew, as GoogleTest builds one fixture object per test.
    Vst3Instrument() : fModule(bundleModulePath("TestPlugin-probe.vst3")) {}

    std::unique_ptr<Instance> makeInstance()
    {
        return std::make_unique<Instance>(fModule.factory(), firstClassId(fModule.factory()));
    }

    // Must outlive each instance made from its factory. That holds because instances are locals of
    // the test body, which are gone before the fixture is destroyed.
    Module fModule;
};

struct Block {
    std::vector<float> channels[kChannels];
};

// Renders all frames in one process call, with offsets left to the plug-in. changes may be null
// when a block has no parameter changes.
Block renderVst3(Instance& instance, int frames, ParameterChanges* changes, EventList* events)
{
    Block block;
    float* pointers[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        // Filled with -5 and not 0, so that a frame left unwritten by only one of the two
        // renderers shows as a difference instead of passing for silence.
        block.channels[c].assign(static_cast<std::size_t>(frames), -5.0f);
        pointers[c] = block.channels[c].data();
    }
    // The mode is saved before it is changed. renderVst does the same, so both sides compute under
    // like floating-point settings, which an exact comparison needs.
    vst3test::SavedFloatingPointMode mode;
    clearFlushToZero();
    // The instrument has no audio input, hence the null pointer and 0. This is an expectation
    // because a fatal assertion cannot be used in a function that returns a value.
    EXPECT_EQ(instance.process(nullptr, 0, pointers, kChannels, frames, changes, events), vst3::kResultOk);
    return block;
}

// The library's block, split at the given frames with the events of each
// part sent before it.
Block renderVst(synthtest::LibrarySynth& synth, int frames,
                const std::vector<std::pair<int, std::vector<synthtest::Midi>>>& parts)
{
    Block block;
    for (auto& channel : block.channels) channel.assign(static_cast<std::size_t>(frames), -5.0f);
    // The first part must start at 0 and the starts must rise, or frames would be skipped or a
    // length become negative. Starts 0 and 40 in 128 frames give process calls of 40 and 88
    // frames.
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const int start = parts[p].first;
        const int end = p + 1 < parts.size() ? parts[p + 1].first : frames;
        // Lives until the end of the round, so the events still exist while their part is
        // processed. Their offsets count from the start of the part, not of the block.
        synthtest::EventList events(parts[p].second);
        synth.sendEvents(events.get());
        float* pointers[kChannels];
        // Each part writes straight into its place in the full block; the vectors already have
        // their final size, so the pointers stay valid.
        for (int c = 0; c < kChannels; ++c) pointers[c] = block.channels[c].data() + start;
        vst3test::SavedFloatingPointMode mode;
        clearFlushToZero();
        synth.process(pointers, end - start);
    }
    return block;
}

void expectSame(const Block& actual, const Block& expected)
{
    // The channel number is added to the message, and a mismatch in one channel does not hide the
    // others.
    for (int c = 0; c < kChannels; ++c) EXPECT_TRUE(vst3test::sameBits(actual.channels[c], expected.channels[c])) << c;
}

TEST_F(Vst3Instrument, AnInstrumentClassWithAnEventInputAndNoAudioInput)
{
    vst3::PClassInfo2 info{};
    void* object = nullptr;
    ASSERT_EQ(fModule.factory()->queryInterface(vst3::kIPluginFactory2Id.bytes, &object), vst3::kResultOk);
    // The cast from void* is valid only because queryInterface was asked for this very interface.
    ASSERT_EQ(static_cast<vst3::IPluginFactory2*>(object)->getClassInfo2(0, &info), vst3::kResultOk);
    EXPECT_STREQ(info.subCategories, "Instrument");

    auto instance = makeInstance();
    vst3::IComponent* component = instance->component();
    EXPECT_EQ(component->getBusCount(vst3::kAudio, vst3::kInput), 0);
    EXPECT_EQ(component->getBusCount(vst3::kAudio, vst3::kOutput), 1);
    EXPECT_EQ(component->getBusCount(vst3::kEvent, vst3::kInput), 1);
    EXPECT_EQ(component->getBusCount(vst3::kEvent, vst3::kOutput), 0);
    vst3::BusInfo bus{};
    ASSERT_EQ(component->getBusInfo(vst3::kEvent, vst3::kInput, 0, &bus), vst3::kResultOk);
    EXPECT_EQ(bus.mediaType, vst3::kEvent);
    // One event channel for each MIDI channel.
    EXPECT_EQ(bus.channelCount, 16);
    ASSERT_EQ(component->getBusInfo(vst3::kAudio, vst3::kOutput, 0, &bus), vst3::kResultOk);
    EXPECT_EQ(bus.channelCount, kChannels);
    ASSERT_TRUE(instance->start(44100.0, 512));

    // The controls, then the hidden pitch-bend parameter.
    vst3::IEditController* controller = instance->controller();
    // Five controls take indexes 0 to 4, which leaves index 5 for the bend.
    ASSERT_EQ(controller->getParameterCount(), 6);
    vst3::ParameterInfo bend{};
    ASSERT_EQ(controller->getParameterInfo(5, &bend), vst3::kResultOk);
    EXPECT_EQ(bend.flags & vst3::kIsHidden, vst3::kIsHidden);
    EXPECT_EQ(bend.flags & vst3::kCanAutomate, 0);
    vst3::ParamID mapped = 0;
    // Asks for channel 3, while the pitch bend test asks for channel 0.
    ASSERT_EQ(instance->midiMapping()->getMidiControllerAssignment(0, 3, vst3::kPitchBend, &mapped), vst3::kResultOk);
    EXPECT_EQ(mapped, bend.id);
    // Controller 7 has no parameter, and bus 1 does not exist because there is one event input;
    // both must be refused rather than mapped to the bend.
    EXPECT_EQ(instance->midiMapping()->getMidiControllerAssignment(0, 0, 7, &mapped), vst3::kResultFalse);
    EXPECT_EQ(instance->midiMapping()->getMidiControllerAssignment(1, 0, vst3::kPitchBend, &mapped),
              vst3::kResultFalse);
}

TEST_F(Vst3Instrument, NotesSoundFromTheirOffsetsAsInTheVstSynthMode)
{
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(44100.0, 256));
    synthtest::LibrarySynth synth("TestPlugin-probe.so");
    ASSERT_NE(synth.effect(), nullptr);

    EventList events;
    // VST 3 velocities run from 0 to 1 and MIDI's to 127, so 1.0 must match 127 and 100/127 must
    // match 100. The first two notes share offset 10, so their order counts too.
    events.noteOn(10, 60, 1.0f);
    events.noteOn(10, 64, 100.0f / 127.0f);
    events.noteOff(100, 60);
    events.noteOn(200, 67, 0.5f);
    const Block first = renderVst3(*instance, 256, nullptr, &events);
    // Velocity 0.5 is MIDI's 64 (0.5 * 127 rounded).
    expectSame(first, renderVst(synth, 256,
                                {{0,
                                  {synthtest::noteOn(60, 127, 10), synthtest::noteOn(64, 100, 10),
                                   synthtest::noteOff(60, 100), synthtest::noteOn(67, 64, 200)}}}));

    // Both sides keep running from the first block, with notes 64 and 67 still held. Offset 3
    // counts from the start of this new block.
    EventList release;
    release.noteOff(3, 64);
    release.noteOff(3, 67);
    const Block second = renderVst3(*instance, 128, nullptr, &release);
    expectSame(second, renderVst(synth, 128, {{0, {synthtest::noteOff(64, 3), synthtest::noteOff(67, 3)}}}));
}

TEST_F(Vst3Instrument, PitchBendArrivesThroughTheMappedParameterAtItsOffset)
{
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(48000.0, 256));
    synthtest::LibrarySynth synth("TestPlugin-probe.so");
    ASSERT_NE(synth.effect(), nullptr);
    // The library has to be told the rate at which the instance was started, or the two would
    // render for different rates.
    synth.host().dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);

    vst3::ParamID bend = 0;
    ASSERT_EQ(instance->midiMapping()->getMidiControllerAssignment(0, 0, vst3::kPitchBend, &bend), vst3::kResultOk);
    EventList notes;
    notes.noteOn(0, 69, 1.0f);
    ParameterChanges changes;
    // The middle of the 14-bit range is 8192, so the bend is (12288 - 8192) / 8192 = 0.5.
    changes.add(bend, 40, 0.75);  // 12288, a bend of +0.5
    const Block block = renderVst3(*instance, 128, &changes, &notes);
    // The library gets the bend at the start of its second part, as data bytes 0 and 96 (96 * 128
    // = 12288). Equal output shows that the plug-in applied it at frame 40 within a single block.
    expectSame(block,
               renderVst(synth, 128, {{0, {synthtest::noteOn(69, 127, 0)}}, {40, {synthtest::pitchBend(0, 96)}}}));
    // The controller must report the bend too, and 0.75 is exact in binary, so plain equality will
    // do.
    EXPECT_EQ(instance->controller()->getParamNormalized(bend), 0.75);
}

}  // namespace
