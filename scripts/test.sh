#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Builds everything and runs every test, in named stages:
#   scripts/test.sh              every stage, in the order of the table below
#   scripts/test.sh STAGE...     the stages named, in the table's order
#   scripts/test.sh --list       the stages' names and what each runs
# Every stage runs even when an earlier one fails. Each CTest test counts
# as one test, and so does each step of a stage that is not a CTest run (a
# build, a program run directly). The run ends with one line per failure,
# "failed: STAGE/TEST", then "N passed, N failed"; the status is non-zero
# when any failed. Each stage's output is kept in build-logs/STAGE.log.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# The stages: name | what it runs | its command, a function below or a
# script of its own (scripts/test-NAME.sh). Adding a stage is one line here.
# A stage's steps are counted as described in run_stage.
stages=(
  "build|the optimised build and every test in it|stage_build"
  "deps|every program the tests run and library the build loads comes from a package deps.sh installs|stage_deps"
  "windows|the Windows build (mingw-w64) and its tests under wine|stage_cross scripts/test-windows.sh"
  "arm64|the AArch64 build (g++-aarch64-linux-gnu) and its tests under qemu-aarch64|stage_cross scripts/test-arm64.sh"
  "package|the release packages: two package.sh runs compared, lintian, the archives, the .deb installed and purged|scripts/test-package.sh build-package"
  "sanitize|every test again under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer|stage_sanitize"
  "tsan|the real-time tests, the short soak and the VST3 and CLAP two-thread tests under ThreadSanitizer (clang)|stage_thread_sanitizer"
  "fuzz|each fuzz target for 60 s (libFuzzer with ASan and UBSan)|stage_fuzz"
)

stage_field() {  # stage_field ENTRY N: field N (1 name, 2 text, 3 command) of a table entry
  cut -d'|' -f"$2" <<<"$1"
}

list_stages() {
  local entry
  for entry in "${stages[@]}"; do printf '%-10s %s\n' "$(stage_field "$entry" 1)" "$(stage_field "$entry" 2)"; done
}

usage() {
  echo "usage: scripts/test.sh [--list | STAGE...]; the stages:" >&2
  list_stages >&2
  exit 2
}

chosen=()
for argument in "$@"; do
  case "$argument" in
    --list) list_stages; exit 0 ;;
    -h | --help) usage ;;
    -*) echo "scripts/test.sh: unknown option $argument" >&2; usage ;;
  esac
  known=false
  for entry in "${stages[@]}"; do [ "$(stage_field "$entry" 1)" = "$argument" ] && known=true; done
  $known || { echo "scripts/test.sh: no stage named $argument" >&2; usage; }
  chosen+=("$argument")
done

"$root/scripts/deps.sh" test

# MOSSGARDEN_JOBS caps the parallel build and test jobs (default: the
# processor count, at most 8).
jobs="${MOSSGARDEN_JOBS:-$(nproc)}"
[ "$jobs" -gt 8 ] && jobs=8
logs="$root/build-logs"
mkdir -p "$logs"

passed=0
failed=0
failures=()

# step NAME COMMAND...: one step of a stage that is not a CTest run, counted
# as one test: passed when the command succeeds. A stage script of its own
# reports its steps the same way, as lines "passed NAME" or "failed NAME"
# appended to $MOSSGARDEN_TEST_RESULTS.
step() {
  local name="$1"; shift
  if "$@"; then
    echo "passed $name" >>"$MOSSGARDEN_TEST_RESULTS"
  else
    echo "== step $name failed" >&2
    echo "failed $name" >>"$MOSSGARDEN_TEST_RESULTS"
    return 1
  fi
}

# build_tree BUILD [CMAKE OPTIONS]: configures and builds.
build_tree() {
  local build="$1"; shift
  cmake -S "$root" -B "$build" "$@" && cmake --build "$build" --parallel "$jobs"
}

# suite BUILD [CMAKE OPTIONS]: builds a tree (one step) and runs its tests;
# a failed build runs none of them.
suite() {
  local build="$1"
  step build build_tree "$@" || return 0
  step tests-found has_tests "$build" || return 0
  ctest --test-dir "$build" --output-on-failure --parallel "$jobs" || true
}

# A tree whose configure found no test packages would pass with no test run.
has_tests() {
  ctest --test-dir "$1" -N | grep -qE '^Total Tests: [1-9]'
}

need_clang() {
  command -v clang++ >/dev/null 2>&1 && return 0
  echo "clang++ not found (scripts/deps.sh test installs it)" >&2
  return 1
}

stage_build() {
  suite "$root/build" -DMOSSGARDEN_TESTS=ON -DMOSSGARDEN_TOOLS=ON
}

stage_deps() {
  step packages "$root/scripts/deps.sh" check || true
}

# stage_cross SCRIPT: a cross build's stage. Its libraries are compared with
# the optimised Linux build's, so that tree is brought up to date first (its
# tests are the build stage's); the script builds the target's tree and runs
# its own ctest (under wine or qemu).
stage_cross() {
  step linux-build build_tree "$root/build" -DMOSSGARDEN_TESTS=ON -DMOSSGARDEN_TOOLS=ON || return 0
  "$root/$1" "$root/build"
}

stage_sanitize() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    suite "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DMOSSGARDEN_SANITIZE=ON -DMOSSGARDEN_BENCHMARKS=OFF \
    -DMOSSGARDEN_TESTS=ON -DMOSSGARDEN_TOOLS=ON
}

# Built with clang: g++ 12's runtime loses the other thread's stack in every
# report after the first, and suppressions match on those stacks. The
# suppressions name the VST 2.4 edition's exchange between threads, its
# control zones; any other report fails. Only what the stage runs is built.
build_thread_sanitizer() {
  need_clang &&
    CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMOSSGARDEN_THREAD_SANITIZE=ON -DMOSSGARDEN_BENCHMARKS=OFF -DMOSSGARDEN_TESTS=ON -DMOSSGARDEN_TOOLS=ON &&
    cmake --build "$root/build-tsan" --parallel "$jobs" --target realtime_tests mossgarden-soak \
      vst3_thread_tests clap_thread_tests
}

stage_thread_sanitizer() {
  step build build_thread_sanitizer || return 0
  export TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/thread-sanitizer.supp"
  step realtime_tests "$root/build-tsan/tests/realtime/realtime_tests" || true
  ctest --test-dir "$root/build-tsan" --output-on-failure -R '^soak_short$' || true
  # The VST3 and CLAP editions' threads share nothing but atomics: no
  # suppression at all.
  export TSAN_OPTIONS="halt_on_error=1"
  step vst3_thread_tests "$root/build-tsan/tests/vst3/vst3_thread_tests" || true
  step clap_thread_tests "$root/build-tsan/tests/clap/clap_thread_tests" || true
}

fuzz_targets() {
  need_clang && MOSSGARDEN_FUZZ_BUILD="$root/build-fuzz" "$root/fuzz/run.sh" 60
}

stage_fuzz() {
  step fuzz_targets fuzz_targets || true
}

# count_ctest STAGE LOG: adds every CTest run in the log to the summary: its
# passed tests, and each failed one by name.
count_ctest() {
  local stage="$1" log="$2" line total broken
  while IFS= read -r line; do
    total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")"
    broken="$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$line")"
    passed=$((passed + total - broken))
    failed=$((failed + broken))
  done < <(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" || true)
  # "The following tests FAILED:" is followed by lines "  12 - name (Failed)".
  while IFS= read -r line; do
    failures+=("$stage/$line")
  done < <(awk '/^The following tests FAILED:/ { listing = 1; next }
                listing && /^[ \t]+[0-9]+ - / { sub(/^[ \t]+[0-9]+ - /, ""); sub(/ \([^)]*\)[ \t]*$/, ""); print; next }
                { listing = 0 }' "$log")
}

# run_stage ENTRY: runs one stage with its output on the terminal and in its
# log, then counts it: each step it reported, each CTest test in its log,
# and, when it ended in failure without naming what failed, one failure
# named after the stage. A stage that reported nothing and succeeded counts
# as one passed test.
run_stage() {
  local name text command_line
  name="$(stage_field "$1" 1)"
  text="$(stage_field "$1" 2)"
  command_line="$(stage_field "$1" 3)"
  local log="$logs/$name.log" results="$logs/$name.results" start=$SECONDS
  local -a command
  read -r -a command <<<"$command_line"
  : >"$results"
  echo "== $name: $text"
  set +e
  (MOSSGARDEN_TEST_RESULTS="$results" "${command[@]}") 2>&1 | tee "$log"
  local status="${PIPESTATUS[0]}"
  set -e
  local before=$((passed + failed)) failed_before="$failed" verdict what
  while read -r verdict what; do
    if [ "$verdict" = passed ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      failures+=("$name/$what")
    fi
  done <"$results"
  count_ctest "$name" "$log"
  if [ "$status" -ne 0 ] && [ "$failed" -eq "$failed_before" ]; then
    failed=$((failed + 1))
    failures+=("$name/$name (exit status $status)")
  elif [ $((passed + failed)) -eq "$before" ]; then
    passed=$((passed + 1))
  fi
  echo "== $name: $((SECONDS - start)) s"
}

for entry in "${stages[@]}"; do
  name="$(stage_field "$entry" 1)"
  if [ ${#chosen[@]} -gt 0 ] && [[ " ${chosen[*]} " != *" $name "* ]]; then continue; fi
  export MOSSGARDEN_TEST_RESULTS="$logs/$name.results"
  run_stage "$entry"
done

for failure in "${failures[@]}"; do echo "failed: $failure"; done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
