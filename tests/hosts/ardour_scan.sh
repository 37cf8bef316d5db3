#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Loads a plug-in in a host nobody here wrote: Ardour's scanner for its format
# opens it, queries it and writes what it found into its cache, which is
# checked. The scanners exit 0 on most failures, so only a written entry
# counts.
#   ardour_scan.sh vst2|vst3 PLUG-IN EXPECTED...
# Each EXPECTED text (an attribute such as 'name="Mossgarden"') must be in the
# cache entry, which must describe exactly one plug-in.
set -euo pipefail
format="$1" plugin="$2"
shift 2

case "$format" in
  vst2) scanner=ardour-vst-scanner options=(-f) copy=Mossgarden.so cache_suffix=v2i record='<VST2Info ' ;;
  vst3) scanner=ardour-vst3-scanner options=(--force --verbose) copy=Mossgarden.vst3 cache_suffix=v3i
        record='<VST3Info ' ;;
  *) echo "unknown format $format" >&2; exit 2 ;;
esac

scanner_dir=""
for candidate in /usr/lib/ardour*/ /usr/lib/x86_64-linux-gnu/ardour*/; do
  [ -x "${candidate}$scanner" ] && scanner_dir="$candidate"
done
if [ -z "$scanner_dir" ]; then
  echo "$scanner not found: install Debian's ardour package" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A plug-in under the name hosts know it by is scanned where it lies (an
# installed one, in the folder Ardour searches); any other is copied to that
# name first.
scanned="$plugin"
if [ "$(basename "$plugin")" != "$copy" ]; then
  scanned="$work/$copy"
  cp -r "$plugin" "$scanned"
fi

HOME="$work/home" XDG_CACHE_HOME="$work/cache" LD_LIBRARY_PATH="$scanner_dir" \
  timeout 120 "${scanner_dir}$scanner" "${options[@]}" "$scanned"

cache="$(find "$work/cache" -name "*.$cache_suffix" | head -n 1)"
if [ -z "$cache" ]; then
  echo "the scanner wrote no cache entry" >&2
  exit 1
fi
cat "$cache"

failures=0
for expected in "$@"; do
  if ! grep -q -- "$expected" "$cache"; then
    echo "missing in the scanner's findings: $expected" >&2
    failures=$((failures + 1))
  fi
done
[ "$(grep -c "$record" "$cache")" -eq 1 ] || { echo "expected exactly one plug-in" >&2; failures=$((failures + 1)); }
exit "$failures"
