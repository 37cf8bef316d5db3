#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# What a new user meets first, each check one CTest test:
#   setup_checks.sh configure SOURCE          the build with only the build packages
#   setup_checks.sh install SOURCE BUILD      cmake --install into a scratch prefix
#   setup_checks.sh install-script SOURCE BUILD   scripts/install.sh and VST_PATH
#   setup_checks.sh deps-hint SOURCE          scripts/deps.sh without root
set -euo pipefail
check="$1"
source_dir="$2"
scratch="$(mktemp -d /tmp/mossgarden-setup-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_line() {  # expect_line FILE LINE: FILE holds exactly this line
  grep -qxF -- "$2" "$1" || { cat "$1" >&2; fail "no line '$2'"; }
}

# Stand-ins for commands a check must not run for real; each is put first on
# the PATH. stand_in NAME SCRIPT
stand_in() {
  mkdir -p "$scratch/bin"
  printf '#!/bin/sh\n%s\n' "$2" >"$scratch/bin/$1"
  chmod +x "$scratch/bin/$1"
}

case "$check" in
configure)
  # Without GoogleTest and Google Benchmark the plain configure succeeds,
  # says in one line each what it leaves out, and still makes the plug-in
  # and the renderer, for the default prefix /usr/local.
  cmake -S "$source_dir" -B "$scratch/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; fail "configure without the test packages failed"; }
  expect_line "$scratch/configure.log" "-- GTest not found: the tests are not built (scripts/deps.sh test installs it)"
  expect_line "$scratch/configure.log" "-- benchmark not found: the benchmarks are not built (scripts/deps.sh test installs it)"
  cmake --build "$scratch/build" --target help >"$scratch/targets.log"
  # mossgarden_plugin: the VST 2.4 library's earlier name, kept for scripts outside the tree.
  for target in mossgarden_vst2 mossgarden_plugin mossgarden-render; do
    grep -q "^\.\.\. $target\$" "$scratch/targets.log" || fail "no target $target"
  done
  if grep -q "^\.\.\. renderer_tests\$" "$scratch/targets.log"; then fail "tests configured without GoogleTest"; fi
  grep -qx "CMAKE_INSTALL_PREFIX:PATH=/usr/local" "$scratch/build/CMakeCache.txt" || fail "the default prefix is not /usr/local"
  # Asked for explicitly, the tests need their package.
  if cmake -S "$source_dir" -B "$scratch/insist" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DMOSSGARDEN_TESTS=ON \
    >"$scratch/insist.log" 2>&1; then
    fail "MOSSGARDEN_TESTS=ON configured without GoogleTest"
  fi
  ;;
install)
  # The plug-in lands in PREFIX/lib/vst, where Ardour looks, the VST3 bundle
  # in PREFIX/lib/vst3, the CLAP module in PREFIX/lib/clap, the renderer in
  # PREFIX/bin, and the installed renderer finds the installed plug-in.
  build="$3"
  cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log"
  [ -f "$scratch/prefix/lib/vst/Mossgarden.so" ] || fail "no PREFIX/lib/vst/Mossgarden.so"
  [ -f "$scratch/prefix/lib/clap/Mossgarden.clap" ] || fail "no PREFIX/lib/clap/Mossgarden.clap"
  [ -x "$scratch/prefix/bin/mossgarden-render" ] || fail "no PREFIX/bin/mossgarden-render"
  [ -f "$scratch/prefix/lib/vst3/Mossgarden.vst3/Contents/x86_64-linux/Mossgarden.so" ] ||
    fail "no PREFIX/lib/vst3/Mossgarden.vst3/Contents/x86_64-linux/Mossgarden.so"
  if grep -q "^MOSSGARDEN_LV2:BOOL=ON" "$build/CMakeCache.txt"; then
    for file in manifest.ttl Mossgarden.ttl Mossgarden.so; do
      [ -f "$scratch/prefix/lib/lv2/Mossgarden.lv2/$file" ] || fail "no PREFIX/lib/lv2/Mossgarden.lv2/$file"
    done
  fi
  mkdir "$scratch/home"
  HOME="$scratch/home" VST_PATH="" "$scratch/prefix/bin/mossgarden-render" --list >"$scratch/list.log"
  expect_line "$scratch/list.log" "plug-in         $scratch/prefix/lib/vst/Mossgarden.so"
  ;;
install-script)
  # scripts/install.sh, with the build it asks for already done: the plug-in
  # goes into the first folder of VST_PATH (else ~/.vst), Ardour's folder
  # setting is named, the LV2 bundle goes into ~/.lv2, the VST3 bundle into
  # ~/.vst3, the CLAP module into ~/.clap, and the demo is rendered through
  # the installed copy.
  build="$3"
  mkdir -p "$scratch/build/lib" "$scratch/build/tools" "$scratch/home"
  cp "$build/lib/Mossgarden.so" "$build/lib/Mossgarden.clap" "$scratch/build/lib/"
  cp -r "$build/lib/Mossgarden.vst3" "$build/lib/Mossgarden.lv2" "$scratch/build/lib/"
  cp "$build/tools/mossgarden-render" "$scratch/build/tools/"
  stand_in cmake 'exit 0'
  run_install() {
    PATH="$scratch/bin:$PATH" HOME="$scratch/home" MOSSGARDEN_BUILD_DIR="$scratch/build" \
      MOSSGARDEN_DEMO_OUTPUT="$scratch/demo.wav" "$@" "$source_dir/scripts/install.sh" >"$scratch/install.log" 2>&1 ||
      { cat "$scratch/install.log" >&2; fail "install.sh failed"; }
  }
  run_install env VST_PATH="$scratch/first:$scratch/second"
  [ -f "$scratch/first/Mossgarden.so" ] || fail "not installed into the first folder of VST_PATH"
  [ ! -e "$scratch/first:$scratch/second" ] && [ ! -e "$scratch/second" ] || fail "VST_PATH taken as one folder"
  expect_line "$scratch/install.log" "Installed $scratch/first/Mossgarden.so"
  expect_line "$scratch/install.log" "Ardour does not search $scratch/first: add it under Preferences > Plugins > VST (Linux VST path), or start Ardour with LXVST_PATH=$scratch/first"
  expect_line "$scratch/install.log" "Installed $scratch/home/.clap/Mossgarden.clap"
  [ -f "$scratch/home/.clap/Mossgarden.clap" ] || fail "the CLAP module is not in ~/.clap"
  expect_line "$scratch/install.log" "Rendered the demo through the installed plug-in: $scratch/demo.wav"
  [ -s "$scratch/demo.wav" ] || fail "no demo rendered"
  # The VST3 bundle goes whole into ~/.vst3, replacing an older one.
  expect_line "$scratch/install.log" "Installed $scratch/home/.vst3/Mossgarden.vst3"
  [ -f "$scratch/home/.vst3/Mossgarden.vst3/Contents/x86_64-linux/Mossgarden.so" ] || fail "no bundle in ~/.vst3"
  touch "$scratch/home/.vst3/Mossgarden.vst3/Contents/stale"
  run_install env -u VST_PATH
  expect_line "$scratch/install.log" "Installed $scratch/home/.vst/Mossgarden.so"
  [ ! -e "$scratch/home/.vst3/Mossgarden.vst3/Contents/stale" ] || fail "an older bundle's file stayed"
  expect_line "$scratch/install.log" "Installed $scratch/home/.lv2/Mossgarden.lv2"
  [ -f "$scratch/home/.lv2/Mossgarden.lv2/manifest.ttl" ] || fail "the LV2 bundle is not in ~/.lv2"
  ;;
deps-hint)
  # Without root and with packages missing, deps.sh prints both steps, to
  # run as root, and fails.
  stand_in id 'echo 1000'
  stand_in dpkg-query 'exit 1'
  if PATH="$scratch/bin:$PATH" "$source_dir/scripts/deps.sh" build >"$scratch/hint.log" 2>&1; then
    fail "deps.sh succeeded with packages missing"
  fi
  expect_line "$scratch/hint.log" "  apt-get update"
  expect_line "$scratch/hint.log" "  apt-get install -y --no-install-recommends g++ cmake make pkg-config libsndfile1-dev lv2-dev"
  if grep -q "^ *sudo " "$scratch/hint.log"; then fail "the hint assumes sudo"; fi
  ;;
*)
  fail "unknown check $check"
  ;;
esac
