#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Builds optimised and runs the benchmarks: the render against its per-sample
# baseline, then what an instance costs a host through the built library,
# then the LV2 edition's run, the VST3 edition's process and the CLAP
# edition's process beside processReplacing (CLAP's pinned to one core when
# taskset is there).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" test
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$root" -B "$root/build" -DMOSSGARDEN_BENCHMARKS=ON >/dev/null
cmake --build "$root/build" --parallel "$jobs" --target mossgarden_bench mossgarden_instance_bench mossgarden_format_bench \
  mossgarden_vst3_bench mossgarden_clap_bench
"$root/build/bench/mossgarden_bench" "$@"
"$root/build/bench/mossgarden_instance_bench" "$@"
"$root/build/bench/mossgarden_format_bench" "$@"
# VST3 process against processReplacing; it takes a round count, not the
# benchmark library's options.
"$root/build/bench/mossgarden_vst3_bench"
# CLAP process against processReplacing, the same way.
pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c "$(( $(nproc) - 1 ))")
"${pin[@]}" "$root/build/bench/mossgarden_clap_bench"
