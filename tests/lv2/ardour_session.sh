#!/usr/bin/env bash
# Ardour's headless Lua session (ardour7-lua, the Dummy backend) loads the
# LV2 bundle (or the VST3 bundle, FORMAT VST3, found through Ardour's own
# scanner) from a folder of its own onto a mono track after a test signal,
# reports what it found, and exports the track through the master bus; the
# report is checked line by line, and the export's first channel must be the
# VST library's render of the same signal, bit for bit, at each rate.
#   ardour_session.sh BUNDLE_DIR URI MOSSGARDEN_RENDER VST_LIBRARY [FORMAT]
# URI is the LV2 URI, or the VST3 class id.
set -euo pipefail
bundle="$1" uri="$2" render="$3" vst="$4" format="${5:-LV2}"
here="$(cd "$(dirname "$0")" && pwd)"
lua="$(command -v ardour7-lua || true)"
if [ -z "$lua" ]; then
  echo "ardour7-lua not found: install Debian's ardour package" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
config="$work/home/config/ardour7"
mkdir -p "$work/lv2" "$work/vst3" "$config/scripts" "$config/export"
if [ "$format" = VST3 ]; then
  # Ardour takes a VST3 cache entry only for a module not newer than it: the
  # copy is dated in the past, then scanned into the session's cache.
  cp -r "$bundle" "$work/vst3/"
  find "$work/vst3" -exec touch -d '2000-01-01' {} +
  scanner=""
  for candidate in /usr/lib/ardour*/ardour-vst3-scanner /usr/lib/x86_64-linux-gnu/ardour*/ardour-vst3-scanner; do
    [ -x "$candidate" ] && scanner="$candidate"
  done
  [ -n "$scanner" ] || { echo "ardour-vst3-scanner not found" >&2; exit 1; }
  HOME="$work/home" XDG_CACHE_HOME="$work/home/cache" LD_LIBRARY_PATH="$(dirname "$scanner")" \
    timeout 120 "$scanner" --force "$work/vst3/$(basename "$bundle")" >/dev/null
else
  ln -s "$bundle" "$work/lv2/$(basename "$bundle")"
fi
cp "$here/ardour_test_signal.lua" "$config/scripts/"
# Ardour's own 32-bit float WAV format, without dither or normalisation.
cat >"$config/export/float.preset" <<'PRESET'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6b1f2a1e-6c55-4d2a-9b0e-2f5c4a1d7e01" name="Float WAV for tests">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="timespan" enabled="1"/>
  </ExportFilename>
</ExportPreset>
PRESET

failures=0
first=1
for rate in 44100 48000 96000; do
  for setting in "1 0.8 0.35" "0 0.5 0.6"; do
    read -r bypass res wet <<<"$setting"
    rm -rf "$work/session" "$work/ardour.wav"
    report="$(HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" \
      LV2_PATH="$work/lv2" VST3_PATH="$work/vst3" timeout 120 "$lua" "$here/ardour_session.lua" "$uri" "$work" \
      "$rate" "$bypass" "$res" "$wet" "$format" 2>&1)" || { echo "$report" >&2; exit 1; }
    if [ "$first" -eq 1 ]; then
      echo "$report" | grep -E '^(name|audio_in|audio_out|midi_in|midi_out|control|exported) '
      for line in "name Mossgarden" "audio_in 1" "audio_out 1" "midi_in 0" "midi_out 0" \
                  "control bypass 0 1 0 true" "control res 0 1 0.5 false" "control wet 0 1 0 false"; do
        grep -qxF "$line" <<<"$report" || { echo "MISSING: $line" >&2; failures=$((failures + 1)); }
      done
      [ "$(grep -c '^control ' <<<"$report")" -eq 3 ] || { echo "not three controls" >&2; failures=$((failures + 1)); }
      first=0
    fi
    python3 "$here/wav_data.py" noise "$work/dry.wav" "$rate" 1
    "$render" --plugin "$vst" --quiet --set bypass="$bypass" --set res="$res" --set wet="$wet" \
      "$work/dry.wav" "$work/vst.wav"
    echo -n "Ardour at $rate Hz, bypass=$bypass res=$res wet=$wet: "
    python3 "$here/wav_data.py" compare "$work/vst.wav" "$work/ardour.wav" 0 || failures=$((failures + 1))
  done
done
exit $failures
