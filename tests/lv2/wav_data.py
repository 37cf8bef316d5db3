#!/usr/bin/env python3
"""Writes a mono 32-bit float WAV of deterministic noise and impulses
(`wav_data.py write PATH RATE SECONDS`), or of the noise that
ardour_test_signal.lua computes from each sample's position
(`wav_data.py noise PATH RATE SECONDS`), or compares the sample data of a
mono 32-bit float WAV file with one channel (default 0) of another, bit for
bit, whatever else their headers hold (`wav_data.py compare A B [CHANNEL]`)."""

import struct
import sys


def signed(word):
    return word if word < 2**31 else word - 2**32


def noise_at(position):
    """The sample ardour_test_signal.lua writes at a transport position."""
    x = (position * 0x9E3779B1 + 0x2545F491) & 0xFFFFFFFF
    x ^= x >> 16
    x = (x * 0x85EBCA6B) & 0xFFFFFFFF
    x ^= x >> 13
    return (signed(x) / 2147483648.0) * 0.25


def write(path, rate, seconds, positional=False):
    frames = int(rate * seconds)
    seed = 0x2545F491
    samples = []
    for i in range(frames):
        if positional:
            samples.append(noise_at(i))
            continue
        seed ^= (seed << 13) & 0xFFFFFFFF
        seed ^= seed >> 17
        seed ^= (seed << 5) & 0xFFFFFFFF
        value = (signed(seed) / 2**31) * 0.25
        if i % (rate // 3 + 1) == 0:
            value = 0.9
        samples.append(value)
    data = struct.pack("<%df" % frames, *samples)
    fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def sample_data(path):
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise SystemExit("%s: not a WAV file" % path)
    position = 12
    fmt = None
    while position + 8 <= len(blob):
        kind, size = blob[position:position + 4], struct.unpack("<I", blob[position + 4:position + 8])[0]
        chunk = blob[position + 8:position + 8 + size]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", chunk[:16])
        if kind == b"data":
            return fmt, chunk
        position += 8 + size + (size & 1)
    raise SystemExit("%s: no data chunk" % path)


def compare(a, b, channel=0):
    fmt_a, data_a = sample_data(a)
    fmt_b, data_b = sample_data(b)
    if fmt_a[0] != 3 or fmt_b[0] != 3 or fmt_a[5] != 32 or fmt_b[5] != 32 or fmt_a[1] != 1:
        raise SystemExit("not a mono and a 32-bit float file: %s %s" % (fmt_a, fmt_b))
    channels = fmt_b[1]
    data = b"".join(data_b[4 * (frame * channels + channel):4 * (frame * channels + channel + 1)]
                    for frame in range(len(data_b) // (4 * channels)))
    frames = len(data_a) // 4
    if data != data_a:
        differing = sum(1 for i in range(0, min(len(data_a), len(data)), 4) if data_a[i:i + 4] != data[i:i + 4])
        print("DIFFERENT: %d and %d frames, %d differ" % (frames, len(data) // 4, differing))
        return 1
    nonzero = sum(1 for i in range(0, len(data_a), 4) if data_a[i:i + 4] != b"\0\0\0\0")
    print("identical: %d frames (%d non-zero), %d Hz" % (frames, nonzero, fmt_a[2]))
    return 0


if __name__ == "__main__":
    if sys.argv[1] in ("write", "noise"):
        write(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), positional=sys.argv[1] == "noise")
    else:
        sys.exit(compare(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 0))
