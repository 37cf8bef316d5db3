// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The instrument path of the format-neutral instance, on the probe synth DSP
// (see tests/testdsps/probe): notes, pitch bend and all-notes-off each at
// their exact frame, and notes played exactly as the VST synth mode plays
// the same MIDI.

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "PluginInstance.h"
#include "Zemno.h"
#include "mydsp.h"

namespace {

// The expected values below show what each channel carries: 0 the envelope, 1 the envelope times
// the scaled frequency, 2 the envelope times the bend.
constexpr int kChannels = 3;
// Applied last, after the voices are summed. The comparisons are exact, so the expected values
// must multiply in the same order.
constexpr float kMixScale = 0.31622776f;

struct Block {
    std::vector<float> fChannels[kChannels];
    explicit Block(int frames)
    {
        // Samples start at -1 rather than 0, so a frame that process leaves unwritten cannot pass
        // for silence.
        for (auto& channel : fChannels) channel.assign(frames, -1.0f);
    }
    float* fTable[kChannels];
    // The pointers lead into this Block's own vectors and are refilled at each call, so the table
    // is usable only while the Block lives.
    float** table()
    {
        for (int c = 0; c < kChannels; ++c) fTable[c] = fChannels[c].data();
        return fTable;
    }
};

// Note 69 gives 440, and note 60 gives an exponent of -0.75 and about 261.63. The exponent is
// rounded to float before it widens for pow; keep these steps, since the result feeds an exact
// comparison.
float ruleFrequency(int note)
{
    const float exponent = (static_cast<float>(note) - 69.0f) * 0.083333336f;
    return 440.0f * static_cast<float>(std::pow(2.0, static_cast<double>(exponent)));
}

// Reports a VST version when asked for it and answers every other request with 0.
VstIntPtr VST_CALLBACK answeringHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

}  // namespace

// The three events fall inside one block at frames 13, 20 and 40, and the expected output is
// rebuilt frame by frame, so a change that comes even one frame early or late fails.
TEST(InstrumentInstance, NoteBendAndReleaseEachStartAtTheirFrame)
{
    PluginInstance instance;
    ASSERT_TRUE(instance.isInstrument());
    EXPECT_TRUE(PluginInstance::describeProduct().fIsInstrument);
    Block block(64);
    TimedEvent events[3];
    const unsigned char noteOn[3] = {0x90, 60, 100};
    const unsigned char bend[3] = {0xE0, 0, 0x60};  // 0x3000: +0.5
    const unsigned char noteOff[3] = {0x80, 60, 0};
    ASSERT_TRUE(eventFromMidi(noteOn, 3, 13, events[0]));
    ASSERT_TRUE(eventFromMidi(bend, 3, 20, events[1]));
    ASSERT_TRUE(eventFromMidi(noteOff, 3, 40, events[2]));
    instance.process(nullptr, block.table(), 64, events, 3);

    const float gain = 100.0f * 0.007874016f;
    const float frequencyScale = ruleFrequency(60) * (1.0f / 16384.0f);
    float envelope = 0.0f;
    for (int frame = 0; frame < 64; ++frame) {
        SCOPED_TRACE(frame);
        // The envelope is 0 up to frame 12, holds the gain from 13 to 39, then halves at every
        // frame: half the gain at 40, a quarter at 41. Halving is exact in binary floating point,
        // so equality can be demanded.
        if (frame >= 13) envelope = frame < 40 ? gain : envelope * 0.5f;
        const float bendValue = frame >= 20 ? 0.5f : 0.0f;
        EXPECT_EQ(block.fChannels[0][frame], envelope * kMixScale);
        EXPECT_EQ(block.fChannels[1][frame], (envelope * frequencyScale) * kMixScale);
        EXPECT_EQ(block.fChannels[2][frame], (envelope * bendValue) * kMixScale);
    }
}

// A preparation ends the notes and clears the voices' sound, and the
// parameters keep what the host gave them: the next note plays with them.
TEST(InstrumentInstance, PreparationEndsTheNotesAndKeepsTheHostsValues)
{
    constexpr int kPitchBend = 4;
    PluginInstance instance;
    instance.setValue(kPitchBend, 0.25f);
    TimedEvent noteOn;
    const unsigned char bytes[3] = {0x90, 60, 127};
    ASSERT_TRUE(eventFromMidi(bytes, 3, 0, noteOn));
    Block sounding(16);
    instance.process(nullptr, sounding.table(), 16, &noteOn, 1);
    // An assertion, because the silence checked later proves nothing unless the note sounded
    // first. Velocity 127 gives a gain of 1, leaving just the mix scale.
    ASSERT_EQ(sounding.fChannels[0][15], kMixScale);

    // The note was never released, so without the reset here it would sound on into the next
    // block.
    instance.prepare(44100.0);
    EXPECT_EQ(instance.value(kPitchBend), 0.25f);
    Block after(16);
    instance.process(nullptr, after.table(), 16, nullptr, 0);
    for (const auto& channel : after.fChannels) EXPECT_EQ(channel, std::vector<float>(16, 0.0f));

    // The same event serves again because frames count from the start of each block. Channel 2
    // then shows that the bend of 0.25 set before the preparation still acts on a new voice.
    instance.process(nullptr, after.table(), 16, &noteOn, 1);
    EXPECT_EQ(after.fChannels[0][0], kMixScale);
    EXPECT_EQ(after.fChannels[2][0], 0.25f * kMixScale);
}

// Channel 0 does not depend on pitch, so two voices at full velocity add up to twice the gain at
// frame 29, and both take their first halving at frame 30.
TEST(InstrumentInstance, AllNotesOffAtAFrameReleasesEverySoundingVoiceThere)
{
    PluginInstance instance;
    const TimedEvent events[] = {{TimedEvent::Kind::kNoteOn, 0, 60, 127.0f},
                                 {TimedEvent::Kind::kNoteOn, 5, 64, 127.0f},
                                 {TimedEvent::Kind::kAllNotesOff, 30, 0, 0.0f}};
    Block block(32);
    instance.process(nullptr, block.table(), 32, events, 3);
    const float gain = 127.0f * 0.007874016f;
    EXPECT_EQ(block.fChannels[0][29], (gain + gain) * kMixScale);
    EXPECT_EQ(block.fChannels[0][30], (gain * 0.5f + gain * 0.5f) * kMixScale);
}

TEST(InstrumentInstance, NotesPlayAsTheVstSynthModePlaysTheSameMidi)
{
    // Both sides get the same sample rate before their first block, since any difference in setup
    // would show in the bitwise comparison below.
    std::unique_ptr<Zemno> effect(static_cast<Zemno*>(createEffectInstance(answeringHost)));
    PluginInstance instance;
    effect->setSampleRate(48000.0f);
    instance.prepare(48000.0);

    // Chords past the ten voices, stealing, releases and a note on the last
    // frame, spread over blocks of several sizes.
    struct Note {
        unsigned char fStatus, fNote, fVelocity;
        int fFrame;
    };
    // The first block leaves 64 and 67 held, and the nine notes of the second make eleven, one
    // more than the voices. The note-on for 64 with velocity 0 is a release. The last block has no
    // events, so held and fading voices must run on alike.
    const std::vector<std::vector<Note>> blocks = {
        {{0x90, 60, 90, 0}, {0x90, 64, 80, 3}, {0x90, 67, 70, 3}, {0x80, 60, 0, 50}},
        {{0x90, 70, 100, 1},
         {0x90, 71, 100, 2},
         {0x90, 72, 100, 3},
         {0x90, 73, 100, 4},
         {0x90, 74, 100, 5},
         {0x90, 75, 100, 6},
         {0x90, 76, 100, 7},
         {0x90, 77, 100, 8},
         {0x90, 78, 100, 9},
         {0x90, 64, 0, 10}},
        {{0x80, 70, 0, 0}, {0x80, 71, 64, 90}, {0x90, 80, 1, 99}},
        {},
    };
    // One size per block, matched by index; each note's frame must lie below it, as 99 does in the
    // block of 100.
    const int sizes[] = {64, 128, 100, 300};
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE(b);
        std::vector<VstMidiEvent> midi;
        std::vector<TimedEvent> events;
        for (const Note& note : blocks[b]) {
            VstMidiEvent record{};
            record.type = kVstMidiType;
            record.byteSize = sizeof(VstMidiEvent);
            record.deltaFrames = note.fFrame;
            record.midiData[0] = static_cast<char>(note.fStatus);
            record.midiData[1] = static_cast<char>(note.fNote);
            record.midiData[2] = static_cast<char>(note.fVelocity);
            midi.push_back(record);
            TimedEvent event;
            const unsigned char bytes[3] = {note.fStatus, note.fNote, note.fVelocity};
            ASSERT_TRUE(eventFromMidi(bytes, 3, note.fFrame, event));
            events.push_back(event);
        }
        std::vector<VstEvent*> pointers;
        // Pointers are taken only once midi is complete, because a later push_back could move the
        // records and leave them dangling.
        for (VstMidiEvent& record : midi) pointers.push_back(reinterpret_cast<VstEvent*>(&record));
        // VstEvents ends in an array that continues past its declared length, so the storage adds
        // room for every pointer.
        std::vector<unsigned char> list(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
        auto* vstEvents = reinterpret_cast<VstEvents*>(list.data());
        vstEvents->numEvents = static_cast<VstInt32>(pointers.size());
        // An empty vector may return a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!pointers.empty()) std::memcpy(vstEvents->events, pointers.data(), pointers.size() * sizeof(VstEvent*));
        // The VST side receives its events before the process call they belong to, while the
        // instance takes them as arguments of the call itself.
        effect->processEvents(vstEvents);

        Block viaVst(sizes[b]);
        Block viaInstance(sizes[b]);
        effect->processReplacing(nullptr, viaVst.table(), sizes[b]);
        instance.process(nullptr, viaInstance.table(), sizes[b], events.data(), static_cast<int>(events.size()));
        for (int c = 0; c < kChannels; ++c) {
            // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as
            // different.
            EXPECT_EQ(
                std::memcmp(viaVst.fChannels[c].data(), viaInstance.fChannels[c].data(), sizes[b] * sizeof(float)), 0)
                << "channel " << c;
        }
    }
}

TEST(InstrumentInstance, MidiThatIsNoNoteBendOrAllNotesOffIsNotAnEvent)
{
    TimedEvent event{TimedEvent::Kind::kAllNotesOff, 0, 0, 0.0f};
    // Controller 123 is MIDI's all notes off. The low half of the status byte is the channel, and
    // these messages are accepted on channels other than the first.
    const unsigned char allOff[3] = {0xB3, 123, 0};
    EXPECT_TRUE(eventFromMidi(allOff, 3, 7, event));
    EXPECT_EQ(event.fKind, TimedEvent::Kind::kAllNotesOff);
    EXPECT_EQ(event.fFrame, 7);
    const unsigned char quietNoteOn[3] = {0x91, 61, 0};
    EXPECT_TRUE(eventFromMidi(quietNoteOn, 3, 0, event));
    EXPECT_EQ(event.fKind, TimedEvent::Kind::kNoteOff);
    EXPECT_EQ(event.fIndex, 61);
    // Both data bytes at 0 give the lowest 14-bit bend: (0 - 8192) / 8192 is -1.
    const unsigned char bendDown[3] = {0xE0, 0, 0};
    EXPECT_TRUE(eventFromMidi(bendDown, 3, 0, event));
    EXPECT_EQ(event.fValue, -1.0f);

    const unsigned char modWheel[3] = {0xB0, 1, 64};
    const unsigned char programChange[2] = {0xC0, 5};
    const unsigned char aftertouch[3] = {0xA0, 60, 10};
    const unsigned char truncatedNote[2] = {0x90, 60};
    // The last two entries test the arguments rather than the message: a size of 0 and a null
    // pointer must both be refused. The first entry names the pair type so that the braced ones
    // after it can convert to it.
    for (auto [bytes, size] : {std::pair<const unsigned char*, std::size_t>{modWheel, 3},
                               {programChange, 2},
                               {aftertouch, 3},
                               {truncatedNote, 2},
                               {modWheel, 0},
                               {nullptr, 3}}) {
        EXPECT_FALSE(eventFromMidi(bytes, size, 0, event));
    }
}

TEST(InstrumentInstance, LongBlocksWithNotesAllocateNothing)
{
    PluginInstance instance;
    Block block(5000);
    const TimedEvent events[] = {{TimedEvent::Kind::kNoteOn, 10, 60, 100.0f},
                                 {TimedEvent::Kind::kNoteOn, 3000, 62, 100.0f},
                                 {TimedEvent::Kind::kNoteOff, 4500, 60, 0.0f},
                                 {TimedEvent::Kind::kPitchBend, 4600, 0, -0.5f}};
    // The instance and the Block are built outside the count. The second call covers a long block
    // with no events while a note is still held.
    const allocation::Counts counts = allocation::countDuring([&] {
        instance.process(nullptr, block.table(), 5000, events, 4);
        instance.process(nullptr, block.table(), 5000, nullptr, 0);
    });
    EXPECT_EQ(counts.fAllocations, 0);
    // The second note sounds from its frame on, across the pieces.
    instance.prepare(44100.0);
    // Note 62 is never released, so the preparation above is needed to keep the earlier voices out
    // of these sums. Frame 2999 holds one voice and frame 3000 two of equal gain, well before the
    // release at 4500.
    instance.process(nullptr, block.table(), 5000, events, 4);
    EXPECT_EQ(block.fChannels[0][2999], 100.0f * 0.007874016f * kMixScale);
    EXPECT_EQ(block.fChannels[0][3000], (100.0f * 0.007874016f + 100.0f * 0.007874016f) * kMixScale);
}
