// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// Cases of sample-accurate rendering with the probe synth, run both on the
// effect object in process and through the probe library's binary interface.
// Each case lists blocks, the events sent before each block (one list per
// processEvents call) and, for every voice that sounds, its envelope over all
// frames of all blocks; the expected output follows from the probe's rule
// (output 0 = envelope, 1 = envelope * freq / 16384, 2 = envelope * bend),
// the mix (voices summed in note-on order) and the mix scale 1/sqrt(10) (kMixScale).

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SynthTestSupport.h"

namespace synthtest {

struct VoiceTrace {
    int note;
    Envelope envelope;  // one value per frame of the whole case
};

struct SubBlockCase {
    const char* name;
    std::vector<int> blocks;
    // calls[b] are the processEvents calls made before block b.
    std::vector<std::vector<std::vector<Midi>>> calls;
    std::vector<VoiceTrace> voices;  // in note-on order
};

// GoogleTest prints the case by its name, not as raw bytes.
inline void PrintTo(const SubBlockCase& test, std::ostream* out) { *out << test.name; }

// Sent before every case: every voice gets bend (12288 - 8192) / 8192 = 0.5,
// so that output 2 shows each voice's envelope too.
inline Midi halfBend() { return pitchBend(0x00, 0x60); }
constexpr float kHalfBend = 0.5f;

inline std::vector<SubBlockCase> subBlockCases()
{
    return {
        {"NoteOnTakesEffectAtItsFrame", {8}, {{{noteOn(69, 127, 3)}}}, {{69, join({silent(3), held(5)})}}},
        {"NoteOnAtFrameZero", {4}, {{{noteOn(69, 127, 0)}}}, {{69, held(4)}}},
        {"NoteOffClosesTheGateAtItsFrame",
         {8, 8},
         {{{noteOn(69, 127, 0)}}, {{noteOff(69, 5)}}},
         {{69, join({held(13), decay(3)})}}},
        // A note-off at frame 0 renders an empty sub-block first, which frees
        // every released voice: the tail is cut off.
        {"NoteOffAtFrameZeroFreesTheVoiceAtOnce",
         {8, 8},
         {{{noteOn(69, 127, 0)}}, {{noteOff(69, 0)}}},
         {{69, join({held(8), silent(8)})}}},
        {"NoteOnAndOffInOneBlock",
         {8},
         {{{noteOn(64, 127, 2), noteOff(64, 6)}}},
         {{64, join({silent(2), held(4), decay(2)})}}},
        {"TwoNotesAtOneFrame",
         {8},
         {{{noteOn(60, 127, 4), noteOn(64, 127, 4)}}},
         {{60, join({silent(4), held(4)})}, {64, join({silent(4), held(4)})}}},
        // The note-off releases the voice; the note-on at the same frame then
        // renders an empty sub-block, in which every released voice counts as
        // silent and is freed, so its tail is cut off there.
        {"OnAndOffAtOneFrameInQueueOrder", {8}, {{{noteOn(60, 127, 3), noteOff(60, 3)}}}, {{60, silent(8)}}},
        {"OffThenOnAtOneFrameCutsTheReleasedTail",
         {8, 8},
         {{{noteOn(60, 127, 0)}}, {{noteOff(60, 4), noteOn(60, 127, 4)}}},
         {{60, join({held(12), silent(4)})}, {60, join({silent(12), held(4)})}}},
        // Two calls append in call order: the second call's note-off comes
        // after the first call's note-on although both name frame 5.
        {"TwoCallsAppendInCallOrder", {8}, {{{noteOn(60, 127, 5)}, {noteOff(60, 5)}}}, {{60, silent(8)}}},
        {"EventAtTheBlockEndWaitsForTheNextBlock",
         {8, 8},
         {{{noteOn(69, 127, 8)}}},
         {{69, join({silent(8), held(8)})}}},
        // Every entry of the queue is lowered by the block length per block it
        // waits, not only the front one.
        {"WaitingQueueIsLoweredAsAWhole",
         {8, 8, 8},
         {{{noteOn(60, 127, 10), noteOn(64, 127, 12), noteOff(60, 20)}}},
         {{60, join({silent(10), held(10), decay(4)})}, {64, join({silent(12), held(12)})}}},
        {"AppliedEventThenWaitingEvent",
         {8, 8},
         {{{noteOn(60, 127, 3), noteOn(64, 127, 11)}}},
         {{60, join({silent(3), held(13)})}, {64, join({silent(11), held(5)})}}},
        // Offsets behind the current position take effect at it.
        {"NegativeOffsetAppliesAtTheFirstFrame", {8}, {{{noteOn(60, 127, -3)}}}, {{60, held(8)}}},
        {"OffsetBelowThePreviousOneAppliesAtThePreviousOne",
         {8},
         {{{noteOn(60, 127, 5), noteOn(64, 127, 2)}}},
         {{60, join({silent(5), held(3)})}, {64, join({silent(5), held(3)})}}},
        {"NegativeOffsetAfterAnEventAppliesAtThatEvent",
         {8},
         {{{noteOn(60, 127, 4), noteOff(60, -2)}}},
         {{60, silent(8)}}},
        {"NegativeOffsetBehindAWaitingEvent",
         {8, 8},
         {{{noteOn(60, 127, 10), noteOn(64, 127, -5)}}},
         {{60, join({silent(10), held(6)})}, {64, join({silent(10), held(6)})}}},
        // Longer than the 1024-frame scratch buffers, then shorter again.
        {"LongBlocksRenderEveryFrame",
         {3000, 1500},
         {{{noteOn(69, 127, 2000), noteOff(69, 2990)}}, {{noteOn(72, 127, 700)}}},
         {{69, join({silent(2000), held(990), decay(1510)})}, {72, join({silent(3700), held(800)})}}},
    };
}

inline int totalFrames(const SubBlockCase& c)
{
    int total = 0;
    for (int frames : c.blocks) total += frames;
    return total;
}

// Output channel c of the whole case, frame by frame.
inline std::vector<float> expectedOutput(const SubBlockCase& c, int channel)
{
    std::vector<float> result;
    for (int frame = 0; frame < totalFrames(c); ++frame) {
        float mix = 0.0f;
        for (const VoiceTrace& voice : c.voices) {
            const float envelope = voice.envelope.at(static_cast<std::size_t>(frame));
            float sample = envelope;
            if (channel == 1) sample = flushed(envelope * (ruleFrequency(voice.note) * kProbeFrequencyScale));
            if (channel == 2) sample = flushed(envelope * kHalfBend);
            mix = flushed(mix + sample);
        }
        result.push_back(flushed(mix * kMixScale));
    }
    return result;
}

// Runs a case on a driver with sendEvents(VstEvents*) and
// process(float** outputs, int frames), and compares every output frame.
template <class Driver>
void runSubBlockCase(Driver& driver, const SubBlockCase& c)
{
    SCOPED_TRACE(c.name);
    for (const VoiceTrace& voice : c.voices) ASSERT_EQ(voice.envelope.size(), static_cast<std::size_t>(totalFrames(c)));
    {
        EventList bend{halfBend()};
        ASSERT_EQ(driver.sendEvents(bend.get()), 1);
    }
    std::vector<std::vector<float>> rendered(kProbeOutputs);
    for (std::size_t b = 0; b < c.blocks.size(); ++b) {
        if (b < c.calls.size()) {
            for (const auto& call : c.calls[b]) {
                EventList events(call);
                ASSERT_EQ(driver.sendEvents(events.get()), 1);
            }
        }
        GuardedOutputs outputs(kProbeOutputs, c.blocks[b]);
        driver.process(outputs.channels(), c.blocks[b]);
        ASSERT_TRUE(outputs.guardsIntact()) << "block " << b << " wrote outside its frames";
        for (int ch = 0; ch < kProbeOutputs; ++ch)
            for (int j = 0; j < c.blocks[b]; ++j) rendered[ch].push_back(outputs.at(ch, j));
    }
    for (int ch = 0; ch < kProbeOutputs; ++ch) {
        const std::vector<float> expected = expectedOutput(c, ch);
        int mismatches = 0;
        for (std::size_t j = 0; j < expected.size() && mismatches < 5; ++j) {
            if (rendered[ch][j] != expected[j]) {
                ++mismatches;
                ADD_FAILURE() << "output " << ch << " frame " << j << ": got " << rendered[ch][j] << ", expected "
                              << expected[j];
            }
        }
    }
}

}  // namespace synthtest
