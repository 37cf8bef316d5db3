#!/usr/bin/env python3
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
"""Writes the VST3 fuzz targets' seed corpus and hand-made regression inputs.

Each input is a host session in the format FuzzVst3.cpp decodes; the
encoders below mirror its readers. Seeds are what hosts do (Ardour's load,
render and export order); the regression inputs pin misbehaviour the
plug-in must survive and are replayed before every run.

    fuzz/make_vst3_corpus.py     rewrites fuzz/corpus/vst3_*/ and the
                                 made-by-hand inputs of fuzz/regressions/vst3_*/
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

(CREATE, INITIALIZE, SETUP, ACTIVATE, PROCESSING, PROCESS, SET_PARAMETER, PARAMETER_TEXTS, PARAMETER_INFO,
 BUSES, ARRANGEMENTS, SAVE_STATE, LOAD_STATE, QUERY, MIDI_MAPPING, RELEASE) = range(16)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def u64(v):
    return struct.pack("<Q", v & 0xFFFFFFFFFFFFFFFF)


# readDouble selectors
NAN, INF, NEG_INF, DMAX, DENORM, MINUS_ONE, ZERO, ONE, HALF = range(9)


def byte_fraction(b):
    return bytes([9, b])


def rate(r):
    return bytes({44100: [11], 48000.7: [12], 192000: [13]}.get(r, [15])) + (b"" if r in (44100, 48000.7, 192000)
                                                                          else u16(int(r) // 4))


def param_id(i):
    return bytes([0, i])


def frames(n):
    return bytes([2]) + u16(n) if n > 255 else bytes([3, n])


def offset(o):
    return bytes([2]) + u16(o)


def process(n, in_place=0, changes=(), notes=(), damage=0, sample_size=0):
    out = bytes([PROCESS]) + frames(n) + bytes([in_place])
    for c in range(8):
        out += bytes([1]) + u32(0x1234567 + c)  # noise
    out += bytes([0, sample_size, damage, len(changes)])
    for pid, points in changes:
        out += pid + bytes([len(points)])
        for o, value in points:
            out += offset(o) + value
    out += bytes([len(notes)])
    for o, kind, pitch, velocity in notes:
        out += bytes([1]) + offset(o) + bytes([kind]) + u16(pitch) + velocity
    return out


def setup(r, block=1024):
    return bytes([SETUP, 0, 1]) + u16(block + 100) + rate(r) + bytes([1])


def host_start(r=48000):
    return (bytes([INITIALIZE, 1]) + setup(r) + bytes([BUSES, 0, 0, 1, 1, 1, BUSES, 0, 1, 1, 1, 1])
            + bytes([ARRANGEMENTS]) + u64(0) * 6 + bytes([1, 2, 2]) + bytes([ACTIVATE, 1, PROCESSING, 1]))


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    on = [(param_id(0), [(0, bytes([ONE]))]), (param_id(1), [(0, byte_fraction(214))]),
          (param_id(2), [(0, byte_fraction(77)), (300, byte_fraction(200))])]
    seeds = {
        "ardour-load-render-export": host_start() + bytes([SAVE_STATE, LOAD_STATE, 0, 1]) + process(1024, changes=on)
        + process(1024) * 3 + bytes([PROCESSING, 0, ACTIVATE, 0, ACTIVATE, 1, PROCESSING, 1]) + process(1024),
        "automation-inside-blocks": host_start(44100) + process(512, changes=on) + process(
            64, in_place=1, changes=[(param_id(1), [(10, byte_fraction(20)), (40, bytes([HALF]))])]) + process(0, changes=on),
        "notes-and-bend": host_start() + bytes([MIDI_MAPPING, 1, 0, 0]) + u16(129) + bytes([1]) + process(
            256, notes=[(10, 0, 60, bytes([ONE])), (100, 1, 60, bytes([ZERO])), (200, 0, 64, byte_fraction(100))],
            changes=[(bytes([1]), [(40, byte_fraction(190))])]) + process(256),
        "texts-and-info": host_start() + b"".join(bytes([PARAMETER_INFO, i + 2, 1]) for i in range(-2, 7)) + b"".join(
            bytes([PARAMETER_TEXTS]) + param_id(i) + byte_fraction(v) + b"0.5\0abcdefghijk" + bytes([ONE, HALF])
            for i in range(4) for v in (0, 128, 255)),
        "state-round-trip": host_start() + bytes([SET_PARAMETER]) + param_id(1) + byte_fraction(30) + bytes(
            [SAVE_STATE, CREATE, LOAD_STATE, 0, 0, LOAD_STATE, 1, 5, 0x41, 1, LOAD_STATE, 2, 13]) + b"MGST" + bytes(9),
    }
    regressions = {
        "calls-before-set-up-and-null-records": bytes([PROCESS]) + process(64)[1:] + bytes(
            [SETUP, 0, 0, 0, 0, 0, 0, PARAMETER_INFO, 3, 0, BUSES, 0, 0, 0, 0, ARRANGEMENTS]) + u64(0) * 6 + bytes(
            [0, 0, 0, MIDI_MAPPING, 1, 0, 0]) + u16(129) + bytes([0]),
        "missing-buffers-odd-counts-and-values": host_start() + process(64, damage=1) + process(64, damage=2)
        + process(64, damage=12) + process(64, sample_size=0) + bytes([PROCESS, 1]) + u16(500) + bytes(200)
        + process(128, changes=[(bytes([2]), [(5, bytes([NAN])), (9999, bytes([INF]))]),
                                (param_id(1), [(70, bytes([DMAX])), (3, bytes([DENORM]))])]),
        "corrupt-and-short-states": host_start() + bytes([SAVE_STATE]) + b"".join(
            bytes([LOAD_STATE, 1, i, 0xFF, i & 1]) for i in range(24)) + bytes([LOAD_STATE, 2, 11]) + b"MGST" + bytes(7),
    }
    for target in ("vst3_reverb", "vst3_probe"):
        for name, data in seeds.items():
            write(os.path.join(HERE, "corpus", target), name, data)
        for name, data in regressions.items():
            write(os.path.join(HERE, "regressions", target), name, data)


if __name__ == "__main__":
    main()
