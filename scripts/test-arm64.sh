#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# The AArch64 edition: unpacks Debian's arm64 libraries the build and its
# tests use (scripts/arm64-sysroot.sh), cross-builds GoogleTest and
# everything else with g++-aarch64-linux-gnu, then runs the test suite under
# qemu-aarch64 (user mode, through CMake's emulator setting: no binfmt).
#   scripts/test-arm64.sh [LINUX_BUILD [CTEST OPTIONS...]]
# LINUX_BUILD (default: build) is an optimised x86-64 build whose libraries
# the AArch64 ones are compared with; scripts/test.sh builds it first.
# Options after it go to ctest (-R NAME, -V, ...).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
linux_build="$(realpath -m "${1:-$root/build}")"
shift || true
if [ ! -x "$linux_build/tests/windows/mossgarden-crosscheck" ] || [ ! -x "$linux_build/tools/mossgarden-render" ]; then
  echo "no x86-64 build with tests and tools in $linux_build: build one first" \
       "(cmake -S . -B build -DMOSSGARDEN_TESTS=ON && cmake --build build)" >&2
  exit 1
fi
build="$root/build-arm64"
toolchain="$root/cmake/toolchain-aarch64-linux-gnu.cmake"

jobs="$(nproc)"
[ "$jobs" -gt 6 ] && jobs=6

MOSSGARDEN_ARM64_SYSROOT="$("$root/scripts/arm64-sysroot.sh" "$root/build-arm64-sysroot")"
export MOSSGARDEN_ARM64_SYSROOT

gtest_dir="$("$root/scripts/target-googletest.sh" "$toolchain" "$build/googletest" "$jobs")"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMOSSGARDEN_TESTS=ON \
  -DMOSSGARDEN_ARM64_SYSROOT="$MOSSGARDEN_ARM64_SYSROOT" \
  -DGTest_DIR="$gtest_dir" -DMOSSGARDEN_LINUX_BUILD="$linux_build"
cmake --build "$build" --parallel "$jobs"

ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "$@"
