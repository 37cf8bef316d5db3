#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Makes sure the Debian packages a task needs are installed.
#   scripts/deps.sh build   what building the plug-in and its renderer needs
#   scripts/deps.sh package that, plus what scripts/package.sh runs
#   scripts/deps.sh test    that, plus what the test suite runs
#   scripts/deps.sh check   that every program the tests run, and every
#                           library the built programs load, comes from a
#                           package this script installs (or one every
#                           Debian system has)
# As root it installs what is missing; otherwise it prints the exact commands
# to run as root and fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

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
# The sanitizers' runtimes turn addresses into function names with
# llvm-symbolizer; without it ThreadSanitizer's reports have no frames and
# its suppressions match nothing.
test_packages+=(llvm)
# scripts/test-fresh-root.sh bootstraps a Debian root and clones the
# checkout into it.
test_packages+=(debootstrap git)

# Programs the tests run that no test script names, and so the check below
# cannot find by reading them.
implicit_programs=(llvm-symbolizer)

# The programs named in the test scripts and test definitions: each word at a
# command's place (a line's start, after | & ; $( or `, after COMMAND, or
# quoted first in a Python argument list), not followed by ( or = (a call
# or an assignment), that is a program in the system's folders.
system_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
programs_named_in_tests() {
  local files
  mapfile -t files < <(cd "$root" && find scripts tests fuzz cmake tools -type f \
    \( -name '*.sh' -o -name '*.py' -o -name '*.cmake' -o -name '*.lua' -o -name CMakeLists.txt \))
  [ ${#files[@]} -gt 0 ] || { echo "no test scripts found under $root" >&2; return 1; }
  # Comments go first (#, and Lua's --), since their words run nothing.
  (cd "$root" && cat "${files[@]}") | sed -E 's/(^|[[:space:]])#.*//; s/^[[:space:]]*--.*//' |
    grep -oP '(?:^|[|&;`]|\$\(|COMMAND|\[")\s*\K[A-Za-z][\w.+-]*+(?![(=])' | sort -u |
    while read -r word; do
      [ "$(PATH="$system_path" type -t "$word" 2>/dev/null)" = file ] && echo "$word"
    done
  return 0
}

# Packages of the closure of what deps.sh installs: the listed packages and
# everything they depend on, as installed here.
installed_closure() {
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "$@" 2>/dev/null | grep -vE '^[[:space:]]|^<' | sed 's/:.*//' | sort -u
}

# owner FILE: the package that installed the file, following links.
owner() {
  local file
  file="$(readlink -f "$1")"
  # With merged /usr, /usr/lib/x86_64-linux-gnu/libc.so.6 is listed as /lib/...
  { dpkg-query -S "$file" || dpkg-query -S "${file#/usr}"; } 2>/dev/null | head -n 1 | sed 's/:.*//; s/,.*//' || true
}

check_tests_needs() {
  local closure required problems=0 program path package library
  closure="$(installed_closure "${build_packages[@]}" "${test_packages[@]}")"
  required="$(dpkg-query -W -f='${Package} ${Priority} ${Essential}\n' | awk '$2 == "required" || $3 == "yes" { print $1 }')"
  provided_here() { grep -qxF "$1" <<<"$closure" || grep -qxF "$1" <<<"$required"; }

  local programs
  programs="$( { programs_named_in_tests; printf '%s\n' "${implicit_programs[@]}"; } | sort -u)"
  while read -r program; do
    path="$(PATH="$system_path" command -v "$program" || true)"
    if [ -z "$path" ]; then
      echo "the tests run $program, which is not installed: scripts/deps.sh test installs it if deps.sh lists its package, else add that there" >&2
      problems=$((problems + 1))
      continue
    fi
    package="$(owner "$path")"
    if [ -z "$package" ]; then
      echo "the tests run $program ($path), which no Debian package installed" >&2
      problems=$((problems + 1))
    elif ! provided_here "$package"; then
      echo "the tests run $program from $package, which scripts/deps.sh does not install: add it there" >&2
      problems=$((problems + 1))
    fi
  done <<<"$programs"

  # The libraries that the built programs and plug-ins load.
  local build="${MOSSGARDEN_BUILD_DIR:-$root/build}" checked=0
  if [ -d "$build" ]; then
    while read -r library; do
      checked=$((checked + 1))
      package="$(owner "$library")"
      if [ -z "$package" ] || ! provided_here "$package"; then
        echo "a built program loads $library (${package:-from no package}), which scripts/deps.sh does not install" >&2
        problems=$((problems + 1))
      fi
    done < <(find "$build/tests" "$build/tools" "$build/lib" "$build/bench" -type f \( -perm -u+x -o -name '*.so' \) \
               -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print0 2>/dev/null |
             xargs -0 -r ldd 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | sort -u)
  fi
  echo "checked $(wc -l <<<"$programs") programs the tests run and $checked libraries the build loads: $problems problems"
  [ "$problems" -eq 0 ]
}

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  check) check_tests_needs; exit ;;
  *) echo "usage: $0 build|package|test|check" >&2; exit 2 ;;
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
