// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Instrument mode: the probe synth as a CLAP module against its VST library.
// Notes in either dialect reach the same voice pool at the same frames.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ClapTestSupport.h"
#include "LibrarySynth.h"

namespace {

// Plays one fixed score through the VST library and the CLAP module of a synth and compares the
// output bit for bit, once per note dialect. Each renderer walks kScore block by block, turns the
// neutral events into its own format, and writes into channel buffers that hold all blocks end to
// end. The comparison goes by position, so both renderers must share kChannels, kBlock and kScore.
// The other two tests check the descriptor and ports, and a bend placed inside a block.
constexpr int kChannels = 3;
// Event frames in kScore must stay below this; the score uses 255, the last valid one.
constexpr int kBlock = 256;

// One block's events in dialect-neutral terms.
struct NoteEvent {
    enum Kind { kOn, kOff, kBend, kAllOff } kind;
    // Counted from the start of the event's own block: frame 10 in the second block is sample 256
    // + 10 = 266 of the render.
    int frame;
    // Left at 0 for kBend and kAllOff, where neither renderer uses it.
    int note;
    int velocity;  // for kBend: the MIDI bend's most significant byte
};

using Score = std::vector<std::vector<NoteEvent>>;

// Bend and all-notes-off act on the whole block in the VST edition, so the
// score puts them on block starts, where both editions agree.
const Score kScore = {
    {{NoteEvent::kOn, 10, 60, 100}, {NoteEvent::kOn, 10, 64, 127}, {NoteEvent::kOff, 200, 60, 0}},
    {{NoteEvent::kBend, 0, 0, 96}, {NoteEvent::kOn, 255, 67, 1}},
    {{NoteEvent::kOn, 0, 48, 90}, {NoteEvent::kOn, 1, 50, 90}, {NoteEvent::kOff, 128, 64, 0}},
    {{NoteEvent::kAllOff, 0, 0, 0}},
    {},
    {{NoteEvent::kOn, 3, 72, 64}, {NoteEvent::kOff, 250, 72, 0}},
    {},
};

// Makes the reference. The seven blocks of the score give 7 * 256 = 1792 samples per channel.
std::vector<std::vector<float>> renderVst()
{
    synthtest::LibrarySynth synth("TestPlugin-probe.so");
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(kBlock * kScore.size()));
    for (std::size_t b = 0; b < kScore.size(); ++b) {
        std::vector<synthtest::Midi> midi;
        for (const NoteEvent& e : kScore[b]) {
            switch (e.kind) {
            case NoteEvent::kOn: midi.push_back(synthtest::noteOn(e.note, e.velocity, e.frame)); break;
            case NoteEvent::kOff: midi.push_back(synthtest::noteOff(e.note, e.frame)); break;
            // The bend's and controller's helpers get no frame, so e.frame is dropped here; the
            // score must keep it at 0 for both kinds.
            case NoteEvent::kBend: midi.push_back(synthtest::pitchBend(0, e.velocity)); break;
            case NoteEvent::kAllOff: midi.push_back(synthtest::controlChange(123)); break;
            }
        }
        synthtest::EventList list(midi);
        // Events go in ahead of the process call that renders their block.
        synth.sendEvents(list.get());
        float* outputs[kChannels];
        for (int c = 0; c < kChannels; ++c) outputs[c] = out[c].data() + b * kBlock;
        synth.process(outputs, kBlock);
    }
    return out;
}

// The flag picks the format of notes and of all-notes-off; bends travel as MIDI in both runs.
std::vector<std::vector<float>> renderClap(bool midiDialect)
{
    ClapModule module(libraryPath("TestPlugin-probe.clap"));
    ClapInstance instance(module);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(instance.activate(44100));
    // A stretch the module leaves unwritten keeps -7 and fails the comparison instead of passing
    // as silence.
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(kBlock * kScore.size(), -7.0f));
    for (std::size_t b = 0; b < kScore.size(); ++b) {
        ClapEventList events;
        for (const NoteEvent& e : kScore[b]) {
            const auto time = static_cast<std::uint32_t>(e.frame);
            const auto key = static_cast<std::uint8_t>(e.note);
            switch (e.kind) {
            case NoteEvent::kOn:
                // CLAP velocities run from 0 to 1: 100 becomes 100 / 127, about 0.787, and must
                // still sound exactly like MIDI 100.
                if (midiDialect)
                    events.addMidi(time, 0x90, key, static_cast<std::uint8_t>(e.velocity));
                else
                    events.addNote(CLAP_EVENT_NOTE_ON, time, key, e.velocity / 127.0);
                break;
            case NoteEvent::kOff:
                // The release velocity is fixed at about half in both dialects; the score's
                // velocity is ignored for kOff.
                if (midiDialect)
                    events.addMidi(time, 0x80, key, 64);
                else
                    events.addNote(CLAP_EVENT_NOTE_OFF, time, key, 0.5);
                break;
            case NoteEvent::kBend: events.addMidi(time, 0xE0, 0, static_cast<std::uint8_t>(e.velocity)); break;
            case NoteEvent::kAllOff:
                // Controller 123 is MIDI's all notes off. The CLAP form is a note-off with key -1,
                // the wildcard that matches every key.
                if (midiDialect)
                    events.addMidi(time, 0xB0, 123, 0);
                else
                    events.addNote(CLAP_EVENT_NOTE_OFF, time, -1, 0.0);
                break;
            }
        }
        std::vector<float*> outputs(kChannels);
        for (int c = 0; c < kChannels; ++c) outputs[c] = out[c].data() + b * kBlock;
        EXPECT_EQ(instance.processOutputs(outputs, kBlock, &events), CLAP_PROCESS_CONTINUE);
    }
    return out;
}

TEST(ClapInstrument, DescribesItselfAsAnInstrumentWithOneNotePort)
{
    ClapModule module(libraryPath("TestPlugin-probe.clap"));
    const clap_plugin_factory* factory = module.factory();
    ASSERT_NE(factory, nullptr);
    const clap_plugin_descriptor* descriptor = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->name, "Probe Synth");
    // The list ends with a null entry, so reading entry 1 below is valid only once entry 0 is
    // known not to be null.
    ASSERT_NE(descriptor->features[0], nullptr);
    EXPECT_STREQ(descriptor->features[0], "instrument");
    EXPECT_EQ(descriptor->features[1], nullptr) << "three outputs: not mono";

    ClapInstance instance(module);
    const clap_plugin* plugin = instance.plugin();
    ASSERT_NE(plugin, nullptr);
    const auto* notes = static_cast<const clap_plugin_note_ports*>(plugin->get_extension(plugin, CLAP_EXT_NOTE_PORTS));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->count(plugin, true), 1u);
    EXPECT_EQ(notes->count(plugin, false), 0u);
    // Not initialised, so its fields may be read only after get has returned true; hence the
    // ASSERT.
    clap_note_port_info info;
    ASSERT_TRUE(notes->get(plugin, 0, true, &info));
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(info.supported_dialects, CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI);
    EXPECT_EQ(info.preferred_dialect, CLAP_NOTE_DIALECT_CLAP);
    EXPECT_FALSE(notes->get(plugin, 0, false, &info));

    const clap_plugin_audio_ports* ports = instance.audioPorts();
    EXPECT_EQ(ports->count(plugin, true), 0u);
    ASSERT_EQ(ports->count(plugin, false), 1u);
    clap_audio_port_info port;
    ASSERT_TRUE(ports->get(plugin, 0, false, &port));
    EXPECT_EQ(port.channel_count, 3u);
    // The standard port types name mono and stereo layouts; three channels have no such name.
    EXPECT_EQ(port.port_type, nullptr);
    EXPECT_EQ(port.in_place_pair, CLAP_INVALID_ID);
}

TEST(ClapInstrument, BothDialectsPlayAsTheVstSynth)
{
    const std::vector<std::vector<float>> expected = renderVst();
    for (bool midiDialect : {false, true}) {
        SCOPED_TRACE(midiDialect ? "MIDI dialect" : "CLAP dialect");
        const std::vector<std::vector<float>> rendered = renderClap(midiDialect);
        for (int c = 0; c < kChannels; ++c) {
            SCOPED_TRACE(c);
            // Must stop the test on a mismatch, since memcmp below reads the expected length from
            // both buffers.
            ASSERT_EQ(rendered[c].size(), expected[c].size());
            EXPECT_EQ(std::memcmp(rendered[c].data(), expected[c].data(), sizeof(float) * expected[c].size()), 0);
        }
    }
    // The score is heard at all: the first note's envelope is up at its frame.
    EXPECT_EQ(expected[0][9], 0.0f);
    // Frames 9 and 10 straddle the first note-on. Without this check two silent renders would
    // count as equal.
    EXPECT_GT(expected[0][10], 0.0f);
}

// A bend inside a block takes effect at its frame in the CLAP edition.
TEST(ClapInstrument, ABendInsideABlockActsAtItsFrame)
{
    ClapModule module(libraryPath("TestPlugin-probe.clap"));
    ClapInstance instance(module);
    ASSERT_TRUE(instance.activate(44100));
    ClapEventList events;
    events.addNote(CLAP_EVENT_NOTE_ON, 0, 60, 1.0);
    // The most significant byte 0x60 gives 96 * 128 = 12288, which is 4096 above the centre 8192:
    // half of the upward range.
    events.addMidi(100, 0xE0, 0, 0x60);
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(kBlock));
    std::vector<float*> outputs = {out[0].data(), out[1].data(), out[2].data()};
    instance.processOutputs(outputs, kBlock, &events);
    // Output 2 is the envelope times the bend: zero before frame 100, the
    // bend of 0x60 (0.5) after.
    EXPECT_EQ(out[2][99], 0.0f);
    // Halving a normal float is exact, so strict equality holds.
    EXPECT_EQ(out[2][100], out[0][100] * 0.5f);
}

}  // namespace
