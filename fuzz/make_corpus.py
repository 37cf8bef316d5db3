#!/usr/bin/env python3
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
"""Writes the fuzz targets' seed corpus and the hand-made regression inputs.

Each input is a host session in the format FuzzHost.cpp decodes; the
encoders below mirror its readers one to one. Seeds give the fuzzer long,
meaningful sessions to mutate from; the regression inputs pin host
misbehaviour the plug-in must survive, and are replayed before every run.

    fuzz/make_corpus.py          rewrites fuzz/corpus/ and the made-by-hand
                                 inputs of fuzz/regressions/
Inputs that the fuzzer found are kept in fuzz/regressions/ as it wrote them;
this script leaves them alone.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Operations (selector bytes).
DISPATCH, SET_PARAMETER, GET_PARAMETER, PROCESS, EVENTS, SAMPLE_RATE, SUSPEND_RESUME, REOPEN, \
    TEXT_SWEEP, BOUNDARY, PROGRAM_NAME, OTHER_PROCESS = range(12)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def u64(v):
    return struct.pack("<Q", v & 0xFFFFFFFFFFFFFFFF)


def f32bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


# Floats: readFloat.
NAN, INF, NEG_INF, FLT_MAX, NEG_FLT_MAX = (bytes([t]) for t in range(5))
NEG_DENORMAL, ZERO, NEG_ZERO, ONE = bytes([6]), bytes([7]), bytes([8]), bytes([9])
HUGE_RATE, HALF = bytes([12]), bytes([14])
RATE_44100, RATE_48000_7, RATE_192000 = bytes([16]), bytes([17]), bytes([18])
NEG_NAN, SIGNALING_NAN = bytes([20]), bytes([21])


def denormal(k=0):
    return bytes([5, k])


def fraction(b):  # b / 255
    return bytes([10, b])


def raw_float(x):
    return bytes([11]) + u32(f32bits(x))


def negative(b):  # -1 - b
    return bytes([13, b])


def signed(b):  # (b - 128) / 64
    return bytes([15, b])


def rate_steps(n):  # n * 8
    return bytes([19]) + u16(n)


# Indices: readIndex.
def index(i):
    if -1 <= i <= 6:
        return bytes([0, i + 1])
    if 0 <= i <= 255:
        return bytes([5, i])
    if -255 <= i < 0:
        return bytes([6, -i])
    return bytes([4]) + u32(i)


INDEX_INT_MIN, INDEX_INT_MAX = bytes([2]), bytes([3])


# Dispatcher values: readValue.
def value(v):
    if v == 0:
        return bytes([1])
    if v == 1:
        return bytes([2])
    if v == -1:
        return bytes([3])
    if 0 <= v <= 255:
        return bytes([0, v])
    return bytes([4]) + u64(v)


VALUE_MIN, VALUE_MAX = bytes([5]), bytes([6])


# Opcodes: readOpcode.
def opcode(n):
    if 0 <= n < 90:
        return bytes([n])
    if n == 2**31 - 1:
        return bytes([200])
    if n == 1000:
        return bytes([203])
    if n == -1:
        return bytes([204])
    if n == -2**31:
        return bytes([205])
    if 80 <= n <= 335:
        return bytes([202, n - 80])
    return bytes([201]) + u32(n)


# Block lengths: readFrames.
def frames(n):
    if n == 0:
        return bytes([0])
    if n == 16384:
        return bytes([3])
    if n == 1:
        return bytes([4])
    if n == 512:
        return bytes([7])
    if n == -2**31:
        return bytes([6])
    if -256 <= n <= -1:
        return bytes([5, -1 - n])
    if 0 <= n <= 255:
        return bytes([1, n])
    if n % 64 == 0 and n // 64 <= 255:
        return bytes([8, n // 64])
    return bytes([2]) + u16(n)


# Event offsets: readDelta.
def delta(d):
    if d == 0:
        return bytes([5])
    if d == -2**31:
        return bytes([2])
    if d == 2**31 - 1:
        return bytes([3])
    if 0 <= d <= 255:
        return bytes([0, d])
    if -256 <= d <= -1:
        return bytes([1, -d - 1])
    if 0 <= d <= 65535:
        return bytes([4]) + u16(d)
    return bytes([6]) + u32(d)


STATUS = {0x80: 0, 0x90: 1, 0xA0: 2, 0xB0: 3, 0xC0: 4, 0xD0: 5, 0xE0: 6, 0xF0: 7}
CONTROLLERS = [123, 126, 120, 121, 64, 7]


def midi(status, data1, data2, offset=0, channel=0):
    """A MIDI event; status is the high nibble, or a raw byte when above 0xF0."""
    if status in STATUS:
        head = bytes([STATUS[status], channel])
    else:
        head = bytes([status])
    if status == 0xB0:
        # Below 128 the reader picks from its table of controllers; a byte
        # from 128 up goes through as it is.
        assert data1 in CONTROLLERS or data1 >= 128
        if data1 in CONTROLLERS:
            data1 = CONTROLLERS.index(data1)
    return bytes([0]) + delta(offset) + bytes([0]) + head + bytes([data1, data2, 0])


def sysex(dump, offset=0):
    return bytes([7, len(dump)]) + delta(offset) + bytes(dump)


def other_event(event_type, offset=0):
    return bytes([8]) + u32(event_type) + delta(offset) + bytes(16)


NULL_EVENT = bytes([9])


def event_list(events, declared=None):
    """An event list; declared < 0 gives a negative numEvents and no events."""
    if declared is not None:
        assert declared < 0 and not events
        return bytes([250 + (-1 - declared)])
    if len(events) == 256:
        return bytes([240]) + b"".join(events)
    assert len(events) <= 32
    return bytes([len(events)]) + b"".join(events)


def text(s):
    known = ["receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames", "", "sendVstEvents", "bypass",
             "receiveVstTimeInfo"]
    if s in known:
        return bytes([known.index(s)])
    data = s.encode()
    assert 0 < len(data) <= 100 and 0 not in data
    return bytes([14, len(data)]) + bytes(b | 1 for b in data)  # the reader sets bit 0


# Audio fills: fillInput.
SILENCE = bytes([0, 0])
IMPULSE = bytes([1, 0])


def pattern(*floats):
    return bytes([2, len(floats) - 1]) + b"".join(floats)


# Operations.
def dispatch(op, idx=index(0), val=value(0), opt=ZERO, pointer=1, argument=b""):
    return bytes([DISPATCH]) + opcode(op) + idx + val + opt + bytes([pointer]) + argument


def text_query(op, idx=index(0), exact=False):
    return dispatch(op, idx, value(0), ZERO, 3 if exact else 1)


def set_parameter(idx, x):
    return bytes([SET_PARAMETER]) + idx + x


def get_parameter(idx):
    return bytes([GET_PARAMETER]) + idx


def process(n, fills, in_place=False, null_inputs=False):
    tail = bytes([1 if null_inputs else 0]) if not fills else b""
    return bytes([PROCESS]) + frames(n) + bytes([1 if in_place else 0]) + b"".join(fills) + tail


def events(lst):
    return bytes([EVENTS]) + lst


def sample_rate(x):
    return bytes([SAMPLE_RATE]) + x


def suspend_resume(rate=None, block=512):
    return bytes([SUSPEND_RESUME, 1 if rate is not None else 0]) + (rate or b"") + frames(block)


def reopen(version=1):
    return bytes([REOPEN, version])


def text_sweep(idx, exact=False):
    return bytes([TEXT_SWEEP]) + idx + bytes([1 if exact else 0])


def boundary(op, idx=index(0), n=0):
    return bytes([BOUNDARY]) + opcode(op) + idx + frames(n)


def program_name(name, exact=False, program=value(0)):
    return bytes([PROGRAM_NAME]) + text(name) + bytes([1 if exact else 0]) + program


def other_process(n):
    return bytes([OTHER_PROCESS, n])


def session(*operations, version=1):
    return bytes([version]) + b"".join(operations)


# ---------------------------------------------------------------- inputs

TEXT_OPCODES = [5, 6, 7, 8, 29, 45, 47, 48]
RECORD_OPCODES = [33, 34, 56, 62, 63, 64]


def seeds(synth):
    """Sessions for a target; synth means no inputs (MIDI drives it)."""
    fill = [] if synth else [pattern(fraction(200), signed(64), ZERO, signed(192))]
    out = {}
    out["every-opcode-with-records"] = session(
        *[dispatch(op, index(0), value(0), HALF, 1, b"") for op in range(0, 90) if op not in (1, 4, 24, 25, 27, 51, 62, 63, 64)],
        dispatch(4, argument=text("Hall of moss")), dispatch(51, argument=text("receiveVstMidiEvent")),
        dispatch(62, argument=index(0)), dispatch(63, argument=index(0)), dispatch(64, argument=index(0)),
        dispatch(24, argument=bytes([16])), dispatch(27, argument=text("0.5")),
        process(512, fill))
    out["every-opcode-null-pointers"] = session(
        *[dispatch(op, index(1), value(1), ZERO, 0) for op in range(0, 90) if op != 1], process(64, fill))
    out["text-answers-exact-buffers"] = session(
        *[text_query(op, index(i), exact=True) for op in TEXT_OPCODES for i in (-1, 0, 1, 2, 3, 5)],
        *[text_sweep(index(i), exact=True) for i in (-1, 0, 2, 4)], text_sweep(INDEX_INT_MIN), text_sweep(INDEX_INT_MAX))
    out["records-at-odd-indices"] = session(
        *[dispatch(op, idx, value(0), ZERO, 1, index(0) if op in (62, 63, 64) else b"")
          for op in RECORD_OPCODES for idx in (index(-1), index(0), index(1), index(16), INDEX_INT_MIN, INDEX_INT_MAX)])
    out["automation-odd-values"] = session(
        *[set_parameter(index(i), x) for i in (0, 1, 2, 3, -1)
          for x in (NAN, INF, NEG_INF, FLT_MAX, NEG_FLT_MAX, denormal(3), NEG_DENORMAL, NEG_ZERO, ONE, HALF,
                    fraction(77), HUGE_RATE, NEG_NAN, SIGNALING_NAN)],
        *[get_parameter(idx) for idx in (index(0), index(1), index(2), index(7), INDEX_INT_MIN, INDEX_INT_MAX)],
        process(256, fill))
    out["sample-rates-odd"] = session(
        *[op for x in (ZERO, negative(0), negative(200), NAN, NEG_NAN, INF, NEG_INF, HUGE_RATE, FLT_MAX, denormal(),
                       RATE_44100, RATE_48000_7, RATE_192000, rate_steps(1), rate_steps(2756), raw_float(1e9))
          for op in (sample_rate(x), process(300, [IMPULSE] if not synth else []))])
    out["blocks-of-every-length"] = session(
        *[process(n, fill, in_place=(n % 2 == 1)) for n in (0, 1, 2, 63, 64, 255, 512, 1000, 4096, 16384, -1, -256,
                                                            -2**31)])
    out["suspend-resume-rates"] = session(
        set_parameter(index(0), ONE), set_parameter(index(2), fraction(128)), process(1024, fill),
        suspend_resume(RATE_48000_7, 256), process(256, fill), suspend_resume(None, 16384), process(2048, fill),
        suspend_resume(NAN, 0), process(64, fill), suspend_resume(ZERO, -5), process(64, fill))
    out["reopen-and-refused-version"] = session(
        process(128, fill), reopen(0), process(128, fill), set_parameter(index(0), ONE), reopen(1),
        process(128, fill), dispatch(1), process(64, fill), reopen(3), text_sweep(index(0)))
    out["boundary-null-records"] = session(
        *[boundary(op, idx, 16) for op in (0, 1, 5, 8, 10, 25, 45, 51, 56, -1, 2**31 - 1)
          for idx in (index(0), INDEX_INT_MIN)], process(16, fill))
    out["program-names"] = session(
        program_name("Default"), program_name("A" * 30, exact=True), program_name("x" * 100),
        program_name("", program=value(1)), program_name("q", program=value(-1)), program_name("p", program=VALUE_MIN),
        program_name("r", program=VALUE_MAX), text_query(29, index(1)), text_query(29, index(-1)),
        text_query(29, INDEX_INT_MIN))
    out["other-processing"] = session(other_process(0), other_process(64), other_process(255), process(8, fill))
    notes = [midi(0x90, 60 + i, 100, offset=i * 7, channel=i) for i in range(12)]
    out["midi-notes-and-controls"] = session(
        events(event_list(notes)), process(128, fill),
        events(event_list([midi(0x80, 60 + i, 0, offset=3 * i, channel=15 - i) for i in range(12)])),
        process(128, fill),
        events(event_list([midi(0xE0, 0, 0), midi(0xE0, 0x7F, 0x7F), midi(0xE0, 0xFF, 0xFF), midi(0xB0, 123, 0),
                           midi(0xB0, 126, 0), midi(0xB0, 64, 127), midi(0xA0, 60, 1), midi(0xC0, 3, 0),
                           midi(0xD0, 9, 0), midi(0xF8, 0, 0), midi(0x90, 200, 0), sysex([0xF0, 1, 2, 0xF7]),
                           other_event(2), NULL_EVENT, midi(0x90, 61, 90, offset=0)])),
        process(512, fill), process(64, fill))
    out["midi-odd-offsets"] = session(
        events(event_list([midi(0x90, 64, 90, offset=d) for d in (-1, -2**31, 2**31 - 1, 5000, 70000, 3, 0)])),
        process(64, fill), process(-3, fill), process(16384, fill),
        events(event_list([midi(0x80, 64, 0, offset=d) for d in (100, 10, -50, 2**31 - 1)])), process(512, fill),
        events(event_list([], declared=-1)), events(event_list([], declared=-6)), events(event_list([])),
        process(32, fill))
    out["midi-long-list"] = session(
        events(event_list([midi(0x90 if i % 3 else 0x80, i % 128, (i * 37) % 128, offset=i, channel=i % 16)
                           for i in range(256)])), process(300, fill), process(300, fill))
    out["nonfinite-audio"] = session(
        set_parameter(index(0), ONE), set_parameter(index(2), HALF), set_parameter(index(1), ONE),
        process(512, [pattern(NAN, ZERO, INF)] if not synth else []),
        process(512, [pattern(FLT_MAX, NEG_FLT_MAX)] if not synth else []),
        process(512, [pattern(denormal(1), NEG_DENORMAL)] if not synth else []),
        set_parameter(index(0), ZERO), process(512, [pattern(NEG_INF, SIGNALING_NAN)] if not synth else []),
        sample_rate(RATE_44100), process(512, fill))
    return out


def regressions(synth):
    """Host misbehaviour that the plug-in was mended against."""
    fill = [] if synth else [pattern(signed(100), signed(20))]
    out = {}
    out["mended-null-record-pointers"] = session(
        *[boundary(op, index(0), 8) for op in list(range(0, 80)) + [-1, 1000]],
        *[dispatch(op, index(0), value(0), ZERO, 0) for op in (4, 5, 6, 7, 8, 25, 29, 33, 34, 45, 47, 48, 51, 56, 62,
                                                              63, 64, 66, 69, 70)])
    out["mended-bounded-text-writes"] = session(
        program_name("B" * 100, exact=True), *[text_query(op, idx, exact=True) for op in TEXT_OPCODES
                                               for idx in (index(0), index(2), index(200), INDEX_INT_MIN)])
    out["mended-nonfinite-and-huge-rates"] = session(
        *[op for x in (NAN, NEG_NAN, SIGNALING_NAN, INF, NEG_INF, HUGE_RATE, FLT_MAX, NEG_FLT_MAX, raw_float(2.2e9),
                       raw_float(-2.2e9), raw_float(2147483520.0), raw_float(-2147483648.0))
          for op in (sample_rate(x), process(64, fill), suspend_resume(x, 64))])
    out["mended-negative-and-unordered-offsets"] = session(
        events(event_list([midi(0x90, 60, 100, offset=-5), midi(0x90, 62, 100, offset=40), midi(0x80, 60, 0, offset=10),
                           midi(0x90, 64, 100, offset=-2**31), midi(0x80, 62, 0, offset=2**31 - 1)])),
        process(64, fill), process(64, fill),
        events(event_list([midi(0x90, 65, 100, offset=2**31 - 1)])), *[process(16384, fill) for _ in range(6)],
        events(event_list([midi(0x80, 65, 0, offset=-1)])), process(16, fill))
    out["mended-negative-block-sizes"] = session(
        events(event_list([midi(0x90, 60, 100, offset=20), midi(0x80, 60, 0, offset=30)])),
        process(-1, fill), process(-2**31, fill), process(-256, fill), process(64, fill),
        events(event_list([midi(0x90, 61, 100, offset=-3)])), process(-7, fill), process(0, fill), process(8, fill))
    return out


def write(folder, inputs):
    os.makedirs(folder, exist_ok=True)
    for name, data in inputs.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    for target, synth in (("reverb", False), ("probe", True)):
        write(os.path.join(HERE, "corpus", target), seeds(synth))
        write(os.path.join(HERE, "regressions", target), regressions(synth))


if __name__ == "__main__":
    main()
