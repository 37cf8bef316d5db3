#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# The AArch64 renderer with the AArch64 VST library, under the emulator,
# writes the same samples as the x86-64 renderer with the x86-64 library, at
# each rate and with the reverb on and off:
#   renderer_matches_x86_64.sh X86_RENDER X86_VST ARM64_VST EMULATOR... ARM64_RENDER
set -euo pipefail
x86_render="$1" x86_vst="$2" arm64_vst="$3"
shift 3
arm64_render=("$@")
wav_files="$(cd "$(dirname "$0")" && pwd)/../hosts/wav_files.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
for rate in 8000 44100 96000; do
  python3 "$wav_files" signal "$work/in.wav" "$rate" "$rate"
  for setting in "1 0.9 0.5" "0 0.5 0.5"; do
    read -r bypass res wet <<<"$setting"
    options=(--quiet --set bypass="$bypass" --set res="$res" --set wet="$wet" --tail 1)
    "$x86_render" --plugin "$x86_vst" "${options[@]}" "$work/in.wav" "$work/x86.wav"
    "${arm64_render[@]}" --plugin "$arm64_vst" "${options[@]}" "$work/in.wav" "$work/arm64.wav"
    echo "$rate Hz, bypass=$bypass res=$res wet=$wet:"
    python3 "$wav_files" compare "$work/x86.wav" "$work/arm64.wav" || status=1
  done
done
exit $status
