#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Instructions per sample of the AArch64 render variants, counted under
# qemu-aarch64, where a time means nothing but a count does:
#   bench/arm64-instructions.sh [ARM64_BUILD [FRAMES]]
# (defaults: build-arm64, 44100). qemu runs one guest instruction per
# translation block (-singlestep) and logs every block it executes
# (-d exec,nochain), so the log's lines count the instructions. Each variant
# of tests/arm64/RenderLoop.cpp runs for 0 frames and for FRAMES; the
# difference, less that of the loop's own work ("none": copying the input),
# divided by FRAMES, is the render's count per sample. Also prints the
# render loop's NEON arithmetic from the disassembly.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build-arm64}")"
frames="${2:-44100}"
program="$build/tests/arm64/mossgarden-render-loop"
[ -x "$program" ] || { echo "no $program: run scripts/test-arm64.sh first" >&2; exit 1; }

count() {  # count VARIANT FRAMES: instructions executed by the whole program
  qemu-aarch64 -L /usr/aarch64-linux-gnu -singlestep -d exec,nochain -D /dev/stdout "$program" "$1" "$2" |
    grep -c '^Trace'
}
loop_share=$(( $(count none "$frames") - $(count none 0) ))
declare -A per_sample
for variant in reference plain vector; do
  total=$(( $(count "$variant" "$frames") - $(count "$variant" 0) - loop_share ))
  per_sample[$variant]="$(awk -v t="$total" -v f="$frames" 'BEGIN { printf "%.1f", t / f }')"
  echo "$variant: $total instructions for $frames frames, ${per_sample[$variant]} per sample"
done
awk -v r="${per_sample[reference]}" -v p="${per_sample[plain]}" -v v="${per_sample[vector]}" 'BEGIN {
  printf "vector render: %.2fx fewer instructions per sample than the scalar flow (reference), %.2fx fewer than the plain render\n", r / v, p / v }'

# The kernel's arithmetic by instruction, in the function that holds it.
objdump=aarch64-linux-gnu-objdump
echo "Arithmetic and memory instructions in the functions of the NEON render (instruction (kind): count):"
"$objdump" -d --no-show-raw-insn -C "$program" |
  awk '/^[0-9a-f]+ <.*>:$/ { inside = ($0 ~ /NeonOps|renderNeon/) } inside' |
  grep -oE '\s(fadd|fsub|fmul|zip1|zip2|ld1|st1|ldr|str|ldp|stp)\s+[vqs][0-9]+(\.4s)?' |
  awk '{ kind = ($2 ~ /^[vq]/) ? "vector" : "scalar"; n[$1 " (" kind ")"]++ } END { for (k in n) print "  " k ": " n[k] }' | sort
