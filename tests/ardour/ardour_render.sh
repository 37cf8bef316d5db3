#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Renders the test signal inside headless Ardour and compares the export, bit
# for bit, with mossgarden-render's render of the same file through the VST
# 2.4 library with the same settings. Ardour's path from a region to an
# exported float WAV leaves samples untouched (unity faders, a mono master),
# so any difference is the plug-in's.
#   ardour_render.sh FORMAT PLUGIN MOSSGARDEN_RENDER VST_LIBRARY
# FORMAT is vst2 (PLUGIN: the library), lv2 or vst3 (PLUGIN: the bundle's
# folder). An empty PLUGIN means the build makes no such edition: skipped.
# Everything runs in a private HOME, cache and configuration; plug-ins are
# found only where this script puts them.
set -euo pipefail
format="$1" plugin="$2" render="$3" vst_library="$4"
here="$(cd "$(dirname "$0")" && pwd)"
wav_files="$here/../hosts/wav_files.py"
skip=77

if [ -z "$plugin" ]; then
  echo "SKIPPED: this build makes no $format edition"
  exit "$skip"
fi
for tool in ardour7-new_session ardour7-lua ardour7-export; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool not found (Debian's ardour package, installed by scripts/deps.sh test)"
    exit "$skip"
  fi
done
ardour_lib=""
for candidate in /usr/lib/ardour*/; do
  [ -x "${candidate}ardour-vst-scanner" ] && ardour_lib="$candidate"
done
if [ -z "$ardour_lib" ]; then
  echo "SKIPPED: Ardour's plug-in scanners not found"
  exit "$skip"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
# Nothing of the machine's own plug-in folders: a folder of ours per format.
export LXVST_PATH="$work/vst" VST3_PATH="$work/vst3" LV2_PATH="$work/lv2"
mkdir -p "$HOME" "$LXVST_PATH" "$VST3_PATH" "$LV2_PATH"

# Ardour takes a scanner's cache entry only for a module older than the
# entry, in whole seconds, so the copies are dated an hour back.
case "$format" in
  vst2) type=LXVST; installed="$LXVST_PATH/Mossgarden.so"; cp "$plugin" "$installed" ;;
  lv2)  type=LV2;   installed="$LV2_PATH/Mossgarden.lv2"; cp -r "$plugin/." "$installed" ;;
  vst3) type=VST3;  installed="$VST3_PATH/Mossgarden.vst3"; cp -r "$plugin/." "$installed" ;;
  *) echo "unknown format $format" >&2; exit 2 ;;
esac
find "$installed" -exec touch -d '1 hour ago' {} +

# Headless Ardour discovers VST plug-ins only through the scanners' caches.
case "$format" in
  vst2) LD_LIBRARY_PATH="$ardour_lib" timeout 60 "${ardour_lib}ardour-vst-scanner" -f "$installed" >"$work/scan.log" 2>&1 ;;
  vst3) LD_LIBRARY_PATH="$ardour_lib" timeout 60 "${ardour_lib}ardour-vst3-scanner" --force "$installed" >"$work/scan.log" 2>&1 ;;
esac
if [ "$format" != lv2 ] && [ -z "$(find "$work/cache" -name '*.v[23]i' 2>/dev/null)" ]; then
  cat "$work/scan.log" >&2
  echo "the scanner wrote no cache entry for $installed" >&2
  exit 1
fi

# ardour_step NAME [--fresh FOLDER] COMMAND...: one Ardour program, bounded
# in time, its output kept and shown only when it fails. Ardour's own
# programs now and then crash (a signal) or hang (timeout's 124) here before
# they have touched the plug-in's audio; such an end is tried again, twice at
# most, and any other failure is final. --fresh removes FOLDER before each
# try, for a step that must make it anew.
ardour_step() {
  local name="$1"; shift
  local fresh=""
  if [ "$1" = --fresh ]; then fresh="$2"; shift 2; fi
  local attempt status
  for attempt in 1 2 3; do
    [ -n "$fresh" ] && rm -rf "$fresh"
    status=0
    timeout 60 "$@" >"$work/$name.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] && return 0
    if [ "$status" -ne 124 ] && [ "$status" -lt 128 ]; then break; fi
    echo "$name: Ardour ended with status $status on try $attempt" >&2
  done
  grep -v 'new MIDI buffer' "$work/$name.log" >&2 || true
  echo "FAILED: $name ($*)" >&2
  exit 1
}

failures=0
frames=24000
# expect LOG LINE: LINE must be in LOG as it stands.
expect() {
  grep -qxF "$2" "$1" || { echo "MISSING: $2" >&2; failures=$((failures + 1)); }
}
# VST 2.4 as Ardour reads it marks no parameter as a switch.
bypass_is_switch=true
[ "$format" = vst2 ] && bypass_is_switch=false
# Rates and settings, float values exactly so that they read back as
# written. 48000 Hz is not the plug-ins' start-up rate of 44100 Hz, so that a
# rate Ardour set and the plug-in missed shows; bypass 0 must pass the dry
# signal. (ardour7-export at 96000 Hz and above hangs now and then.)
number=0
for case in "48000 1 0.75 0.375" "44100 1 0.875 0.25" "44100 0 0.5 0.625"; do
  read -r rate bypass res wet <<<"$case"
  number=$((number + 1))
  # The session's folder and name agree: Ardour names its audio folder after
  # the session's folder and refuses a second one there.
  session="$work/$number/session"
  python3 "$wav_files" signal "$work/signal.wav" "$rate" "$frames"
  # Short options: ardour7-new_session crashes on --master-channels.
  ardour_step "new_session-$number" --fresh "$session" ardour7-new_session -m 1 -s "$rate" "$session" session
  log="$work/add_plugin-$number.log"
  ardour_step "add_plugin-$number" ardour7-lua "$here/add_plugin.lua" "$session" session "$type" Mossgarden \
    "$bypass" "$res" "$wet"
  grep -E '^(plugin|control|track|parameter) ' "$log"
  # What Ardour shows its user: one audio input and output, no MIDI, and the
  # three controls with their ranges and defaults.
  for line in "plugin Mossgarden in 1 out 1 midi-in 0 midi-out 0" \
              "control bypass 0 1 0 $bypass_is_switch" "control res 0 1 0.5 false" "control wet 0 1 0 false" \
              "track in 1 out 1 master in 1, to the master true" \
              "parameter 0 $bypass" "parameter 1 $res" "parameter 2 $wet"; do
    expect "$log" "$line"
  done
  [ "$(grep -c '^control ' "$log")" -eq 3 ] || { echo "not three controls" >&2; failures=$((failures + 1)); }

  mkdir -p "$session/interchange/session/audiofiles"
  cp "$work/signal.wav" "$session/interchange/session/audiofiles/signal.wav"
  python3 "$here/session_files.py" place "$session/session.ardour" signal.wav "$frames" "$rate" signal
  ardour_step "export-$number" ardour7-export -b float -s "$rate" -o "$work/ardour-$number.wav" \
    "$session" session

  "$render" --quiet --plugin "$vst_library" --set bypass="$bypass" --set res="$res" --set wet="$wet" \
    "$work/signal.wav" "$work/vst-$number.wav"
  # A reverb equal to its input would make the comparison prove nothing.
  if [ "$bypass" = 1 ] && python3 "$wav_files" compare "$work/signal.wav" "$work/vst-$number.wav" >/dev/null; then
    echo "the VST library's render is the dry signal: no reverb to compare" >&2
    failures=$((failures + 1))
  fi
  echo "$format in Ardour at $rate Hz, bypass=$bypass res=$res wet=$wet:"
  python3 "$wav_files" compare "$work/vst-$number.wav" "$work/ardour-$number.wav" || failures=$((failures + 1))
done
exit "$failures"
