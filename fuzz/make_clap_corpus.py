#!/usr/bin/env python3
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
"""Writes the CLAP fuzz target's seed corpus, fuzz/corpus/clap/.

Each input is a host session in the format FuzzClap.cpp decodes; the
encoders below mirror its readers one to one.

    fuzz/make_clap_corpus.py     rewrites fuzz/corpus/clap/
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

CREATE, ACTIVATE, DEACTIVATE, PROCESS, FLUSH, PARAMETER_ANSWERS, TEXTS, SAVE_AND_LOAD, LOAD_BYTES, RESET, \
    EXTENSIONS = range(11)
PARAM_VALUE, NOTE_ON, MIDI = 5, 0, 10


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def rate(selector):
    """readDouble selectors: 10 is 44100, 12 is 192000, 11 is 48000.7, 0 NaN."""
    return bytes([selector])


def fraction(numerator):
    return bytes([7, numerator])


def frames(selector):
    """readFrames selectors: 0 none, 1 one, 4 the largest, 5 512."""
    return bytes([selector])


def parameter_event(parameter, value, at):
    return bytes([PARAM_VALUE, 3, parameter]) + fraction(value) + bytes([1, 4]) + u16(at) + bytes([1, 0])


def note_event(key, at):
    return bytes([NOTE_ON]) + u16(key) + bytes([1]) + fraction(200) + bytes([1, 4]) + u16(at) + bytes([1, 0])


def midi_event(status, data1, data2, at):
    return bytes([MIDI, status, data1, data2, 1, 4]) + u16(at) + bytes([1, 0])


def events(*encoded):
    return bytes([1, len(encoded)]) + b"".join(encoded)


def many_events(count):
    body = b"".join(parameter_event(i % 3, (i * 37) % 256, i * 7) for i in range(count))
    return bytes([0]) + u16(count) + body


def process(frame_selector, layout, event_bytes, samples):
    return bytes([PROCESS]) + frames(frame_selector) + bytes([layout]) + samples + event_bytes


def samples(count):
    return b"".join(fraction((i * 53) % 256) for i in range(count))


SEEDS = {
    "play-with-changes": bytes([ACTIVATE]) + rate(10)
    + process(5, 0b00101000, events(parameter_event(0, 255, 0), parameter_event(1, 200, 100),
                                    parameter_event(2, 90, 300)), samples(512))
    + bytes([SAVE_AND_LOAD, 1, 1, 1, TEXTS, 3, 1]) + fraction(77) + bytes([40, 0])
    + bytes([PARAMETER_ANSWERS, 3, 2, EXTENSIONS, 0]),
    "out-of-state-calls": process(1, 0, events(), samples(1)) + bytes([FLUSH]) + events(parameter_event(1, 10, 0))
    + bytes([0, RESET, ACTIVATE]) + rate(0) + process(0, 0b00101000, events(parameter_event(2, 5, 9)), b"")
    + bytes([RESET, DEACTIVATE, ACTIVATE]) + rate(12) + bytes([CREATE]),
    "a-long-event-list": bytes([ACTIVATE]) + rate(11) + process(4, 0b00101000, many_events(300), samples(64)),
    "notes-and-midi-to-an-effect": bytes([ACTIVATE]) + rate(10)
    + process(5, 0b00101100, events(note_event(60, 3), midi_event(0xB0, 123, 0, 4), midi_event(0xE0, 0, 64, 5)),
              samples(512)),
    "states-mutated": bytes([LOAD_BYTES, 0, 2, 5, 0xFF, 9, 7, 1, 1, 3, LOAD_BYTES, 1, 12]) + b"MGST\x01\x00\x00\x00"
    + b"\x03\x00\x00\x00" + bytes([1, 1, SAVE_AND_LOAD, 0, 3, 2, 5]),
}


def main():
    folder = os.path.join(HERE, "corpus", "clap")
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
