#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Reads the CLAP module with a host nobody here wrote: Qtractor's plug-in
# scanner loads it, queries it and prints one line about it, which is
# checked field by field. The last field is an id that differs from run to
# run, so only its form is checked.
set -euo pipefail
module="$(realpath "$1")"

scanner=""
for candidate in /usr/lib/*/qtractor/qtractor_plugin_scan /usr/lib/qtractor/qtractor_plugin_scan; do
  [ -x "$candidate" ] && scanner="$candidate"
done
if [ -z "$scanner" ]; then
  echo "qtractor_plugin_scan not found: install Debian's qtractor package" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
output="$(echo "CLAP:$module" | HOME="$work" XDG_CONFIG_HOME="$work" QT_QPA_PLATFORM=offscreen \
  timeout 120 "$scanner" 2>"$work/stderr" || true)"
line="$(grep '^CLAP|' <<<"$output" || true)"
echo "scanner: $line"
if [ -z "$line" ]; then
  echo "the scanner printed no CLAP line; its output:" >&2
  echo "$output" >&2
  cat "$work/stderr" >&2
  exit 1
fi
expected="CLAP|Mossgarden|1:1|0:0|3:0|EXT,RT|$module|0|0x"
if [[ "$line" != "$expected"* ]] || ! [[ "${line#"$expected"}" =~ ^[0-9a-f]+$ ]]; then
  echo "expected: ${expected}<hex>" >&2
  exit 1
fi
[ "$(grep -c '^CLAP|' <<<"$output")" -eq 1 ] || { echo "expected exactly one plug-in" >&2; exit 1; }
