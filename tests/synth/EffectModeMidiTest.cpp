// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// MIDI sent to an effect (a DSP with an input) that declares the five voice
// controls: pitch bend and all-notes-off still reach its ten voices, while
// note events are not kept, since nothing would ever take them off a queue.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "PluginHost.h"
#include "SynthTestSupport.h"
#include "VstPlugin.h"
#include "Zemno.h"
#include "mydsp.h"

using namespace synthtest;

namespace {

std::unique_ptr<Zemno> makeEffect()
{
    return std::unique_ptr<Zemno>(static_cast<Zemno*>(createEffectInstance(loader::answerVersionOnly)));
}

mydsp& voiceOf(Zemno& effect, int index) { return effect.voices().at(static_cast<std::size_t>(index))->fVoiceDSP; }
mydsp& mainOf(Zemno& effect) { return *static_cast<mydsp*>(effect.mainDSP()); }

VstInt32 send(Zemno& effect, std::initializer_list<Midi> events)
{
    EventList list(events);
    return effect.processEvents(list.get());
}

constexpr int kGateParameter = 2;

}  // namespace

TEST(EffectModeMidi, PitchBendReachesEveryVoice)
{
    auto effect = makeEffect();
    ASSERT_EQ(effect->getAeffect()->flags & effFlagsIsSynth, 0);
    struct Case {
        unsigned char lsb, msb;
        float bend;
    };
    for (Case c : {Case{0x00, 0x00, -1.0f}, Case{0x00, 0x40, 0.0f}, Case{0x7F, 0x7F, 8191.0f / 8192.0f}}) {
        SCOPED_TRACE(c.bend);
        EXPECT_EQ(send(*effect, {pitchBend(c.lsb, c.msb)}), 1);
        for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(voiceOf(*effect, v).fPitchBend, c.bend) << v;
        EXPECT_EQ(mainOf(*effect).fPitchBend, 0.0f);
    }
}

TEST(EffectModeMidi, AllNotesOffClosesEveryVoiceGate)
{
    auto effect = makeEffect();
    // A host parameter opens the gate of the main DSP and of all ten voices.
    effect->setParameter(kGateParameter, 1.0f);
    for (int v = 0; v < kVoiceCount; ++v) ASSERT_EQ(voiceOf(*effect, v).fGate, 1.0f);

    StderrCapture capture;
    EXPECT_EQ(send(*effect, {controlChange(123)}), 1);
    EXPECT_EQ(capture.finish(), "=== Zemno vsti: CONTROL CHANGE (status 0xB0)!\n=== Zemno vsti: ALL NOTES OFF!\n");
    for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(voiceOf(*effect, v).fGate, 0.0f) << v;
    EXPECT_EQ(mainOf(*effect).fGate, 1.0f);
}

TEST(EffectModeMidi, NoteEventsAreNotKept)
{
    auto effect = makeEffect();
    std::vector<Midi> events;
    for (int i = 0; i < 5000; ++i) events.push_back(i % 3 == 2 ? noteOff(60, i % 32) : noteOn(i % 128, 100, i % 32));
    EventList flood(events);

    VstInt32 answers = 0;
    const allocation::Counts counts = allocation::countDuring([&] {
        for (int i = 0; i < 4; ++i) answers += effect->processEvents(flood.get());
    });
    EXPECT_EQ(answers, 4);
    EXPECT_EQ(counts.fAllocations, 0);

    // Blocks pass the input through and leave the voices as they were built.
    std::vector<float> input(32), output(32);
    for (int j = 0; j < 32; ++j) input[j] = 0.125f * static_cast<float>(j);
    float* inputs[1] = {input.data()};
    float* outputs[1] = {output.data()};
    for (int block = 0; block < 4; ++block) {
        effect->processReplacing(inputs, outputs, 32);
        EXPECT_EQ(output, input);
    }
    for (int v = 0; v < kVoiceCount; ++v) {
        EXPECT_EQ(voiceOf(*effect, v).fFreq, mydsp::kFreqInit) << v;
        EXPECT_EQ(voiceOf(*effect, v).fGain, mydsp::kGainInit) << v;
        EXPECT_EQ(voiceOf(*effect, v).fGate, 0.0f) << v;
        EXPECT_EQ(voiceOf(*effect, v).fPrevFreq, mydsp::kPrevFreqInit) << v;
    }
}
