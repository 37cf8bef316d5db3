#!/usr/bin/env python3
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
"""Reference model of the reverb's signal flow, and the expected values of the
regression fixture in ReverbRegressionTest.cpp.

The model is written from the flow's rules alone, not from the C++ code: every
value is a numpy.float32 scalar, so each addition and multiplication is
rounded to single precision on its own (no fused multiply-add), and every
expression keeps the bracketing of the flow. Subnormal values keep their IEEE
meaning on both sides: the model checks that numpy underflows gradually, and
the C++ test switches flush-to-zero and denormals-are-zero off while it
renders; the model counts how many subnormal results the scenario produces.

The scenario (sample rates, block sizes, control changes, noise and impulses)
comes from a xorshift32 generator that ReverbRegressionTest.cpp implements
draw for draw. Running

    python3 tests/dsp/reference_reverb.py

(a Python with numpy, e.g. Debian's python3-numpy) prints the constants that
ReverbRegressionTest.cpp holds; paste them there whenever the scenario
changes. `--impulse` prints the first echoes of a unit impulse at 44100 Hz.
"""

import struct
import sys
from fractions import Fraction

import numpy as np

F = np.float32
ZERO = F(0.0)
HALF = F(0.5)
ONE = F(1.0)
MIN_NORMAL = 2.0 ** -126

COMB_LINE = 8192
ALLPASS_LINE = 2048
LAST_ALLPASS_LINE = 1024

# Stage lengths at 44100 Hz, and the bits of the float nearest to N / 44100
# as published with them; the model derives the float itself and checks it.
COMB_LENGTHS = [1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617]
ALLPASS_LENGTHS = [556, 441, 341, 225]
PUBLISHED_BITS = [0x3CCF4EC9, 0x3CDCAEB5, 0x3CED370E, 0x3CFBE3DB,
                  0x3D04133A, 0x3D0A7BDB, 0x3D109D27, 0x3D162FC9,
                  0x3C4E9091, 0x3C23D70A, 0x3BFD604B, 0x3BA72F05]


def bits(value):
    return struct.unpack("<I", struct.pack("<f", float(value)))[0]


def nearest_float32(numerator, denominator):
    exact = Fraction(numerator, denominator)
    guess = F(numerator / denominator)
    candidates = [np.nextafter(guess, F(-1.0)), guess, np.nextafter(guess, F(1.0))]
    return min(candidates, key=lambda c: abs(Fraction(float(c)) - exact))


COMB_PER_HZ = [nearest_float32(n, 44100) for n in COMB_LENGTHS]
ALLPASS_PER_HZ = [nearest_float32(n, 44100) for n in ALLPASS_LENGTHS]
assert [bits(c) for c in COMB_PER_HZ + ALLPASS_PER_HZ] == PUBLISHED_BITS


# Gradual underflow, as in the C++ test: half the smallest normal is not 0.
assert F(MIN_NORMAL) * HALF != ZERO

subnormal_results = 0


def checked(value):
    """Every intermediate result passes here: it must be single precision."""
    global subnormal_results
    assert type(value) is F, type(value)
    if value != 0 and abs(float(value)) < MIN_NORMAL:
        subnormal_results += 1
    return value


class Reverb:
    def __init__(self):
        self.bypass = ZERO
        self.res = ZERO
        self.wet = ZERO
        self.rate = 0
        self.comb_delay = [0] * 8
        self.allpass_delay = [0] * 4
        self.clear_state()

    def compute_rate_constants(self, rate):
        self.rate = rate
        r = F(rate)
        if not r > ONE:
            r = ONE
        elif not r < F(192000):
            r = F(192000)
        self.rate_clamped = r
        self.comb_delay = [int(c * r) for c in COMB_PER_HZ]
        self.allpass_delay = [min(max(int(a * r) - 1, 0), 1024) for a in ALLPASS_PER_HZ]

    def reset_controls(self):
        self.res = HALF
        self.bypass = ZERO
        self.wet = ZERO

    def clear_state(self):
        self.write_index = 0
        self.comb_line = [[ZERO] * COMB_LINE for _ in range(8)]
        self.damp = [[ZERO, ZERO] for _ in range(8)]
        self.comb_out = [[ZERO, ZERO] for _ in range(8)]
        self.allpass_line = [[ZERO] * n for n in (ALLPASS_LINE, ALLPASS_LINE, ALLPASS_LINE, LAST_ALLPASS_LINE)]
        self.allpass_out = [[ZERO, ZERO] for _ in range(4)]

    def prepare(self, rate):
        self.compute_rate_constants(rate)
        self.reset_controls()
        self.clear_state()

    def render(self, inputs):
        """Renders one block; the write index is kept as an unsigned 32-bit value."""
        out = []
        if len(inputs) == 0:
            return out
        g = checked(self.bypass * self.wet)
        dry = checked(ONE - g)
        fb = self.res
        w = self.write_index & 0xFFFFFFFF
        lines, damp, comb_out = self.comb_line, self.damp, self.comb_out
        ap_line, ap_out = self.allpass_line, self.allpass_out
        for x in inputs:
            assert type(x) is F
            m8, m2, m1 = w & 8191, w & 2047, w & 1023
            sent = checked(g * x)
            c = []
            for k in range(8):
                d = damp[k]
                o = comb_out[k]
                d[0] = checked(checked(d[1] + o[1]) * HALF)
                lines[k][m8] = checked(checked(d[0] * fb) + sent)
                o[0] = lines[k][(w - self.comb_delay[k]) & 8191]
                c.append(o[0])
            s = checked(checked(checked(checked(c[2] + c[3]) + checked(c[0] + c[1]))
                                + checked(c[4] + c[5])) + checked(c[6] + c[7]))
            o1, o2, o3, o4 = ap_out
            e1 = checked(s + checked(HALF * o1[1]))
            ap_line[0][m2] = e1
            o1[0] = ap_line[0][(w - self.allpass_delay[0]) & 2047]
            e2 = checked(checked(o1[1] + checked(HALF * o2[1])) - checked(HALF * e1))
            ap_line[1][m2] = e2
            o2[0] = ap_line[1][(w - self.allpass_delay[1]) & 2047]
            e3 = checked(checked(o2[1] + checked(HALF * o3[1])) - checked(HALF * e2))
            ap_line[2][m2] = e3
            o3[0] = ap_line[2][(w - self.allpass_delay[2]) & 2047]
            e4 = checked(checked(o3[1] + checked(HALF * o4[1])) - checked(HALF * e3))
            ap_line[3][m1] = e4
            o4[0] = ap_line[3][(w - self.allpass_delay[3]) & 1023]
            out.append(checked(checked(checked(x * dry) + o4[1]) - checked(HALF * e4)))
            for pair in damp + comb_out + ap_out:
                pair[1] = pair[0]
            w = (w + 1) & 0xFFFFFFFF
        self.write_index = w
        return out


class Xorshift32:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        s = self.state
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.state = s
        return s

    def below(self, n):
        return self.next() % n

    def unit(self):
        return F(self.next() >> 8) * F(2.0 ** -24)


class Fnv1a64:
    def __init__(self):
        self.value = 0xCBF29CE484222325

    def add(self, sample):
        for byte in struct.pack("<f", float(sample)):
            self.value = ((self.value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF


# Kept in step with kSegments, kSeed, kNoiseScales and kImpulses in
# ReverbRegressionTest.cpp.
SEED = 0x2545F491
# rate, samples, write index right after prepare (unsigned), whether the
# scenario may clear the state: the two segments that carry the counter past
# 2^32 and past 2^31 keep their tails across it.
SEGMENTS = [
    (44100, 12000, 0, True),
    (48000, 8000, 0xFFFFF800, False),
    (96000, 12000, 0, True),
    (192000, 24000, 0, True),
    (22050, 6000, 0x7FFFFFFF - 1499, False),
    (1000, 4000, 0, True),
    (1, 600, 0, True),
]
NOISE_SCALES = [F(2.0 ** -24), F(2.0 ** -25), F(2.0 ** -27), F(2.0 ** -30)]
IMPULSES = [F(1.0), F(-0.5), F(0.75)]


def run_scenario():
    rng = Xorshift32(SEED)
    reverb = Reverb()
    results = []
    for rate, samples, start, may_clear in SEGMENTS:
        reverb.prepare(rate)
        reverb.write_index = start
        reverb.bypass = ONE
        reverb.wet = rng.unit()
        reverb.res = rng.unit()
        digest = Fnv1a64()
        output = []
        while len(output) < samples:
            action = rng.below(64)
            if action == 0:
                if may_clear:
                    reverb.clear_state()
            elif action <= 8:
                reverb.bypass = ONE - reverb.bypass
            elif action <= 16:
                reverb.wet = rng.unit()
            elif action <= 24:
                reverb.res = rng.unit()
            elif action <= 27:
                reverb.res = ONE
            elif action <= 30:
                reverb.wet = ONE
            elif action <= 33:
                reverb.res = ZERO

            size = rng.below(8)
            if size == 0:
                count = 1 + rng.below(4)
            elif size == 1:
                count = -rng.below(3)
            else:
                count = 1 + rng.below(600)
            count = min(count, samples - len(output))

            kind = rng.below(4)
            scale = NOISE_SCALES[rng.below(4)]
            n = max(count, 0)
            block = []
            for _ in range(n):
                if kind & 1:
                    block.append(F(int(rng.next() >> 8) - 0x800000) * scale)
                else:
                    block.append(ZERO)
            if kind & 2 and n > 0:
                at = rng.below(n)
                block[at] = block[at] + IMPULSES[rng.below(3)]

            if count <= 0:
                continue
            rendered = reverb.render(block)
            for sample in rendered:
                digest.add(sample)
            output.extend(rendered)
        final_index = reverb.write_index - (1 << 32) if reverb.write_index >= 1 << 31 else reverb.write_index
        # A few samples pinned by value: the first non-zero one from each
        # third of the segment on.
        picks = []
        for start_at in (0, samples // 3, 2 * samples // 3):
            i = next(j for j in range(start_at, samples) if output[j] != 0)
            picks.append((i, bits(output[i])))
        peak = max(abs(float(v)) for v in output)
        zeros = sum(1 for v in output if v == 0)
        results.append((rate, digest.value, final_index, picks, peak, zeros))
    return results


def print_impulse():
    reverb = Reverb()
    reverb.prepare(44100)
    reverb.bypass, reverb.wet, reverb.res = ONE, ONE, ZERO
    out = reverb.render([ONE] + [ZERO] * 1999)
    for i, value in enumerate(out):
        if value != 0:
            print(i, float(value))


def main():
    if "--impulse" in sys.argv:
        print_impulse()
        return
    total = 0
    notes = []
    for rate, digest, final_index, samples, peak, zeros in run_scenario():
        total += dict((r, n) for r, n, _, _ in SEGMENTS)[rate]
        picks = ", ".join(f"{{{i}, 0x{b:08X}u}}" for i, b in samples)
        print(f"    {{0x{digest:016X}ull, {final_index}, {{{picks}}}}},")
        notes.append(f"// {rate} Hz: peak {peak:.4g}, {zeros} zero samples")
    print("\n".join(notes))
    print(f"// {total} samples in all, {subnormal_results} subnormal intermediate results")


if __name__ == "__main__":
    main()
