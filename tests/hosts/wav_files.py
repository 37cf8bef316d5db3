#!/usr/bin/env python3
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
"""The mono 32-bit float WAV files that the host tests feed and compare:

  wav_files.py signal PATH RATE FRAMES
      an impulse, a burst of noise, silence, then a decaying tone;
  wav_files.py noise PATH RATE SECONDS
      deterministic noise with an impulse three times a second;
  wav_files.py compare EXPECTED ACTUAL
      compares the samples of two such files bit for bit, and their rates
      and lengths; exits 0 only when all agree."""

import math
import struct
import sys


def signed(word):
    return word if word < 2**31 else word - 2**32


def write(path, rate, samples):
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def signal(rate, frames):
    samples = []
    seed = 12345
    for i in range(frames):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        value = 0.0
        if i == 100:
            value = 1.0
        elif 2000 <= i < 4000:
            value = 0.5 * ((seed / 0x7FFFFFFF) * 2 - 1)
        elif i >= 6000:
            value = 0.3 * math.sin(2 * math.pi * 440 * i / rate) * math.exp(-(i - 6000) / 4000)
        samples.append(value)
    return samples


def noise(rate, seconds):
    samples = []
    seed = 0x2545F491
    for i in range(int(rate * seconds)):
        seed ^= (seed << 13) & 0xFFFFFFFF
        seed ^= seed >> 17
        seed ^= (seed << 5) & 0xFFFFFFFF
        samples.append(0.9 if i % (rate // 3 + 1) == 0 else (signed(seed) / 2**31) * 0.25)
    return samples


def float_samples(path):
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise SystemExit("%s: not a WAV file" % path)
    position, fmt = 12, None
    while position + 8 <= len(blob):
        kind, size = blob[position:position + 4], struct.unpack("<I", blob[position + 4:position + 8])[0]
        chunk = blob[position + 8:position + 8 + size]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", chunk[:16])
        elif kind == b"data":
            if fmt is None or fmt[0] != 3 or fmt[1] != 1 or fmt[5] != 32:
                raise SystemExit("%s: not mono 32-bit float (format, channels, rate, -, -, bits: %s)" % (path, fmt))
            return fmt[2], [chunk[i:i + 4] for i in range(0, len(chunk) - 3, 4)]
        position += 8 + size + (size & 1)
    raise SystemExit("%s: no data chunk" % path)


def compare(expected_path, actual_path):
    rate_e, expected = float_samples(expected_path)
    rate_a, actual = float_samples(actual_path)
    silent = struct.pack("<f", 0.0)
    print("%s: %d frames at %d Hz, %d of them not zero" %
          (expected_path, len(expected), rate_e, sum(1 for s in expected if s != silent)))
    print("%s: %d frames at %d Hz" % (actual_path, len(actual), rate_a))
    differing = [i for i in range(min(len(expected), len(actual))) if expected[i] != actual[i]]
    if rate_e != rate_a or len(expected) != len(actual) or differing:
        if differing:
            first = differing[0]
            print("%d frames differ, the first at frame %d: %r against %r" %
                  (len(differing), first, struct.unpack("<f", expected[first])[0],
                   struct.unpack("<f", actual[first])[0]))
        return 1
    print("bit-identical")
    return 0


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "signal" and len(sys.argv) == 5:
        rate = int(sys.argv[3])
        write(sys.argv[2], rate, signal(rate, int(sys.argv[4])))
    elif command == "noise" and len(sys.argv) == 5:
        rate = int(sys.argv[3])
        write(sys.argv[2], rate, noise(rate, float(sys.argv[4])))
    elif command == "compare" and len(sys.argv) == 4:
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
