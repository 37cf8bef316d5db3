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

echo "== Windows build (mingw-w64), tests under wine"
windows_start=$SECONDS
"$root/scripts/test-windows.sh" "$root/build"
echo "Windows stage: $((SECONDS - windows_start)) s"

echo "== sanitizer build (ASan, UBSan, LSan)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DMOSSGARDEN_SANITIZE=ON -DMOSSGARDEN_BENCHMARKS=OFF -DMOSSGARDEN_TESTS=ON -DMOSSGARDEN_TOOLS=ON

echo "== fuzzing (libFuzzer with ASan and UBSan, 60 s per target)"
if command -v clang++ >/dev/null 2>&1; then
  MOSSGARDEN_FUZZ_BUILD="$root/build-fuzz" "$root/fuzz/run.sh" 60
else
  echo "clang++ not found: fuzzing skipped (scripts/deps.sh test installs it)" >&2
fi
