#!/usr/bin/env bash
# Loads the VST3 bundle in a host nobody here wrote: Ardour's VST3 scanner
# opens the module, queries the factory and the component, and writes what it
# found into its cache, which is checked. The scanner exits 0 on most
# failures, so only a written entry counts.
set -euo pipefail
bundle="$1"

scanner_dir=""
for candidate in /usr/lib/ardour*/ /usr/lib/x86_64-linux-gnu/ardour*/; do
  [ -x "${candidate}ardour-vst3-scanner" ] && scanner_dir="$candidate"
done
if [ -z "$scanner_dir" ]; then
  echo "ardour-vst3-scanner not found: install Debian's ardour package" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$bundle" "$work/Mossgarden.vst3"

HOME="$work/home" XDG_CACHE_HOME="$work/cache" LD_LIBRARY_PATH="$scanner_dir" \
  timeout 120 "${scanner_dir}ardour-vst3-scanner" --force --verbose "$work/Mossgarden.vst3"

cache="$(find "$work/cache" -name '*.v3i' | head -n 1)"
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
expect 'uid="C4F7C2B7DB26949C000FD849F7F86097"'
expect 'name="Mossgarden"'
expect 'vendor="Vendor String goes here"'
expect 'category="Fx|Reverb"'
expect 'n_inputs="1"'
expect 'n_outputs="1"'
expect 'n_aux_inputs="0"'
expect 'n_aux_outputs="0"'
expect 'n_midi_inputs="0"'
expect 'n_midi_outputs="0"'
[ "$(grep -c '<VST3Info ' "$cache")" -eq 1 ] || { echo "expected exactly one plug-in" >&2; failures=$((failures + 1)); }
exit "$failures"
