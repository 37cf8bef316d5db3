#!/usr/bin/env bash
# Builds everything and runs every test: the optimised build first, then the
# whole suite again under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, then the fuzz targets for a minute each (fuzz/run.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/deps.sh" test

jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8

run_suite() {
  local build="$1"; shift
  cmake -S "$root" -B "$build" "$@"
  cmake --build "$build" --parallel "$jobs"
  ctest --test-dir "$build" --output-on-failure --parallel "$jobs"
}

echo "== optimised build"
run_suite "$root/build" -DMOSSGARDEN_TESTS=ON -DMOSSGARDEN_TOOLS=ON

echo "== sanitizer build (ASan, UBSan, LSan)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DMOSSGARDEN_SANITIZE=ON -DMOSSGARDEN_BENCHMARKS=OFF -DMOSSGARDEN_TESTS=ON -DMOSSGARDEN_TOOLS=ON

echo "== ThreadSanitizer build (clang): the real-time tests and the short soak"
# clang's runtime, because g++ 12's loses the other thread's stack in every
# report after the first, and suppressions match on those stacks. The
# suppression file names the one intended exchange between threads; any
# other report fails the stage.
if command -v clang++ >/dev/null 2>&1; then
  tsan="$root/build-tsan"
  CC=clang CXX=clang++ cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOSSGARDEN_THREAD_SANITIZE=ON \
    -DMOSSGARDEN_BENCHMARKS=OFF -DMOSSGARDEN_TESTS=ON -DMOSSGARDEN_TOOLS=ON
  cmake --build "$tsan" --parallel "$jobs" --target realtime_tests mossgarden-soak
  export TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/thread-sanitizer.supp"
  "$tsan/tests/realtime/realtime_tests"
  ctest --test-dir "$tsan" --output-on-failure -R '^soak_short$'
  unset TSAN_OPTIONS
else
  echo "clang++ not found: ThreadSanitizer stage skipped (scripts/deps.sh test installs it)" >&2
fi

echo "== fuzzing (libFuzzer with ASan and UBSan, 60 s per target)"
if command -v clang++ >/dev/null 2>&1; then
  MOSSGARDEN_FUZZ_BUILD="$root/build-fuzz" "$root/fuzz/run.sh" 60
else
  echo "clang++ not found: fuzzing skipped (scripts/deps.sh test installs it)" >&2
fi
