#!/usr/bin/env python3
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
"""Puts an audio file on a saved Ardour session's timeline:

  session_files.py place SESSION_FILE AUDIO_FILE FRAMES RATE PLAYLIST
      puts AUDIO_FILE (already in the session's audiofiles folder) on the
      named playlist at the session's start, as one region of FRAMES frames
      without fades, and makes the session range cover exactly that region.

Ardour 7's headless Lua session has no import (that lives in its editor), so
the region is written into the saved session the way an import writes it."""

import re
import sys

# Ardour 7 stores timeline positions in superclock ticks, 282240000 a second.
SUPERCLOCK_PER_SECOND = 282240000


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


if __name__ == "__main__":
    if len(sys.argv) == 7 and sys.argv[1] == "place":
        place(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    else:
        sys.exit(__doc__)
