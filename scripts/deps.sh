#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Makes sure the Debian packages a task needs are installed.
#   scripts/deps.sh build   what building the plug-in and its renderer needs
#   scripts/deps.sh package that, plus what scripts/package.sh runs
#   scripts/deps.sh test    that, plus what the test suite runs
# As root it installs what is missing; otherwise it prints the exact commands
# to run as root and fails.
set -euo pipefail

build_packages=(g++ cmake make pkg-config libsndfile1-dev)
build_packages+=(lv2-dev)  # the LV2 edition's headers
test_packages=(googletest libgtest-dev libgmock-dev libbenchmark-dev python3 python3-numpy
               python3-matplotlib ardour clang libclang-rt-dev binutils)
# The Windows edition's stage (scripts/test-windows.sh): the cross compiler,
# wine to run its tests (GoogleTest's sources, built for the target, are above).
test_packages+=(g++-mingw-w64-x86-64-posix wine64 wine)
# The AArch64 edition's stage (scripts/test-arm64.sh): the cross compiler and
# its C library, qemu's user-mode emulator to run its tests; the arm64
# libraries it needs are unpacked into a folder of its own, not installed.
test_packages+=(g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user)
# The LV2 edition's test host (lilv), lv2apply and lv2_validate's sord_validate.
test_packages+=(liblilv-dev lilv-utils sordi)
# Qtractor's plug-in scanner reads the CLAP edition.
test_packages+=(qtractor)
# scripts/package.sh: Debian's packaging tools, the man page's generator, the
# zip archiver and the Windows cross compiler.
package_packages=(dpkg-dev help2man zip python3 g++-mingw-w64-x86-64-posix g++-aarch64-linux-gnu libc6-dev-arm64-cross)
# The release checks: lintian on the .deb, reuse on the licence headers.
test_packages+=("${package_packages[@]}" lintian reuse)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 build|package|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing missing packages: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  # A fresh machine may have no package lists yet, and not every machine has
  # sudo: both steps, to run as root.
  echo "Missing Debian packages. Install them as root (su -, or sudo where it is set up):" >&2
  echo "  apt-get update" >&2
  echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
