#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# The Windows edition: cross-builds GoogleTest and everything else for 64-bit
# Windows with mingw-w64, then runs the test suite under wine.
#   scripts/test-windows.sh [LINUX_BUILD [CTEST OPTIONS...]]
# LINUX_BUILD (default: build) is an optimised Linux build whose plug-in the
# Windows DLL is compared against; scripts/test.sh builds it first. Options
# after it go to ctest (-R NAME, -V, ...).
# The tests run in a wine prefix of the build's own (build-windows/wine),
# served by one persistent wineserver that is stopped at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
linux_build="$(realpath -m "${1:-$root/build}")"
shift || true
if [ ! -x "$linux_build/tests/windows/mossgarden-crosscheck" ]; then
  echo "no Linux build with tests in $linux_build: build one first (cmake -S . -B build && cmake --build build)" >&2
  exit 1
fi
build="$root/build-windows"
toolchain="$root/cmake/toolchain-mingw-w64-x86_64.cmake"

jobs="$(nproc)"
[ "$jobs" -gt 4 ] && jobs=4

gtest_dir="$("$root/scripts/target-googletest.sh" "$toolchain" "$build/googletest" "$jobs")"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMOSSGARDEN_TESTS=ON \
  -DGTest_DIR="$gtest_dir" -DMOSSGARDEN_LINUX_BUILD="$linux_build"
cmake --build "$build" --parallel "$jobs"

export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
stop_wineserver() { wineserver -k 2>/dev/null || true; }
trap stop_wineserver EXIT
wineserver -p
# Creating the prefix starts wine's own services; started from a test they
# would hold CTest's output pipe open and CTest would wait for them forever.
wine wineboot --init >"$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log" >&2; exit 1; }
# A test that fails is run once more before it counts: under a loaded machine
# one run saw a program's standard-error capture come back empty under wine,
# which thirty repeated runs here did not show again. A test that fails twice
# fails the stage.
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --repeat until-pass:2 "$@"
