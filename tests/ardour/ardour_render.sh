#!/usr/bin/env bash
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

# ardour_step NAME COMMAND...: one Ardour program, bounded in time, its
# output kept and shown only when it fails.
ardour_step() {
  local name="$1"; shift
  if ! timeout 60 "$@" >"$work/$name.log" 2>&1; then
    grep -v 'new MIDI buffer' "$work/$name.log" >&2 || true
    echo "FAILED: $name ($*)" >&2
    exit 1
  fi
}

failures=0
frames=24000
bypass=1 res=0.75 wet=0.375
# Not the plug-ins' start-up rate of 44100 Hz, so that a rate Ardour set
# and the plug-in missed shows.
for rate in 48000; do
  # The session's folder and name agree: Ardour names its audio folder after
  # the session's folder and refuses a second one there.
  session="$work/$rate/session"
  python3 "$here/session_files.py" signal "$work/signal.wav" "$rate" "$frames"
  # Short options: ardour7-new_session crashes on --master-channels.
  ardour_step "new_session-$rate" ardour7-new_session -m 1 -s "$rate" "$session" session
  ardour_step "add_plugin-$rate" ardour7-lua "$here/add_plugin.lua" "$session" session "$type" Mossgarden \
    "$bypass" "$res" "$wet"
  grep -E '^(plugin|track|parameter) ' "$work/add_plugin-$rate.log"
  for line in "track in 1 out 1 master in 1, to the master true" "parameter 0 $bypass" "parameter 1 $res" "parameter 2 $wet"; do
    grep -qxF "$line" "$work/add_plugin-$rate.log" || { echo "MISSING: $line" >&2; failures=$((failures + 1)); }
  done
  grep -qE '^plugin Mossgarden in 1 out 1 ' "$work/add_plugin-$rate.log" ||
    { echo "MISSING: the plug-in with 1 input and 1 output" >&2; failures=$((failures + 1)); }

  mkdir -p "$session/interchange/session/audiofiles"
  cp "$work/signal.wav" "$session/interchange/session/audiofiles/signal.wav"
  python3 "$here/session_files.py" place "$session/session.ardour" signal.wav "$frames" "$rate" signal
  ardour_step "export-$rate" ardour7-export -b float -s "$rate" -o "$work/ardour-$rate.wav" \
    "$session" session

  "$render" --quiet --plugin "$vst_library" --set bypass="$bypass" --set res="$res" --set wet="$wet" \
    "$work/signal.wav" "$work/vst-$rate.wav"
  # A render equal to its input would make the comparison prove nothing.
  if python3 "$here/session_files.py" compare "$work/signal.wav" "$work/vst-$rate.wav" >/dev/null; then
    echo "the VST library's render is the dry signal: no reverb to compare" >&2
    failures=$((failures + 1))
  fi
  echo "$format in Ardour at $rate Hz, bypass=$bypass res=$res wet=$wet:"
  python3 "$here/session_files.py" compare "$work/vst-$rate.wav" "$work/ardour-$rate.wav" || failures=$((failures + 1))
done
exit "$failures"
