#!/usr/bin/env bash
# Ardour's headless Lua session (ardour7-lua, the Dummy backend) loads the
# LV2 bundle from a folder of its own, puts it on a mono track, and reports
# what it found; the report is checked line by line.
#   ardour_session.sh BUNDLE_DIR URI
set -euo pipefail
bundle="$1" uri="$2"
here="$(cd "$(dirname "$0")" && pwd)"
lua="$(command -v ardour7-lua || command -v ardour8-lua || true)"
if [ -z "$lua" ]; then
  echo "ardour7-lua not found: install Debian's ardour package" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lv2" "$work/home"
ln -s "$bundle" "$work/lv2/$(basename "$bundle")"

report="$(HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" \
  LV2_PATH="$work/lv2" timeout 120 "$lua" "$here/ardour_session.lua" "$uri" "$work" 2>&1)"
echo "$report"

failures=0
expect() {
  if ! grep -qxF "$1" <<<"$report"; then
    echo "MISSING: $1" >&2
    failures=$((failures + 1))
  fi
}
expect "name Mossgarden"
expect "audio_in 1"
expect "audio_out 1"
expect "midi_in 0"
expect "midi_out 0"
expect "control bypass 0 1 0 true"
expect "control res 0 1 0.5 false"
expect "control wet 0 1 0 false"
[ "$(grep -c '^control ' <<<"$report")" -eq 3 ] || { echo "not three controls" >&2; failures=$((failures + 1)); }
exit $failures
