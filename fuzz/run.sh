#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer, LeakSanitizer) and runs each of them:
#   1. every input kept in fuzz/regressions/<target>/ is replayed once;
#   2. the target is fuzzed for the given time, starting from the committed
#      seeds in fuzz/corpus/<target>/ and the regression inputs.
#
#   fuzz/run.sh [seconds]     default 60 seconds per target; the targets run
#                             side by side, at most one per core
#
# The build and the inputs the fuzzer adds go to $MOSSGARDEN_FUZZ_BUILD
# (default build-fuzz/ in the repository); the committed folders are only
# read. A fault stops the run with a non-zero status; the input that caused
# it is written to <build>/artifacts/<target>/ and belongs, once the fault is
# fixed, in fuzz/regressions/<target>/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
seconds="${1:-60}"
build="${MOSSGARDEN_FUZZ_BUILD:-$root/build-fuzz}"
targets=(reverb probe)
targets+=(lv2_reverb lv2_probe)  # the LV2 entry (FuzzLv2.cpp)
targets+=(vst3_reverb vst3_probe)  # the VST3 entry (FuzzVst3.cpp)
targets+=(clap)  # the CLAP entry (FuzzClap.cpp)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz/run.sh: clang++ is needed (scripts/deps.sh test installs it)" >&2
  exit 1
fi

jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$build" --parallel "$jobs"

# The plug-in's diagnostics go to standard error for every control change;
# close_fd_mask=2 silences them while the fuzzer's and the sanitizers' own
# reports still come through.
common=(-close_fd_mask=2 -timeout=25 -rss_limit_mb=4096 -max_len=8192)
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The large-block pool must keep the sanitizer's protection: each misuse is
# reported with its text, and a returned block waits out its reuse window.
allocator_cases=("0:use-after-poison" "1:a block released twice" "2:the other form of delete"
                 "3:heap-buffer-overflow" "4:reuse window kept")
for entry in "${allocator_cases[@]}"; do
  case_id="${entry%%:*}" expected="${entry#*:}"
  printf '%s' "$case_id" >"$build/allocator-case-$case_id"
  status=0
  "$build/fuzz_allocator_check" "$build/allocator-case-$case_id" >"$build/allocator-case-$case_id.log" 2>&1 || status=$?
  if ! grep -q -- "$expected" "$build/allocator-case-$case_id.log" || { [ "$case_id" = 4 ] && [ $status -ne 0 ]; } ||
     { [ "$case_id" != 4 ] && [ $status -eq 0 ]; }; then
    cat "$build/allocator-case-$case_id.log" >&2
    echo "fuzz allocator check $case_id: expected \"$expected\"" >&2
    exit 1
  fi
done
echo "== fuzz allocator: misuse reported, reuse window kept (${#allocator_cases[@]} cases)"

for target in "${targets[@]}"; do
  shopt -s nullglob
  kept=("$here/regressions/$target"/*)
  shopt -u nullglob
  if [ ${#kept[@]} -gt 0 ]; then
    echo "== fuzz_$target: replaying ${#kept[@]} regression inputs"
    "$build/fuzz_$target" "${common[@]}" "${kept[@]}" >"$build/replay-$target.log" 2>&1 || {
      cat "$build/replay-$target.log" >&2
      echo "fuzz_$target: a regression input fails" >&2
      exit 1
    }
  fi
done

# fuzz_one <target>: fuzzes one target for the given time, in the background.
fuzz_one() {
  local target="$1"
  local work="$build/corpus/$target"
  local artifacts="$build/artifacts/$target"
  mkdir -p "$work" "$artifacts"
  echo "== fuzz_$target: fuzzing for $seconds s"
  # libFuzzer refuses a corpus folder that does not exist.
  local seeds=() folder
  for folder in "$here/corpus/$target" "$here/regressions/$target"; do [ -d "$folder" ] && seeds+=("$folder"); done
  "$build/fuzz_$target" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "${seeds[@]}" \
    >"$build/fuzz-$target.log" 2>&1 &
}

# report <target> <pid>: waits for a target's run and prints its figures.
report() {
  local target="$1" pid="$2"
  local log="$build/fuzz-$target.log"
  if ! wait "$pid"; then
    status=1
    echo "fuzz_$target: FAULT FOUND; the report:" >&2
    grep -v -e '^#[0-9]' -e '^\s*NEW_FUNC' "$log" | tail -60 >&2
    echo "fuzz_$target: the input is in $build/artifacts/$target/" >&2
  fi
  local runs rate last coverage corpus
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  last="$(grep -E '^#[0-9]+' "$log" | tail -1 || true)"
  coverage="$(sed -n 's/.* cov: \([0-9]*\) .*/\1/p' <<<"$last")"
  corpus="$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")"
  echo "fuzz_$target: ${runs:-?} inputs executed (${rate:-?}/s) in $seconds s, coverage ${coverage:-?} edges," \
    "corpus ${corpus:-?} inputs, regressions replayed: $(ls "$here/regressions/$target" 2>/dev/null | wc -l)"
}

# The targets run in waves of at most one per core, so that each has a core
# of its own for its time and a target's rate does not depend on how many
# targets there are.
cores="$(nproc)"
status=0
for ((first = 0; first < ${#targets[@]}; first += cores)); do
  wave=("${targets[@]:first:cores}")
  pids=()
  for target in "${wave[@]}"; do
    fuzz_one "$target"
    pids+=($!)
  done
  for i in "${!wave[@]}"; do report "${wave[$i]}" "${pids[$i]}"; done
done
exit $status
