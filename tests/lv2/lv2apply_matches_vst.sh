#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# lilv's lv2apply renders a file through the LV2 bundle; mossgarden-render
# renders it through the VST library; the samples must be the same bits, at
# each rate and with each setting of the controls.
#   lv2apply_matches_vst.sh BUNDLE_DIR URI MOSSGARDEN_RENDER VST_LIBRARY [LV2APPLY...]
# LV2APPLY is the command that runs lv2apply (default: lv2apply), such as
# an emulator followed by another processor's build of it.
set -euo pipefail
bundle="$1" uri="$2" render="$3" vst="$4"
shift 4
lv2apply=("${@:-lv2apply}")
wav_files="$(cd "$(dirname "$0")" && pwd)/../hosts/wav_files.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# lilv searches LV2_PATH for bundles: a folder holding only this one.
mkdir "$work/lv2"
ln -s "$bundle" "$work/lv2/$(basename "$bundle")"
python3 "$wav_files" noise "$work/dummy.wav" 8000 0.01  # fails early if python3 cannot

status=0
for rate in 8000 22050 44100 48000 96000 192000; do
  python3 "$wav_files" noise "$work/in.wav" "$rate" 0.75
  # bypass res wet, as control values (the VST host values are the same).
  for setting in "1 0.8 0.35" "1 0.5 0" "0 0.9 1" "1 1 1"; do
    read -r bypass res wet <<<"$setting"
    "$render" --plugin "$vst" --quiet --set bypass="$bypass" --set res="$res" --set wet="$wet" \
      "$work/in.wav" "$work/vst.wav"
    LV2_PATH="$work/lv2" "${lv2apply[@]}" -i "$work/in.wav" -o "$work/lv2.wav" \
      -c bypass "$bypass" -c res "$res" -c wet "$wet" "$uri"
    echo "$rate Hz, bypass=$bypass res=$res wet=$wet:"
    python3 "$wav_files" compare "$work/vst.wav" "$work/lv2.wav" || status=1
  done
done
exit $status
