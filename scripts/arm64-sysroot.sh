#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Unpacks Debian's arm64 builds of what the AArch64 build and its tests use
# from outside the project into one folder:
#   scripts/arm64-sysroot.sh [FOLDER]      (default: build-arm64-sysroot)
# libsndfile (the renderer), the LV2 headers, and lilv (the LV2 test host)
# with its lv2apply (the LV2 bundle under a real host). The packages are
# fetched with apt's own client into the folder's private package lists and
# cache, and unpacked with dpkg-deb -x: the machine's architectures and
# installed packages stay as they are. The C library and the C++ runtime come from the cross toolchain
# (libc6-dev-arm64-cross), so the arm64 copies of those are not unpacked.
# Prints the folder; the AArch64 toolchain file takes it as
# MOSSGARDEN_ARM64_SYSROOT. The downloaded packages stay in
# FOLDER.apt/cache/archives (scripts/package.sh reads their control data).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sysroot="$(realpath -m "${1:-$root/build-arm64-sysroot}")"
packages=(libsndfile1-dev lv2-dev liblilv-dev lilv-utils)
toolchain_runtime='^(libc6|libgcc-s1|libstdc\+\+6|gcc-12-base)_'

apt_state="$sysroot.apt"
stamp="$sysroot/.packages"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${packages[*]}" ]; then
  echo "$sysroot"
  exit 0
fi
rm -rf "$sysroot" "$apt_state"
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$sysroot"
: >"$apt_state/status"
apt_options=(-o APT::Architecture=arm64 -o APT::Architectures::=arm64
             -o Dir::State::Lists="$apt_state/lists" -o Dir::Cache="$apt_state/cache"
             -o Dir::State::status="$apt_state/status" -o Debug::NoLocking=1)
log="$apt_state/apt.log"
{
  apt-get "${apt_options[@]}" update &&
    apt-get "${apt_options[@]}" install --download-only -y --no-install-recommends "${packages[@]}"
} >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
for deb in "$apt_state"/cache/archives/*.deb; do
  [[ "$(basename "$deb")" =~ $toolchain_runtime ]] && continue
  dpkg-deb -x "$deb" "$sysroot"
done
# The .pc files' prefix is /usr; pkg-config's sysroot setting moves it here.
# A library's development link may point at an absolute path: make it
# relative, so that it resolves inside the sysroot.
find "$sysroot" -type l -lname '/*' | while read -r link; do
  target="$(readlink "$link")"
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target")" "$link"
done
echo "${packages[*]}" >"$stamp"
echo "$sysroot"
