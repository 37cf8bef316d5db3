#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: the optimised build first, then the
# Windows build's tests under wine and the AArch64 build's under qemu, then
# the whole suite again under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, then the real-time tests, the short soak and the VST3 and
# CLAP two-thread tests under ThreadSanitizer, then the fuzz targets for a
# minute each (fuzz/run.sh). Between them, the release packages are built
# twice and checked (scripts/test-package.sh).
# Every stage runs even when an earlier one fails; the last line sums them
# all as "N passed, N failed", and the status is non-zero when any failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/deps.sh" test

jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8

passed=0
failed=0

# run_ctest <build folder> [ctest options]: runs a build's tests and adds
# each test to the summary. A run whose result line is missing (ctest itself
# failed, or found no tests) counts as one failure.
run_ctest() {
  local build="$1"; shift
  local log="$build/ctest-summary.log"
  ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "$@" 2>&1 | tee "$log" || true
  count_results "$log" "$build"
}

# count_results <log> <what ran>: adds the last ctest result line in the log
# to the summary.
count_results() {
  local log="$1" source="$2"
  local result
  result="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)"
  if [ -z "$result" ]; then
    echo "FAILED: no test results from $source" >&2
    failed=$((failed + 1))
    return
  fi
  local broken total
  broken="$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$result")"
  total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$result")"
  passed=$((passed + total - broken))
  failed=$((failed + broken))
}

# run_stage <name> <command>...: a stage that is not a ctest run counts as
# one test, passed when the command succeeds.
run_stage() {
  local name="$1"; shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $name" >&2
    failed=$((failed + 1))
  fi
}

# build_tree <build folder> [cmake options]: configures and builds.
build_tree() {
  local build="$1"; shift
  cmake -S "$root" -B "$build" "$@" && cmake --build "$build" --parallel "$jobs"
}

# run_suite <build folder> [cmake options]: builds a tree and runs its tests;
# a failed build counts as one failure and its tests are not run.
run_suite() {
  local build="$1"
  local before="$failed"
  run_stage "build of $build" build_tree "$@"
  [ "$failed" -eq "$before" ] && run_ctest "$build"
  return 0
}

fuzz() {
  if command -v clang++ >/dev/null 2>&1; then
    MOSSGARDEN_FUZZ_BUILD="$root/build-fuzz" "$root/fuzz/run.sh" 60
  else
    echo "clang++ not found (scripts/deps.sh test installs it)" >&2
    return 1
  fi
}

echo "== optimised build"
run_suite "$root/build" -DMOSSGARDEN_TESTS=ON -DMOSSGARDEN_TOOLS=ON

# run_cross_stage <name> <build folder> <script>: a cross build's stage. The
# script builds the target's tree against the optimised build and runs its
# own ctest (under wine or qemu); a failed build leaves no result line and
# counts as one failure.
run_cross_stage() {
  local name="$1" build="$2" script="$3"
  local start=$SECONDS
  mkdir -p "$build"
  "$script" "$root/build" 2>&1 | tee "$build/stage.log" || true
  count_results "$build/stage.log" "the $name stage"
  echo "$name stage: $((SECONDS - start)) s"
}

echo "== Windows build (mingw-w64), tests under wine"
run_cross_stage Windows "$root/build-windows" "$root/scripts/test-windows.sh"

echo "== AArch64 build (g++-aarch64-linux-gnu), tests under qemu-aarch64"
run_cross_stage AArch64 "$root/build-arm64" "$root/scripts/test-arm64.sh"

echo "== release packages: two package.sh runs compared, lintian, the archives, the .deb installed and purged"
run_stage "packages" "$root/scripts/test-package.sh" "$root/build-package"

echo "== sanitizer build (ASan, UBSan, LSan)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DMOSSGARDEN_SANITIZE=ON -DMOSSGARDEN_BENCHMARKS=OFF -DMOSSGARDEN_TESTS=ON -DMOSSGARDEN_TOOLS=ON

# The ThreadSanitizer build is made with clang: g++ 12's runtime loses the
# other thread's stack in every report after the first, and suppressions
# match on those stacks. Only what the stage runs is built.
build_thread_sanitizer() {
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ not found (scripts/deps.sh test installs it)" >&2
    return 1
  fi
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMOSSGARDEN_THREAD_SANITIZE=ON -DMOSSGARDEN_BENCHMARKS=OFF -DMOSSGARDEN_TESTS=ON -DMOSSGARDEN_TOOLS=ON &&
    cmake --build "$root/build-tsan" --parallel "$jobs" --target realtime_tests mossgarden-soak \
      vst3_thread_tests clap_thread_tests
}

echo "== ThreadSanitizer build (clang): the real-time tests, the short soak and two host threads"
# The suppression file names the VST 2.4 edition's exchange between threads,
# its control zones; any other report fails. The VST3 and CLAP editions run
# with no suppression at all: their threads share nothing but atomics.
before="$failed"
run_stage "build of $root/build-tsan" build_thread_sanitizer
if [ "$failed" -eq "$before" ]; then
  export TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/thread-sanitizer.supp"
  run_stage "real-time tests under ThreadSanitizer" "$root/build-tsan/tests/realtime/realtime_tests"
  run_ctest "$root/build-tsan" -R '^soak_short$'
  export TSAN_OPTIONS="halt_on_error=1"
  run_stage "VST3 host threads under ThreadSanitizer" "$root/build-tsan/tests/vst3/vst3_thread_tests"
  run_stage "CLAP host threads under ThreadSanitizer" "$root/build-tsan/tests/clap/clap_thread_tests"
  unset TSAN_OPTIONS
fi

echo "== fuzzing (libFuzzer with ASan and UBSan, 60 s per target)"
run_stage "fuzzing" fuzz

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
