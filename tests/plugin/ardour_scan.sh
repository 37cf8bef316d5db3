#!/usr/bin/env bash
# Loads the plug-in in a host nobody here wrote: Ardour's VST2 scanner opens
# it, queries it and writes what it found into its cache, which is checked.
set -euo pipefail
library="$1"

scanner_dir=""
for candidate in /usr/lib/ardour*/; do
  [ -x "${candidate}ardour-vst-scanner" ] && scanner_dir="$candidate"
done
if [ -z "$scanner_dir" ]; then
  echo "ardour-vst-scanner not found: install Debian's ardour package" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$library" "$work/Mossgarden.so"

HOME="$work/home" XDG_CACHE_HOME="$work/cache" LD_LIBRARY_PATH="$scanner_dir" \
  timeout 120 "${scanner_dir}ardour-vst-scanner" -f "$work/Mossgarden.so"

cache="$(find "$work/cache" -name '*.v2i' | head -n 1)"
if [ -z "$cache" ]; then
  echo "the scanner wrote no cache entry" >&2
  exit 1
fi
cat "$cache"

failures=0
expect() {
  if ! grep -q -- "$1" "$cache"; then
    echo "missing in the scanner's findings: $1" >&2
    failures=$((failures + 1))
  fi
}
expect 'id="1514491258"'
expect 'name="Mossgarden"'
expect 'creator="Vendor String goes here"'
expect 'category="Unknown"'
expect 'n_inputs="1"'
expect 'n_outputs="1"'
expect 'is_instrument="0"'
expect 'can_process_replace="1"'
expect 'has_editor="0"'
[ "$(grep -c '<VST2Info ' "$cache")" -eq 1 ] || { echo "expected exactly one plug-in" >&2; failures=$((failures + 1)); }
exit "$failures"
