// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// One thing a host asks for at a frame of the block it comes with. Formats
// translate their own events into these; PluginInstance::process applies them.
struct TimedEvent {
    enum class Kind {
        kParameterValue,       // fIndex: parameter; fValue: control value
        kParameterNormalized,  // fIndex: parameter; fValue: host value in [0, 1]
        kNoteOn,               // fIndex: note 0-127; fValue: velocity 0-127 (0 is a note off)
        kNoteOff,              // fIndex: note 0-127
        kPitchBend,            // fValue: bend in [-1, 1), as the pitchbend control takes it
        kAllNotesOff,
    };

    Kind fKind;
    int fFrame;
    int fIndex;
    float fValue;
};

// Decodes one MIDI message with the VST edition's rules (velocity 0 is a note
// off; control changes 123 and 126 are all notes off; a 14-bit bend centred
// at 8192 scaled by 2^-13). False for anything else, or too few bytes.
bool eventFromMidi(const unsigned char* data, std::size_t size, int frame, TimedEvent& event);
