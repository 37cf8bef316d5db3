#!/usr/bin/env python3
"""The files around an Ardour session render:

  session_files.py signal PATH RATE FRAMES
      writes the test signal, a mono 32-bit float WAV: an impulse, a burst
      of noise, silence, then a decaying tone;
  session_files.py place SESSION_FILE AUDIO_FILE FRAMES RATE PLAYLIST
      puts AUDIO_FILE (already in the session's audiofiles folder) on the
      named playlist at the session's start, as one region of FRAMES frames
      without fades, and makes the session range cover exactly that region;
  session_files.py compare EXPECTED ACTUAL
      compares the samples of two mono 32-bit float WAV files bit for bit.

Ardour 7's headless Lua session has no import (that lives in its editor), so
the region is written into the saved session the way an import writes it."""

import math
import re
import struct
import sys

# Ardour 7 stores timeline positions in superclock ticks, 282240000 a second.
SUPERCLOCK_PER_SECOND = 282240000


def write_signal(path, rate, frames):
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
    data = struct.pack("<%df" % frames, *samples)
    fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def place(session_file, audio_file, frames, rate, playlist):
    if (frames * SUPERCLOCK_PER_SECOND) % rate:
        raise SystemExit("%d frames at %d Hz are no whole number of superclock ticks" % (frames, rate))
    length = frames * SUPERCLOCK_PER_SECOND // rate
    with open(session_file) as f:
        text = f.read()
    counter = int(re.search(r'<Session [^>]*id-counter="(\d+)"', text).group(1))
    source_id, whole_id, region_id, range_id = counter + 1, counter + 2, counter + 3, counter + 4
    text = re.sub(r'(<Session [^>]*id-counter=")\d+"', r'\g<1>%d"' % (counter + 5), text, count=1)

    def region(rid, whole_file):
        return ('<Region name="signal" muted="0" opaque="1" locked="0" automatic="0" whole-file="%d" import="1" '
                'external="0" hidden="0" start="a0" sync-position="a0" ancestral-start="a0" '
                'ancestral-length="a0@a0" length="a%d@a0" position="a0" layering-index="0" id="%d" type="audio" '
                'scale-amplitude="1" envelope-active="0" fade-in-active="0" fade-out-active="0" channels="1" '
                'source-0="%d" master-source-0="%d"/>' % (whole_file, length, rid, source_id, source_id))

    replacements = [
        ("<Sources/>", '<Sources>\n    <Source name="%s" type="audio" flags="" id="%d" captured-for="" take-id="" '
                       'channel="0" origin="" natural-position="a0"/>\n  </Sources>' % (audio_file, source_id)),
        ("<Regions/>", "<Regions>\n    %s\n  </Regions>" % region(whole_id, 1)),
        ("<Locations/>", '<Locations>\n    <Location id="%d" name="session" start="a0" end="a%d" '
                         'flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>'
                         % (range_id, length)),
    ]
    for empty, filled in replacements:
        if empty not in text:
            raise SystemExit("%s: expected a session without %s" % (session_file, empty.strip("</>")))
        text = text.replace(empty, filled, 1)
    text, placed = re.subn(r'(<Playlist [^>]*name="%s"[^>]*)/>' % re.escape(playlist),
                           lambda m: "%s>\n      %s\n    </Playlist>" % (m.group(1), region(region_id, 0)), text)
    if placed != 1:
        raise SystemExit("%s: no empty playlist named %s" % (session_file, playlist))
    with open(session_file, "w") as f:
        f.write(text)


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
        write_signal(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "place" and len(sys.argv) == 7:
        place(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    elif command == "compare" and len(sys.argv) == 4:
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
