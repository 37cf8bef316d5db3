#!/usr/bin/env python3
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
"""Writes CHANGELOG.md as a Debian changelog, for the package's changelog.gz.

  debian_changelog.py CHANGELOG.md PACKAGE "NAME <ADDRESS>" VERSION

Each "## VERSION (YYYY-MM-DD)" section becomes one entry dated that day, its
"- " items the entry's "  * " lines, wrapped at 78 columns. The first section
must be VERSION, so that a package is never built with a stale changelog.
"""
import datetime
import re
import sys
import textwrap


def sections(text):
    """(version, date, [item, ...]) per section, in the file's order."""
    found = []
    for line in text.splitlines():
        heading = re.fullmatch(r"## (\S+) \((\d{4}-\d{2}-\d{2})\)", line)
        if heading:
            found.append((heading[1], heading[2], []))
        elif found and line.startswith("- "):
            found[-1][2].append(line[2:].strip())
        elif found and found[-1][2] and line.startswith("  ") and line.strip():
            found[-1][2][-1] += " " + line.strip()
        elif line.startswith("## "):
            raise SystemExit(f"CHANGELOG.md: a section heading is '## VERSION (YYYY-MM-DD)', not '{line}'")
    return found


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    path, package, maintainer, version = sys.argv[1:]
    with open(path, encoding="utf-8") as file:
        found = sections(file.read())
    if not found or found[0][0] != version:
        raise SystemExit(f"{path}: the first section must be {version}, the version project() sets")
    out = []
    for number, day, items in found:
        if not items:
            raise SystemExit(f"{path}: section {number} has no '- ' items")
        out.append(f"{package} ({number}) unstable; urgency=medium\n\n")
        for item in items:
            out.append(textwrap.fill(item.replace("`", ""), width=78, initial_indent="  * ",
                                     subsequent_indent="    ") + "\n")
        date = datetime.datetime.strptime(day, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
        out.append(f"\n -- {maintainer}  {date.strftime('%a, %d %b %Y %H:%M:%S +0000')}\n\n")
    sys.stdout.write("".join(out).rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
