#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# GoogleTest for a cross build's target, from Debian's sources (package
# googletest), built once into FOLDER/install:
#   scripts/target-googletest.sh TOOLCHAIN_FILE FOLDER [JOBS]
# Prints the folder of its CMake package (what GTest_DIR takes). The Windows
# and AArch64 stages use it.
set -euo pipefail
toolchain="$1" folder="$2" jobs="${3:-4}"
package="$folder/install/lib/cmake/GTest"
if [ ! -f "$package/GTestConfig.cmake" ]; then
  mkdir -p "$folder"
  log="$folder/build.log"
  {
    cmake -S /usr/src/googletest -B "$folder/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$folder/install" &&
      cmake --build "$folder/build" --parallel "$jobs" &&
      cmake --install "$folder/build"
  } >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
echo "$package"
