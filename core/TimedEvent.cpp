// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "TimedEvent.h"

#include "MidiMessage.h"

bool eventFromMidi(const unsigned char* data, std::size_t size, int frame, TimedEvent& event)
{
    if (data == nullptr || size == 0) return false;
    // Running status is not used by hosts for their event lists; a short
    // message is taken as its bytes followed by zeros.
    unsigned char bytes[3] = {data[0], size > 1 ? data[1] : static_cast<unsigned char>(0),
                              size > 2 ? data[2] : static_cast<unsigned char>(0)};
    const MidiMessage message = decodeMidi(bytes);
    switch (message.fKind) {
    case MidiMessage::Kind::kNoteOn:
        if (size < 3) return false;
        event = {TimedEvent::Kind::kNoteOn, frame, message.fNote, static_cast<float>(message.fVelocity)};
        return true;
    case MidiMessage::Kind::kNoteOff:
        if (size < 3) return false;
        event = {TimedEvent::Kind::kNoteOff, frame, message.fNote, 0.0f};
        return true;
    case MidiMessage::Kind::kPitchBend:
        if (size < 3) return false;
        event = {TimedEvent::Kind::kPitchBend, frame, 0, message.fBend};
        return true;
    case MidiMessage::Kind::kControlChange:
        if (size < 3 || !message.endsAllNotes()) return false;
        event = {TimedEvent::Kind::kAllNotesOff, frame, 0, 0.0f};
        return true;
    case MidiMessage::Kind::kIgnored: break;
    }
    return false;
}
