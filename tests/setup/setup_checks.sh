#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# What a new user meets first, each check one CTest test:
#   setup_checks.sh configure SOURCE          the build with only the build packages
#   setup_checks.sh install SOURCE BUILD      cmake --install into a scratch prefix
#   setup_checks.sh install-script SOURCE BUILD   scripts/install.sh and VST_PATH
#   setup_checks.sh deps-hint SOURCE          scripts/deps.sh without root
#   setup_checks.sh test-stages SOURCE        scripts/test.sh's stages and its summary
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
  # goes into the first folder of VST_PATH (else ~/.vst), the LV2 bundle into
  # ~/.lv2, the VST3 bundle into ~/.vst3, the CLAP module into ~/.clap, the
  # renderer into ~/.local/bin, Ardour's set-up is named, and the demo is
  # rendered through the installed copy. Run through sudo, or with a first
  # VST_PATH folder it cannot use, it says why and changes nothing.
  build="$3"
  mkdir -p "$scratch/build/lib" "$scratch/build/tools" "$scratch/home" "$scratch/cwd"
  cp "$build/lib/Mossgarden.so" "$build/lib/Mossgarden.clap" "$scratch/build/lib/"
  cp -r "$build/lib/Mossgarden.vst3" "$build/lib/Mossgarden.lv2" "$scratch/build/lib/"
  cp "$build/tools/mossgarden-render" "$scratch/build/tools/"
  stand_in cmake 'exit 0'
  # A copy of the scripts, which the unprivileged user below can read
  # wherever the checkout is.
  mkdir -p "$scratch/source/scripts"
  cp "$source_dir/scripts/install.sh" "$source_dir/scripts/deps.sh" "$scratch/source/scripts/"
  # run_install [env ...]: runs install.sh from a folder of its own, so that
  # anything it wrongly makes relative to its working folder shows there.
  run_install() {
    (cd "$scratch/cwd" && PATH="$scratch/bin:$PATH" HOME="$scratch/home" MOSSGARDEN_BUILD_DIR="$scratch/build" \
      MOSSGARDEN_DEMO_OUTPUT="$scratch/demo.wav" "$@" "$scratch/source/scripts/install.sh") >"$scratch/install.log" 2>&1
  }
  expect_refusal() {  # expect_refusal LINE [env ...]: fails with exactly this one line, installing nothing
    local line="$1"; shift
    if run_install "$@"; then fail "install.sh succeeded where it should refuse: $*"; fi
    [ "$(wc -l <"$scratch/install.log")" -eq 1 ] || { cat "$scratch/install.log" >&2; fail "more than one line"; }
    expect_line "$scratch/install.log" "$line"
    [ -z "$(find "$scratch/home" "$scratch/cwd" -mindepth 1)" ] || { find "$scratch/home" "$scratch/cwd" >&2; fail "a refused run left files"; }
  }

  # What sudo leaves: root's id, and the user's name in SUDO_USER.
  mkdir -p "$scratch/sudo"
  printf '#!/bin/sh\ncase "$1" in -u) echo 0 ;; -un) echo root ;; *) exec /usr/bin/id "$@" ;; esac\n' >"$scratch/sudo/id"
  chmod +x "$scratch/sudo/id"
  expect_refusal "install.sh: run it as yourself, without sudo: it installs for the user who runs it, and through sudo that is root. To install for every user: scripts/install.sh as yourself, then sudo cmake --install build" \
    env SUDO_USER=someone PATH="$scratch/sudo:$scratch/bin:$PATH"
  expect_refusal "install.sh: the first folder of VST_PATH is '~/.vst', whose ~ was not expanded (it was quoted), and hosts do not expand it either: set VST_PATH=\"\$HOME/.vst\" or leave the ~ unquoted" \
    env VST_PATH='~/.vst:/usr/lib/vst'
  expect_refusal "install.sh: the first folder of VST_PATH is 'plugins/vst', which is not an absolute path: hosts would look for it in whatever folder they start in" \
    env VST_PATH=plugins/vst
  # A folder this user may not write: as root, through an unprivileged user.
  mkdir -p "$scratch/locked"
  chmod 0555 "$scratch/locked"
  as_user=()
  user="$(id -un)"
  if [ "$(id -u)" -eq 0 ]; then
    user=nobody
    as_user=(runuser -u nobody --)
    chmod 0755 "$scratch"
    chmod 0777 "$scratch/home" "$scratch/cwd"
    chmod -R a+rX "$scratch/build" "$scratch/bin" "$scratch/source"
  fi
  expect_refusal "install.sh: cannot install the VST 2 edition into $scratch/locked/vst: $user may not write into $scratch/locked; choose a folder you own first in VST_PATH, or install for every user with cmake --install build as root" \
    "${as_user[@]}" env VST_PATH="$scratch/locked/vst"
  # A build folder the user may not write (an earlier run as root left it).
  chmod 0555 "$scratch/build"
  expect_refusal "install.sh: $scratch/build is not yours to write (a run as root made it?): remove it (sudo rm -rf $scratch/build) and run this again" \
    "${as_user[@]}" env -u VST_PATH HOME="$scratch/home"
  chmod 0755 "$scratch/build"

  run_install env VST_PATH="$scratch/first:$scratch/second" || { cat "$scratch/install.log" >&2; fail "install.sh failed"; }
  [ -f "$scratch/first/Mossgarden.so" ] || fail "not installed into the first folder of VST_PATH"
  [ ! -e "$scratch/first:$scratch/second" ] && [ ! -e "$scratch/second" ] || fail "VST_PATH taken as one folder"
  expect_line "$scratch/install.log" "Installed $scratch/first/Mossgarden.so"
  expect_line "$scratch/install.log" "Ardour finds the LV2 and VST3 editions in $scratch/home/.lv2 and $scratch/home/.vst3 with no set-up."
  expect_line "$scratch/install.log" "For the VST 2 edition Ardour does not search $scratch/first: add it under Preferences > Plugins > VST (Linux VST path), or start Ardour with LXVST_PATH=$scratch/first"
  # Ardour's own advice comes before the VST 2 folder's.
  [ "$(grep -n '^Ardour finds' "$scratch/install.log" | cut -d: -f1)" -lt "$(grep -n '^For the VST 2 edition' "$scratch/install.log" | cut -d: -f1)" ] ||
    fail "the VST 2 set-up is named before what Ardour finds by itself"
  expect_line "$scratch/install.log" "Installed $scratch/home/.clap/Mossgarden.clap"
  [ -f "$scratch/home/.clap/Mossgarden.clap" ] || fail "the CLAP module is not in ~/.clap"
  # The renderer goes on the user's PATH; here ~/.local/bin is not on it.
  expect_line "$scratch/install.log" "Installed $scratch/home/.local/bin/mossgarden-render"
  [ -x "$scratch/home/.local/bin/mossgarden-render" ] || fail "no ~/.local/bin/mossgarden-render"
  expect_line "$scratch/install.log" "$scratch/home/.local/bin is not on your PATH yet: log in again (Debian's ~/.profile adds it once it exists), or run $scratch/home/.local/bin/mossgarden-render"
  expect_line "$scratch/install.log" "Rendered the demo through the installed plug-in: $scratch/demo.wav"
  [ -s "$scratch/demo.wav" ] || fail "no demo rendered"
  # The VST3 bundle goes whole into ~/.vst3, replacing an older one.
  expect_line "$scratch/install.log" "Installed $scratch/home/.vst3/Mossgarden.vst3"
  [ -f "$scratch/home/.vst3/Mossgarden.vst3/Contents/x86_64-linux/Mossgarden.so" ] || fail "no bundle in ~/.vst3"
  touch "$scratch/home/.vst3/Mossgarden.vst3/Contents/stale"
  # Run again (the demo is there already), with ~/.local/bin on the PATH.
  run_install env -u VST_PATH PATH="$scratch/home/.local/bin:$scratch/bin:$PATH" ||
    { cat "$scratch/install.log" >&2; fail "install.sh failed a second time"; }
  expect_line "$scratch/install.log" "Installed $scratch/home/.vst/Mossgarden.so"
  if grep -q "not on your PATH" "$scratch/install.log"; then fail "PATH advice with ~/.local/bin on the PATH"; fi
  [ ! -e "$scratch/home/.vst3/Mossgarden.vst3/Contents/stale" ] || fail "an older bundle's file stayed"
  expect_line "$scratch/install.log" "Installed $scratch/home/.lv2/Mossgarden.lv2"
  [ -f "$scratch/home/.lv2/Mossgarden.lv2/manifest.ttl" ] || fail "the LV2 bundle is not in ~/.lv2"
  [ -z "$(ls -A "$scratch/cwd")" ] || fail "install.sh wrote into its working folder"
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
test-stages)
  # scripts/test.sh with its stage table replaced by three stages of a
  # scratch project: a CTest run with one failing test, a stage whose step
  # fails, a stage that passes. Each failure is named before the count.
  mkdir -p "$scratch/tree/scripts" "$scratch/project"
  cat >"$scratch/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(stages NONE)
enable_testing()
add_test(NAME holds COMMAND true)
add_test(NAME breaks COMMAND false)
add_test(NAME also_holds COMMAND true)
CMAKE
  printf '#!/bin/sh\nexit 0\n' >"$scratch/tree/scripts/deps.sh"
  chmod +x "$scratch/tree/scripts/deps.sh"
  awk -v project="$scratch/project" '
    /^stages=\(/ { print; skipping = 1
                   print "  \"tests|a CTest run|stage_tests\""
                   print "  \"broken|a step that fails|stage_broken\""
                   print "  \"fine|a stage that passes|true\""
                   print ")"
                   print "stage_tests() { step configure cmake -S " project " -B " project "/build; ctest --test-dir " project "/build || true; }"
                   print "stage_broken() { step compile false || return 0; }"
                   next }
    skipping && /^\)/ { skipping = 0; next }
    !skipping { print }' "$source_dir/scripts/test.sh" >"$scratch/tree/scripts/test.sh"
  bash "$scratch/tree/scripts/test.sh" --list >"$scratch/list.log"
  expect_line "$scratch/list.log" "broken     a step that fails"
  if bash "$scratch/tree/scripts/test.sh" >"$scratch/all.log" 2>&1; then fail "test.sh succeeded with failures"; fi
  tail -n 3 "$scratch/all.log" >"$scratch/closing.log"
  printf '%s\n' "failed: tests/breaks" "failed: broken/compile" "4 passed, 2 failed" | diff - "$scratch/closing.log" ||
    fail "closing lines differ (above)"
  # Chosen stages only, in the table's order.
  bash "$scratch/tree/scripts/test.sh" fine >"$scratch/one.log" 2>&1 || fail "the passing stage alone failed"
  [ "$(tail -n 1 "$scratch/one.log")" = "1 passed, 0 failed" ] || { cat "$scratch/one.log" >&2; fail "fine alone"; }
  if bash "$scratch/tree/scripts/test.sh" nonesuch >/dev/null 2>&1; then fail "an unknown stage was accepted"; fi
  ;;
*)
  fail "unknown check $check"
  ;;
esac
