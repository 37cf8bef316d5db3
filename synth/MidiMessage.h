// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// One MIDI channel message as the instrument understands it, decoded from the
// first three bytes of an event. Every format's MIDI input reads through this,
// so all of them take the same messages the same way.
struct MidiMessage {
    enum class Kind { kIgnored, kNoteOn, kNoteOff, kControlChange, kPitchBend };

    Kind fKind;
    int fNote;        // 0-127, for notes
    int fVelocity;    // 1-127 for a note on
    int fController;  // the second byte as sent, for control changes
    float fBend;      // in [-1, 1), for pitch bend

    // Control changes 123 (all notes off) and 126 (mono mode on) both end
    // every note.
    bool endsAllNotes() const { return fKind == Kind::kControlChange && (fController == 123 || fController == 126); }
};

inline MidiMessage decodeMidi(const unsigned char* data)
{
    MidiMessage message{MidiMessage::Kind::kIgnored, data[1] & 0x7F, data[2] & 0x7F, data[1], 0.0f};
    switch (data[0] & 0xF0) {
    case 0x90: message.fKind = message.fVelocity == 0 ? MidiMessage::Kind::kNoteOff : MidiMessage::Kind::kNoteOn; break;
    case 0x80: message.fKind = MidiMessage::Kind::kNoteOff; break;
    case 0xB0: message.fKind = MidiMessage::Kind::kControlChange; break;
    case 0xE0: {
        message.fKind = MidiMessage::Kind::kPitchBend;
        const int value = data[1] + 128 * data[2];
        // Exact in single precision: the difference is an integer below 2^24.
        message.fBend = static_cast<float>(value - 8192) * 0x1p-13f;
        break;
    }
    default: break;
    }
    return message;
}
