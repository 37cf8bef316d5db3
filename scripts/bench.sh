#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Builds optimised and runs the benchmarks: the render against its per-sample
# baseline; what an instance of each edition costs a host; the LV2, VST3 and
# CLAP editions beside the VST 2.4 edition; the render's speed over the page
# offsets of the host's buffers. Those that compare editions are pinned to
# one core when taskset is there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" test
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$root" -B "$root/build" -DMOSSGARDEN_BENCHMARKS=ON >/dev/null
cmake --build "$root/build" --parallel "$jobs" --target mossgarden_bench mossgarden_instance_bench mossgarden_format_bench \
  mossgarden_placement_bench
pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c "$(( $(nproc) - 1 ))")
"$root/build/bench/mossgarden_bench" "$@"
"${pin[@]}" "$root/build/bench/mossgarden_instance_bench" --benchmark_repetitions=20 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
# These two take their own options, not the benchmark library's.
"${pin[@]}" "$root/build/bench/mossgarden_format_bench"
"${pin[@]}" "$root/build/bench/mossgarden_placement_bench"
