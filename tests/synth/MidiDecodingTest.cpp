// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// processEvents on the probe synth, in process: what each kind of event does
// to the queue and the voices, and the diagnostics it writes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PluginHost.h"
#include "ProbeSynth.h"

using namespace synthtest;

namespace {

// Sends hand-built event lists to a fresh ProbeSynth and judges the result by the voices' fields,
// the rendered blocks and the text written to stderr. Notes only join a queue in send and take
// effect at their frame during the next render, while controllers and pitch bend act on the voices
// inside send itself. That is why some checks stand between the two calls and others after the
// render. Output 0 carries the sum of the voices' envelopes and output 2 their bend, both scaled
// by kMixScale.
const std::string kControlChangeLine = "=== Zemno vsti: CONTROL CHANGE (status 0xB0)!\n";
const std::string kAllNotesOffLine = "=== Zemno vsti: ALL NOTES OFF!\n";

// Compares floats exactly, without a tolerance. The size check comes first so that the loop cannot
// index past the rendered block; when it fails, it leaves this helper only and the calling test
// goes on.
void expectBlock(const std::vector<float>& rendered, const Envelope& envelope)
{
    ASSERT_EQ(rendered.size(), envelope.size());
    for (std::size_t j = 0; j < envelope.size(); ++j) EXPECT_EQ(rendered[j], envelope[j] * kMixScale) << "frame " << j;
}

}  // namespace

TEST(MidiDecoding, EveryFormOfNoteOffReleasesAtItsFrame)
{
    struct Case {
        const char* name;
        Midi off;
    };
    // Data bytes keep their low seven bits: velocity 0x80 becomes 0, which makes the note-on a
    // release, and note byte 60 | 0x80 = 188 becomes 60 again.
    const Case cases[] = {
        {"note off", noteOff(60, 5)},
        {"note on with velocity 0", noteOn(60, 0, 5)},
        {"note on whose velocity byte cuts to 0", rawMidi(0x90, 60, 0x80, 5)},
        {"note off on channel 16", noteOff(60, 5, 15)},
        {"velocity-0 note on on channel 10", noteOn(60, 0, 5, 9)},
        {"note off whose note byte cuts to 60", rawMidi(0x80, 60 | 0x80, 0x40, 5)},
        {"note off with release velocity 127", noteOff(60, 5, 0, 127)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeSynth synth;
        // The note sounds for a whole block first, so the next block starts at the held level and
        // shows the release alone: five held frames, then three of decay.
        synth.send({noteOn(60, 127, 0)});
        synth.render(8);
        EXPECT_EQ(synth.send({c.off}), 1);
        expectBlock(synth.render(8)[0], join({held(5), decay(3)}));
        EXPECT_EQ(synth.voice(0).fGate, 0.0f);
        // Released like any note-off: freed once silent, and the same note
        // can start again on the next free voice.
        synth.render(64);
        synth.render(64);
        // This field starts at 0 and is written when a voice is freed or stolen. With one note
        // played there is no steal, so the note's frequency here proves the voice was freed.
        EXPECT_EQ(synth.voice(0).fPrevFreq, ruleFrequency(60));
        synth.send({noteOn(60, 127, 0)});
        synth.render(4);
        EXPECT_EQ(synth.voice(1).fFreq, ruleFrequency(60));
    }
}

TEST(MidiDecoding, NoteOnIsDecodedOnEveryChannelWithSevenBitData)
{
    struct Case {
        const char* name;
        Midi on;
        int note;
        int velocity;
    };
    // Channels are counted from 0 in the helpers, so 15 is channel 16. The raw cases again lose
    // their top bit: 64 | 0x80 gives note 64, 0xFF gives velocity 127 and 0xC0 gives 64.
    const Case cases[] = {
        {"channel 1", noteOn(60, 127, 2), 60, 127},
        {"channel 10", noteOn(61, 100, 2, 9), 61, 100},
        {"channel 16", noteOn(62, 1, 2, 15), 62, 1},
        {"high bits set in both data bytes", rawMidi(0x93, 64 | 0x80, 0xFF, 2), 64, 127},
        {"velocity byte 0xC0", rawMidi(0x90, 65, 0xC0, 2), 65, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeSynth synth;
        synth.send({c.on});
        auto block = synth.render(6);
        EXPECT_EQ(synth.voice(0).fFreq, ruleFrequency(c.note));
        EXPECT_EQ(synth.voice(0).fGain, ruleGain(c.velocity));
        expectBlock(block[0], join({silent(2), held(4, ruleGain(c.velocity))}));
    }
}

// The release finds its voice by note number alone, so one sent on channel 16 ends a note begun on
// channel 1.
TEST(MidiDecoding, NoteOnAndOffOnDifferentChannelsFormOneNote)
{
    ProbeSynth synth;
    synth.send({noteOn(60, 127, 0, 0)});
    synth.render(8);
    synth.send({noteOff(60, 2, 15)});
    expectBlock(synth.render(8)[0], join({held(2), decay(6)}));
}

TEST(MidiDecoding, AllNotesOffControllersCloseEveryGateAtOnce)
{
    struct Case {
        int controller;
        int channel;
    };
    for (Case c : {Case{123, 0}, Case{126, 0}, Case{123, 15}}) {
        SCOPED_TRACE(c.controller);
        ProbeSynth synth;
        synth.send({noteOn(60, 127, 0), noteOn(62, 127, 0)});
        synth.render(8);

        // The note-on queued before the controller in the same call stays
        // queued and starts a voice at its frame.
        std::string written;
        {
            // The capture covers the send alone, and its text is compared once the scope has
            // ended.
            StderrCapture capture;
            EXPECT_EQ(synth.send({noteOn(64, 127, 4), controlChange(c.controller, 0, c.channel)}), 1);
            written = capture.finish();
        }
        EXPECT_EQ(written, kControlChangeLine + kAllNotesOffLine);
        // Checked before rendering: the gates close within send, and the queued note 64 has not
        // opened one yet.
        for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(synth.voice(v).fGate, 0.0f) << v;

        auto block = synth.render(8);
        const Envelope tail = decay(8);
        for (int j = 0; j < 8; ++j) {
            // Voices 0 and 1 decay together from frame 0 and voice 2 joins at full level at frame
            // 4, so frame 3 expects 2 * tail[3] and frame 4 expects 2 * tail[4] + 1.
            const float voices = tail[j] + tail[j] + (j >= 4 ? 1.0f : 0.0f);
            EXPECT_EQ(block[0][j], voices * kMixScale) << j;
        }
        EXPECT_EQ(synth.voice(2).fFreq, ruleFrequency(64));
        EXPECT_EQ(synth.voice(2).fGate, 1.0f);

        // Both held voices were marked released: freed once silent.
        synth.render(64);
        synth.render(64);
        EXPECT_EQ(synth.voice(0).fPrevFreq, ruleFrequency(60));
        EXPECT_EQ(synth.voice(1).fPrevFreq, ruleFrequency(62));
        // Voice 2 started after the controller and was never released, so it has not been freed.
        EXPECT_EQ(synth.voice(2).fPrevFreq, 0.0f);
    }
}

TEST(MidiDecoding, DiagnosticLinesAreWrittenByteForByte)
{
    // The other tests compare against these same constants, so the lengths, newline included, are
    // pinned here to catch an edit to the constants themselves.
    EXPECT_EQ(kControlChangeLine.size(), 46u);
    EXPECT_EQ(kAllNotesOffLine.size(), 31u);
    ProbeSynth synth;
    StderrCapture capture;
    // Controllers 7 and 64 give one line each, 123 and 126 two each, six lines in the order of the
    // events.
    synth.send({controlChange(7, 100), controlChange(123), controlChange(64, 127), controlChange(126, 1)});
    EXPECT_EQ(capture.finish(), kControlChangeLine + kControlChangeLine + kAllNotesOffLine + kControlChangeLine +
                                    kControlChangeLine + kAllNotesOffLine);
}

TEST(MidiDecoding, OtherControllersWriteOnlyTheFirstLineAndTouchNoVoice)
{
    // Includes the neighbours of 123 and 126, so a range test in place of the two exact numbers
    // would fail here.
    for (int controller : {0, 1, 7, 64, 120, 121, 122, 124, 125, 127}) {
        SCOPED_TRACE(controller);
        ProbeSynth synth;
        synth.send({noteOn(60, 127, 0)});
        synth.render(8);
        std::string written;
        {
            StderrCapture capture;
            synth.send({controlChange(controller, 127)});
            written = capture.finish();
        }
        EXPECT_EQ(written, kControlChangeLine);
        EXPECT_EQ(synth.voice(0).fGate, 1.0f);
        expectBlock(synth.render(8)[0], held(8));
        synth.render(64);
        // Still 0 after another 64 frames: the voice was not quietly marked for release while its
        // gate stayed open.
        EXPECT_EQ(synth.voice(0).fPrevFreq, 0.0f);
    }
}

TEST(MidiDecoding, PitchBendReachesEveryVoiceFreeOnesIncluded)
{
    struct Case {
        unsigned char lsb, msb;
        float bend;
    };
    // The two bytes form msb * 128 + lsb, centred on 8192 and divided by 8192: 0x60 gives 12288,
    // then 4096, then 0.5. The largest value, 16383, gives 8191/8192, so a bend never reaches 1.
    // Dividing by a power of two keeps the results exact.
    const Case cases[] = {
        {0x00, 0x00, -1.0f},
        {0x00, 0x40, 0.0f},
        {0x7F, 0x7F, 8191.0f / 8192.0f},
        {0x00, 0x60, 0.5f},
        {0x01, 0x00, -8191.0f / 8192.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bend);
        ProbeSynth synth;
        synth.send({noteOn(60, 127, 0)});
        synth.render(4);
        EXPECT_EQ(synth.send({pitchBend(c.lsb, c.msb, 3)}), 1);
        // Only voice 0 is playing; the nine free voices must take the bend too, since a later note
        // may start on one of them.
        for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(synth.voice(v).fPitchBend, c.bend) << v;
        // The bend acts at once, not at a frame: the whole next block has it,
        // and "freq" is left alone.
        auto block = synth.render(4);
        // One voice's bend, not ten: the free voices hold the value but add nothing to the output.
        for (int j = 0; j < 4; ++j) EXPECT_EQ(block[2][j], c.bend * kMixScale) << j;
        EXPECT_EQ(synth.voice(0).fFreq, ruleFrequency(60));
    }
    EXPECT_EQ(8191.0f / 8192.0f, 0.9998779296875f);
}

TEST(MidiDecoding, ALaterNoteStartsWithTheBendLastSent)
{
    ProbeSynth synth;
    // Sent while no voice sounds, so the bend has to be kept by the free voices. The output shows
    // it only from frame 2, where the note starts.
    synth.send({pitchBend(0x00, 0x00)});
    synth.send({noteOn(60, 127, 2)});
    auto block = synth.render(4);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(block[2][j], (j >= 2 ? -1.0f : 0.0f) * kMixScale) << j;
}

TEST(MidiDecoding, NonMidiEventsInTheMiddleOfAListAreSkipped)
{
    // Each non-MIDI event carries, where a MIDI event keeps its bytes, a note-on
    // for note 127.
    ProbeSynth synth;
    // Note 64 comes after the foreign events, so stopping at the first of them would lose it, and
    // reading their bytes as MIDI would start note 127.
    EXPECT_EQ(synth.send({noteOn(60, 127, 1), otherEvent(kVstSysExType, 1), otherEvent(2, 1), otherEvent(99, 1),
                          noteOn(64, 127, 2)}),
              1);
    auto block = synth.render(4);
    EXPECT_EQ(synth.voiceWithFrequencyOf(60), 0);
    EXPECT_EQ(synth.voiceWithFrequencyOf(64), 1);
    EXPECT_EQ(synth.voiceWithFrequencyOf(127), -1);
    for (int v = 2; v < kVoiceCount; ++v) EXPECT_EQ(synth.voice(v).fGate, 0.0f) << v;
    // Note 60 enters at frame 1 and note 64 at frame 2, each at full level, hence 0, 1, 2, 2.
    expectBlock(block[0], {0.0f, 1.0f, 2.0f, 2.0f});
}

TEST(MidiDecoding, OtherStatusesAreIgnored)
{
    ProbeSynth synth;
    // Aftertouch, program change, channel pressure and system messages, then two events whose
    // first byte lacks the status bit.
    EXPECT_EQ(synth.send({rawMidi(0xA0, 60, 100), rawMidi(0xC0, 5, 0), rawMidi(0xD0, 100, 0), rawMidi(0xF0, 0x7E, 0x7F),
                          rawMidi(0xF8, 0, 0), rawMidi(0x3C, 0x40, 0x00), rawMidi(0x00, 0x40, 0x40)}),
              1);
    auto block = synth.render(8);
    for (int v = 0; v < kVoiceCount; ++v) {
        EXPECT_EQ(synth.voice(v).fGate, 0.0f) << v;
        // 440 is the value a voice is built with, so no event wrote a frequency.
        EXPECT_EQ(synth.voice(v).fFreq, 440.0f) << v;
        EXPECT_EQ(synth.voice(v).fPitchBend, 0.0f) << v;
    }
    for (int c = 0; c < kProbeOutputs; ++c) expectBlock(block[c], silent(8));
    // No note was queued either: the first real note still gets voice 0 at
    // its frame.
    synth.send({noteOn(60, 127, 1)});
    expectBlock(synth.render(4)[0], join({silent(1), held(3)}));
    EXPECT_EQ(synth.voiceWithFrequencyOf(60), 0);
}

TEST(MidiDecoding, EmptyOrNegativeEventCountReturnsOneAndDoesNothing)
{
    ProbeSynth synth;
    for (VstInt32 count : {0, -3}) {
        EventList list{noteOn(60, 127, 0), noteOn(61, 127, 0)};
        // The list still holds two real note-ons; only the count says that there are none. A
        // negative count must act like 0 and not turn into a large unsigned one.
        list.get()->numEvents = count;
        EXPECT_EQ(synth.sendEvents(list.get()), 1);
    }
    // One render after both calls is enough: a note queued by either would sound from frame 0.
    expectBlock(synth.render(8)[0], silent(8));
    for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(synth.voice(v).fGate, 0.0f);
}
