// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The voice pool and the polyphonic renderer on the probe synth, in process:
// note frequencies, sample-accurate sub-blocks, allocation, stealing,
// releasing, freeing and the mix.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PluginHost.h"
#include "ProbeSynth.h"
#include "SubBlockCases.h"
#include "VoicePool.h"

using namespace synthtest;

namespace {

// Whether the voice has been freed since the test started: freeing writes the
// frequency of its last note to "prevfreq", which starts at 0 in the probe.
bool wasFreedHolding(ProbeSynth& synth, int voice, int note)
{
    return synth.voice(voice).fPrevFreq == ruleFrequency(note);
}

// Notes 60 to 69 at frame 0: every voice busy, voice k holding note 60 + k.
void holdTenNotes(ProbeSynth& synth)
{
    std::vector<Midi> notes;
    for (int i = 0; i < 10; ++i) notes.push_back(noteOn(60 + i, 127, 0));
    EventList list(notes);
    synth.sendEvents(list.get());
}

}  // namespace

// ---------------------------------------------------------------- frequencies

TEST(NoteFrequency, ListedNotesHaveTheirFrequencies)
{
    struct Case {
        int note;
        float frequency;
    };
    for (Case c :
         {Case{0, 8.1757984f}, Case{21, 27.5f}, Case{60, 261.62555f}, Case{69, 440.0f}, Case{127, 12543.855f}}) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(ruleFrequency(c.note), c.frequency);
        EXPECT_EQ(noteFrequency(c.note), c.frequency);
    }
}

TEST(NoteFrequency, EveryNoteFollowsTheMixedPrecisionRule)
{
    for (int note = 0; note < 128; ++note) EXPECT_EQ(noteFrequency(note), ruleFrequency(note)) << note;
}

TEST(NoteFrequency, NoteOnWritesItIntoTheVoice)
{
    for (int note : {0, 21, 60, 69, 127}) {
        SCOPED_TRACE(note);
        ProbeSynth synth;
        synth.send({noteOn(note, 100, 0)});
        synth.render(4);
        EXPECT_EQ(synth.voice(0).fFreq, ruleFrequency(note));
    }
}

// ---------------------------------------------------------------- sub-blocks

class SubBlocks : public ::testing::TestWithParam<SubBlockCase> {};

TEST_P(SubBlocks, OutputShowsEachEventAtItsFrame)
{
    ProbeSynth synth;
    runSubBlockCase(synth, GetParam());
}

INSTANTIATE_TEST_SUITE_P(InProcess, SubBlocks, ::testing::ValuesIn(subBlockCases()),
                         [](const ::testing::TestParamInfo<SubBlockCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- note-on

TEST(NoteOn, GainIsTheVelocityScaledByOneOver127)
{
    for (int velocity : {1, 64, 100, 126, 127}) {
        SCOPED_TRACE(velocity);
        ProbeSynth synth;
        synth.send({noteOn(60, velocity, 0)});
        synth.render(4);
        EXPECT_EQ(synth.voice(0).fGain, ruleGain(velocity));
        EXPECT_EQ(synth.voice(0).fGate, 1.0f);
    }
    EXPECT_EQ(ruleGain(127), 1.0f);
}

// ---------------------------------------------------------------- allocation

TEST(VoiceAllocation, EleventhNoteStealsTheOldestVoice)
{
    ProbeSynth synth;
    std::vector<Midi> notes;
    for (int i = 0; i <= 10; ++i) notes.push_back(noteOn(60 + i, 127, i));
    EventList list(notes);
    synth.sendEvents(list.get());
    synth.render(16);

    for (int v = 1; v < 10; ++v) {
        EXPECT_EQ(synth.voiceWithFrequencyOf(60 + v), v);
        EXPECT_EQ(synth.voice(v).fPrevFreq, 0.0f) << v;
    }
    // Voice 0 took note 70 and remembers the note it played before.
    EXPECT_EQ(synth.voice(0).fFreq, ruleFrequency(70));
    EXPECT_EQ(synth.voice(0).fPrevFreq, ruleFrequency(60));
    EXPECT_EQ(synth.voice(0).fGate, 1.0f);

    // The stolen record went to the back: the next steal takes voice 1.
    synth.send({noteOn(71, 127, 0)});
    synth.render(4);
    EXPECT_EQ(synth.voice(1).fFreq, ruleFrequency(71));
    EXPECT_EQ(synth.voice(1).fPrevFreq, ruleFrequency(61));
    EXPECT_EQ(synth.voice(0).fFreq, ruleFrequency(70));
    EXPECT_EQ(synth.voice(0).fPrevFreq, ruleFrequency(60));
}

TEST(VoiceAllocation, StolenVoiceTakesItsNewNoteAtTheEventFrame)
{
    ProbeSynth synth;
    holdTenNotes(synth);
    synth.render(8);

    // Voice 0 is still sounding when it is stolen at frame 4: the frames
    // before keep its old frequency and gain, the frames from 4 on have the
    // new ones. The mix adds voices in note-on order, voice 0 last once its
    // record has moved to the back.
    synth.send({noteOn(80, 64, 4)});
    auto block = synth.render(8);
    float before0 = 0.0f, before1 = 0.0f, after0 = 0.0f, after1 = 0.0f;
    for (int i = 0; i < 10; ++i) {
        before0 += 1.0f;
        before1 += ruleFrequency(60 + i) * kProbeFrequencyScale;
    }
    for (int i = 1; i < 10; ++i) {
        after0 += 1.0f;
        after1 += ruleFrequency(60 + i) * kProbeFrequencyScale;
    }
    after0 += ruleGain(64);
    after1 += ruleGain(64) * (ruleFrequency(80) * kProbeFrequencyScale);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(block[0][j], before0 * kMixScale) << j;
        EXPECT_EQ(block[1][j], before1 * kMixScale) << j;
    }
    for (int j = 4; j < 8; ++j) {
        EXPECT_EQ(block[0][j], after0 * kMixScale) << j;
        EXPECT_EQ(block[1][j], after1 * kMixScale) << j;
    }
}

TEST(VoiceAllocation, FreedVoicesAreReusedFirstInFirstOut)
{
    ProbeSynth synth;
    synth.send({noteOn(60, 127, 0), noteOn(61, 127, 0), noteOn(62, 127, 0)});
    synth.render(64);
    ASSERT_EQ(synth.voiceWithFrequencyOf(61), 1);

    // Voice 1 released at frame 1; the rest of that block still sounds, the
    // next is silent.
    synth.send({noteOff(61, 1)});
    synth.render(64);
    EXPECT_FALSE(wasFreedHolding(synth, 1, 61));
    synth.render(64);
    EXPECT_TRUE(wasFreedHolding(synth, 1, 61));
    EXPECT_FALSE(wasFreedHolding(synth, 0, 60));

    // Voice 0 released at frame 0: the empty sub-block before the event frees
    // it at once.
    synth.send({noteOff(60, 0)});
    synth.render(64);
    EXPECT_TRUE(wasFreedHolding(synth, 0, 60));

    // Free list: 3 ... 9 (idle from the start), then 1, then 0.
    std::vector<Midi> notes;
    for (int i = 0; i < 9; ++i) notes.push_back(noteOn(70 + i, 127, i));
    EventList list(notes);
    synth.sendEvents(list.get());
    synth.render(16);
    const int expectedVoices[9] = {3, 4, 5, 6, 7, 8, 9, 1, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(synth.voiceWithFrequencyOf(70 + i), expectedVoices[i]) << 70 + i;

    // Now all ten are busy and voice 2 holds the oldest record.
    synth.send({noteOn(79, 127, 0)});
    synth.render(4);
    EXPECT_EQ(synth.voice(2).fFreq, ruleFrequency(79));
    EXPECT_EQ(synth.voice(2).fPrevFreq, ruleFrequency(62));
}

TEST(VoiceAllocation, ReleasedOldestVoiceIsStolenAndStaysReleased)
{
    ProbeSynth synth;
    holdTenNotes(synth);
    synth.render(8);

    synth.send({noteOff(60, 1)});
    synth.render(4);  // voice 0: 1, then 1/2, 1/4, 1/8

    synth.send({noteOn(70, 127, 2)});
    auto block = synth.render(8);
    EXPECT_EQ(synth.voice(0).fFreq, ruleFrequency(70));
    EXPECT_EQ(synth.voice(0).fPrevFreq, ruleFrequency(60));
    EXPECT_EQ(synth.voice(0).fGate, 1.0f);
    // Voices 1 ... 9 held, voice 0 still decaying until its gate reopens at
    // frame 2.
    EXPECT_EQ(block[0][0], (9.0f + 0.0625f) * kMixScale);
    EXPECT_EQ(block[0][1], (9.0f + 0.03125f) * kMixScale);
    for (int j = 2; j < 8; ++j) EXPECT_EQ(block[0][j], 10.0f * kMixScale) << j;

    // Still marked released: the empty sub-block before an event at frame 0
    // frees it although its gate is open.
    synth.send({noteOff(99, 0)});
    block = synth.render(8);
    EXPECT_EQ(synth.voice(0).fPrevFreq, ruleFrequency(70));
    for (int j = 0; j < 8; ++j) EXPECT_EQ(block[0][j], 9.0f * kMixScale) << j;

    // ... and it is the one free voice.
    synth.send({noteOn(71, 127, 0)});
    synth.render(4);
    EXPECT_EQ(synth.voice(0).fFreq, ruleFrequency(71));
    EXPECT_EQ(synth.voice(1).fFreq, ruleFrequency(61));
    EXPECT_EQ(synth.voice(1).fPrevFreq, 0.0f);
}

TEST(VoiceAllocation, SameNoteTwiceTakesTwoVoicesAndOneNoteOffReleasesBoth)
{
    ProbeSynth synth;
    synth.send({noteOn(60, 127, 0), noteOn(60, 127, 2)});
    auto block = synth.render(8);
    EXPECT_EQ(synth.voice(0).fFreq, ruleFrequency(60));
    EXPECT_EQ(synth.voice(1).fFreq, ruleFrequency(60));
    for (int j = 0; j < 2; ++j) EXPECT_EQ(block[0][j], kMixScale) << j;
    for (int j = 2; j < 8; ++j) EXPECT_EQ(block[0][j], 2.0f * kMixScale) << j;

    synth.send({noteOff(60, 3)});
    block = synth.render(8);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(block[0][j], 2.0f * kMixScale) << j;
    const Envelope tail = decay(5);
    for (int j = 3; j < 8; ++j) EXPECT_EQ(block[0][j], (tail[j - 3] + tail[j - 3]) * kMixScale) << j;
    EXPECT_EQ(synth.voice(0).fGate, 0.0f);
    EXPECT_EQ(synth.voice(1).fGate, 0.0f);

    synth.render(64);
    synth.render(64);
    EXPECT_TRUE(wasFreedHolding(synth, 0, 60));
    EXPECT_TRUE(wasFreedHolding(synth, 1, 60));
}

TEST(VoiceAllocation, VoiceReleasedTwiceIsMarkedOnceAndFreedOnce)
{
    ProbeSynth synth;
    synth.send({noteOn(60, 127, 0)});
    synth.render(8);
    // Two note-offs and all-notes-off for one sounding voice.
    {
        StderrCapture quiet;
        synth.send({noteOff(60, 1), noteOff(60, 2), controlChange(123)});
    }
    synth.render(8);
    synth.render(64);
    synth.render(64);
    ASSERT_TRUE(wasFreedHolding(synth, 0, 60));

    // Voice 0 comes round again after voices 1 ... 9. A leftover release mark
    // would free it, note held, at the empty sub-block before a frame-0 event.
    std::vector<Midi> notes;
    for (int i = 0; i < 10; ++i) notes.push_back(noteOn(70 + i, 127, 1 + i));
    EventList list(notes);
    synth.sendEvents(list.get());
    synth.render(16);
    ASSERT_EQ(synth.voiceWithFrequencyOf(79), 0);
    synth.send({noteOff(99, 0)});
    auto block = synth.render(8);
    EXPECT_EQ(synth.voice(0).fPrevFreq, ruleFrequency(60));
    for (int j = 0; j < 8; ++j) EXPECT_EQ(block[0][j], 10.0f * kMixScale) << j;
}

TEST(VoiceAllocation, NoteOffForANoteNoVoiceHoldsChangesNothing)
{
    ProbeSynth synth;
    synth.send({noteOn(60, 127, 0)});
    synth.render(8);
    synth.send({noteOff(61, 3)});
    auto block = synth.render(8);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(block[0][j], kMixScale) << j;
    EXPECT_EQ(synth.voice(0).fGate, 1.0f);
    synth.render(64);
    synth.render(64);
    EXPECT_EQ(synth.voice(0).fPrevFreq, 0.0f);
    synth.send({noteOn(62, 127, 0)});
    synth.render(4);
    EXPECT_EQ(synth.voiceWithFrequencyOf(62), 1);
}

TEST(VoiceAllocation, SampleRateChangeResetsVoicesButNotThePool)
{
    ProbeSynth synth;
    synth.send({noteOn(60, 127, 0), noteOn(61, 127, 0), noteOn(62, 127, 20)});
    synth.render(8);
    synth.effect().setSampleRate(48000.0f);
    EXPECT_EQ(synth.voice(0).fGate, 0.0f);
    EXPECT_EQ(synth.voice(0).fFreq, 440.0f);
    // The waiting note still comes, lowered by the first block, and voices 0
    // and 1 are still taken.
    auto block = synth.render(16);
    EXPECT_EQ(synth.voiceWithFrequencyOf(62), 2);
    for (int j = 0; j < 12; ++j) EXPECT_EQ(block[0][j], 0.0f) << j;
    for (int j = 12; j < 16; ++j) EXPECT_EQ(block[0][j], kMixScale) << j;
}

// ---------------------------------------------------------------- the mix

TEST(Mix, OneFullScaleVoiceComesOutAtTheFixedAttenuation)
{
    ProbeSynth synth;
    synth.send({noteOn(69, 127, 0)});
    auto block = synth.render(8);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(block[0][j], kMixScale) << j;
}

TEST(Mix, TenVoicesAreSummedBeforeScalingWithoutLimiting)
{
    ProbeSynth synth;
    holdTenNotes(synth);
    auto block = synth.render(8);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(block[0][j], 10.0f * kMixScale) << j;
}

// ---------------------------------------------------------------- freeing

TEST(Freeing, ReleasedVoiceIsFreedInTheFirstCallWithinTheThreshold)
{
    // Released at frame 1 of a block of n frames, the voice ends that block at
    // 2^-(n-1); the next block starts at 2^-n, which is within 1e-6 from
    // n = 20 on (2^-20 < 1e-6 < 2^-19). (A release at frame 0 would free the
    // voice at once, in the empty sub-block before the event.)
    struct Case {
        int frames;
        bool freedAfterNextBlock;
    };
    for (Case c : {Case{19, false}, Case{20, true}, Case{24, true}}) {
        SCOPED_TRACE(c.frames);
        ProbeSynth synth;
        synth.send({noteOn(60, 127, 0)});
        synth.render(c.frames);
        synth.send({noteOff(60, 1)});
        synth.render(c.frames);
        EXPECT_FALSE(wasFreedHolding(synth, 0, 60));
        synth.render(c.frames);
        EXPECT_EQ(wasFreedHolding(synth, 0, 60), c.freedAfterNextBlock);
        synth.render(c.frames);
        EXPECT_TRUE(wasFreedHolding(synth, 0, 60));
    }
}

TEST(Freeing, SilenceMeansNoSampleAboveOneMillionthInMagnitude)
{
    // A released voice whose gate is reopened behind the pool's back holds
    // its output at exactly the gain written into its zone.
    const float nearest = 1e-6f;  // 9.99999997e-7, just below 1e-6
    struct Case {
        float level;
        bool freed;
    };
    const Case cases[] = {
        {nearest, true},  {std::nextafter(nearest, 1.0f), false},
        {-nearest, true}, {-std::nextafter(nearest, 1.0f), false},
        {1.2e-6f, false}, {0.8e-6f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ProbeSynth synth;
        synth.send({noteOn(60, 127, 0)});
        synth.render(8);
        synth.send({noteOff(60, 1)});
        synth.render(8);
        ASSERT_FALSE(wasFreedHolding(synth, 0, 60));
        synth.voice(0).fGain = c.level;
        synth.voice(0).fGate = 1.0f;
        auto block = synth.render(16);
        EXPECT_EQ(block[0][15], c.level * kMixScale);
        EXPECT_EQ(wasFreedHolding(synth, 0, 60), c.freed);
    }
}

TEST(Freeing, EveryOutputChannelCountsForSilence)
{
    ProbeSynth synth;
    synth.send({noteOn(60, 127, 0)});
    synth.render(32);
    // Written straight into the zone, past the control's range: output 2 is
    // then a billion times output 0 and stays above 1e-6 until 2^-50.
    synth.voice(0).fPitchBend = 1e9f;
    synth.send({noteOff(60, 1)});
    synth.render(32);  // 1, then 2^-1 ... 2^-31
    synth.render(32);  // output 0 at most 2^-32, output 2 up to 1e9 * 2^-32
    EXPECT_FALSE(wasFreedHolding(synth, 0, 60));
    synth.render(32);  // output 2 at most 1e9 * 2^-64
    EXPECT_TRUE(wasFreedHolding(synth, 0, 60));
}

TEST(Freeing, NotANumberKeepsAReleasedVoice)
{
    ProbeSynth synth;
    synth.send({noteOn(60, 127, 0)});
    synth.render(16);
    synth.voice(0).fPitchBend = std::numeric_limits<float>::quiet_NaN();
    synth.send({noteOff(60, 1)});
    for (int i = 0; i < 8; ++i) synth.render(64);
    EXPECT_FALSE(wasFreedHolding(synth, 0, 60));
    synth.send({noteOn(61, 127, 0)});
    synth.render(4);
    EXPECT_EQ(synth.voiceWithFrequencyOf(61), 1);

    synth.send({pitchBend(0x00, 0x40)});
    synth.render(16);
    EXPECT_TRUE(wasFreedHolding(synth, 0, 60));
}

TEST(Freeing, VoiceThatIsNotReleasedIsNeverFreedHoweverQuiet)
{
    ProbeSynth synth;
    synth.send({noteOn(60, 127, 0)});
    synth.render(8);
    // Gate closed behind the pool's back: the voice falls silent but its note
    // was never released.
    synth.voice(0).fGate = 0.0f;
    for (int i = 0; i < 4; ++i) synth.render(64);
    EXPECT_FALSE(wasFreedHolding(synth, 0, 60));
    synth.send({noteOn(61, 127, 0)});
    synth.render(4);
    EXPECT_EQ(synth.voiceWithFrequencyOf(61), 1);
}
