// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Synth mode through the binary interface of the probe library, as a host
// sees it; and MIDI sent to the reverb library, which must not change what it
// renders.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LibrarySynth.h"
#include "SubBlockCases.h"

using namespace synthtest;

namespace {

// Drives the loaded libraries with event lists and blocks, and checks samples and stderr text
// against values worked out from the shared rules. Each probe test opens its own synth. Events
// take effect in the blocks rendered after them, so a test that needs a sounding note renders once
// before it sends the next event. The reverb test instead compares two hosts, one of them fed
// MIDI.
const std::string kControlChangeLine = "=== Zemno vsti: CONTROL CHANGE (status 0xB0)!\n";
const std::string kAllNotesOffLine = "=== Zemno vsti: ALL NOTES OFF!\n";

// Renders one block of all probe outputs but returns a single channel of it. Each call moves the
// synth on by the given frames, so two calls for two channels read successive blocks, not two
// views of one.
std::vector<float> renderChannel(LibrarySynth& synth, int channel, int frames)
{
    GuardedOutputs outputs(kProbeOutputs, frames);
    synth.process(outputs.channels(), frames);
    EXPECT_TRUE(outputs.guardsIntact());
    std::vector<float> result;
    for (int j = 0; j < frames; ++j) result.push_back(outputs.at(channel, j));
    return result;
}

}  // namespace

class LibrarySubBlocks : public ::testing::TestWithParam<SubBlockCase> {};

TEST_P(LibrarySubBlocks, OutputShowsEachEventAtItsFrame)
{
    LibrarySynth synth("TestPlugin-probe.so");
    ASSERT_NE(synth.effect(), nullptr);
    runSubBlockCase(synth, GetParam());
}

INSTANTIATE_TEST_SUITE_P(ThroughTheLibrary, LibrarySubBlocks, ::testing::ValuesIn(subBlockCases()),
                         [](const ::testing::TestParamInfo<SubBlockCase>& info) {
                             // GoogleTest makes this part of the test's name, so case names must
                             // be unique and keep to letters and digits.
                             return std::string(info.param.name);
                         });

TEST(SynthLibrary, AllNotesOffWritesBothLinesAndSilencesEveryVoice)
{
    LibrarySynth synth("TestPlugin-probe.so");
    ASSERT_NE(synth.effect(), nullptr);
    EventList notes{noteOn(60, 127, 0), noteOn(64, 127, 0), noteOn(67, 127, 0)};
    synth.sendEvents(notes.get());
    renderChannel(synth, 0, 8);

    // Sent on channel 4 while the notes came on channel 0: the gates are expected to close
    // whatever the channel.
    EventList off{controlChange(126, 0, 4)};
    StderrCapture capture;
    EXPECT_EQ(synth.sendEvents(off.get()), 1);
    EXPECT_EQ(capture.finish(), kControlChangeLine + kAllNotesOffLine);

    // The gates closed before the block: all three voices decay from frame 0.
    const std::vector<float> block = renderChannel(synth, 0, 8);
    const Envelope tail = decay(8);
    // Added voice by voice, as the mix does, to get the same float rounding. Frame 0: 0.5 + 0.5 +
    // 0.5 = 1.5, times the mix scale about 0.474.
    for (int j = 0; j < 8; ++j) EXPECT_EQ(block[j], ((tail[j] + tail[j]) + tail[j]) * kMixScale) << j;
}

TEST(SynthLibrary, OtherControllersWriteOnlyTheFirstLine)
{
    LibrarySynth synth("TestPlugin-probe.so");
    ASSERT_NE(synth.effect(), nullptr);
    EventList note{noteOn(60, 127, 0)};
    synth.sendEvents(note.get());
    renderChannel(synth, 0, 8);

    EventList controllers{controlChange(120), controlChange(121), controlChange(64, 127)};
    StderrCapture capture;
    synth.sendEvents(controllers.get());
    EXPECT_EQ(capture.finish(), kControlChangeLine + kControlChangeLine + kControlChangeLine);
    // The note is still held: velocity 127 gives gain 127 * 1/127 = 1, so each sample is the bare
    // mix scale.
    for (float sample : renderChannel(synth, 0, 8)) EXPECT_EQ(sample, kMixScale);
}

TEST(SynthLibrary, PitchBendReachesVoicesThatAreAlreadySounding)
{
    LibrarySynth synth("TestPlugin-probe.so");
    ASSERT_NE(synth.effect(), nullptr);
    EventList note{noteOn(60, 127, 0)};
    synth.sendEvents(note.get());
    renderChannel(synth, 2, 4);
    struct Case {
        unsigned char lsb, msb;
        float bend;
    };
    // The bend is ((msb << 7 | lsb) - 8192) / 8192: 0x00 0x40 makes 8192 and so 0, 0x7F 0x7F makes
    // 16383 and so 8191 / 8192, just short of 1.
    for (Case c : {Case{0x00, 0x00, -1.0f}, Case{0x00, 0x40, 0.0f}, Case{0x7F, 0x7F, 8191.0f / 8192.0f}}) {
        SCOPED_TRACE(c.bend);
        EventList bend{pitchBend(c.lsb, c.msb, 7)};
        EXPECT_EQ(synth.sendEvents(bend.get()), 1);
        for (float sample : renderChannel(synth, 2, 4)) EXPECT_EQ(sample, c.bend * kMixScale);
    }
}

TEST(SynthLibrary, EveryBlockGoesToTheSynthEvenBeforeAnyEvent)
{
    LibrarySynth synth("TestPlugin-probe.so");
    ASSERT_NE(synth.effect(), nullptr);
    // Output buffers full of sentinels: a synth block overwrites them with
    // the (silent) mix instead of leaving them alone.
    for (int c = 0; c < kProbeOutputs; ++c)
        for (float sample : renderChannel(synth, c, 16)) EXPECT_EQ(sample, 0.0f);
}

TEST(ReverbLibrary, MidiChangesNothingOfWhatTheReverbRenders)
{
    PluginHost plain(libraryPath("Mossgarden.so"));
    PluginHost played(libraryPath("Mossgarden.so"));
    ASSERT_NE(plain.open(), nullptr);
    ASSERT_NE(played.open(), nullptr);
    for (PluginHost* host : {&plain, &played}) {
        host->setParameter(1, 0.8f);  // res
        host->setParameter(2, 0.6f);  // wet
    }

    std::vector<Midi> events;
    for (int i = 0; i < 40; ++i) events.push_back(noteOn(40 + i, 100, i));
    events.push_back(pitchBend(0x7F, 0x7F));
    events.push_back(noteOff(45, 3));
    // Of these events only the controller is expected to write to stderr, which gives the two
    // lines checked for each block.
    events.push_back(controlChange(123));
    EventList midi(events);

    constexpr int kFrames = 128;
    std::vector<float> input(kFrames);
    bool heardSomething = false;
    for (int block = 0; block < 30; ++block) {
        // A unit impulse every 97 frames. As 97 does not divide 128, its place shifts from block
        // to block: frames 0 and 97, then frame 66.
        for (int j = 0; j < kFrames; ++j) input[j] = (block * kFrames + j) % 97 == 0 ? 1.0f : 0.0f;
        std::string written;
        {
            StderrCapture capture;
            EXPECT_EQ(played.dispatch(effProcessEvents, 0, 0, midi.get()), 1);
            written = capture.finish();
        }
        EXPECT_EQ(written, kControlChangeLine + kAllNotesOffLine);
        std::vector<float> plainOut(kFrames), playedOut(kFrames);
        float* inputs[1] = {input.data()};
        float* plainOutputs[1] = {plainOut.data()};
        float* playedOutputs[1] = {playedOut.data()};
        plain.process(inputs, plainOutputs, kFrames);
        played.process(inputs, playedOutputs, kFrames);
        ASSERT_EQ(plainOut, playedOut) << "block " << block;
        for (float sample : plainOut) heardSomething = heardSomething || sample != 0.0f;
    }
    // Two silent outputs would compare equal as well, so the comparison means something only if
    // some sample was not zero.
    EXPECT_TRUE(heardSomething);
}
