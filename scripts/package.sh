#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Builds the release packages from the commit checked out (HEAD, exported
# with git archive: uncommitted changes are left out) and writes them into
# dist/:
#   mossgarden_VERSION_ARCH.deb                  per Linux target below
#   Mossgarden-VERSION-linux-MACHINE.tar.gz      per Linux target below
#   Mossgarden-VERSION-windows-x64.zip
#   SHA256SUMS                                   of all of them
# VERSION is project()'s in CMakeLists.txt. Two runs from the same commit
# give the same bytes wherever they run: every date is the commit's
# (SOURCE_DATE_EPOCH), archive members are sorted with fixed owners and
# modes, and no build path reaches a binary.
#   scripts/package.sh [DIST_FOLDER]
# MOSSGARDEN_PACKAGE_WORK names the folder for the exported source and the
# builds (default: a new temporary folder, removed at the end).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dist="$(realpath -m "${1:-$root/dist}")"
"$root/scripts/deps.sh" package

# The Linux targets: Debian architecture, the tarball's machine name, the
# toolchain file under cmake/ ("-" for the build machine's own compiler) and
# the script that unpacks the target's libraries ("-" for none). The man page
# is made by running the native target's renderer.
linux_targets=(
  "amd64 x86_64 - -"
  "arm64 aarch64 cmake/toolchain-aarch64-linux-gnu.cmake scripts/arm64-sysroot.sh"
)
windows_toolchain=cmake/toolchain-mingw-w64-x86_64.cmake
package=mossgarden
maintainer="Mossgarden authors <maintainers@users.noreply.c-seed-79b407ca.example>"

jobs="$(nproc)"
[ "$jobs" -gt 6 ] && jobs=6

if [ -n "${MOSSGARDEN_PACKAGE_WORK:-}" ]; then
  work="$(realpath -m "$MOSSGARDEN_PACKAGE_WORK")"
  rm -rf "$work"
  mkdir -p "$work"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "package.sh: packaging commit $(git -C "$root" rev-parse --short HEAD); uncommitted changes are left out" >&2
fi
SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct HEAD)"
# The copyright's years: from the first commit's to the packaged one's.
first_year="$(git -C "$root" log --format=%cd --date=format:%Y HEAD | tail -n 1)"
last_year="$(git -C "$root" log -1 --format=%cd --date=format:%Y HEAD)"
years="$first_year"
[ "$first_year" = "$last_year" ] || years="$first_year-$last_year"
export SOURCE_DATE_EPOCH
# Tools that write local times (zip) write the same ones everywhere.
export TZ=UTC LC_ALL=C.UTF-8

source="$work/source"
mkdir -p "$source"
git -C "$root" archive --format=tar HEAD | tar -x -C "$source"
out="$work/dist"
mkdir -p "$out"

# Build paths are rewritten to "." in everything the compiler records.
prefix_map="-ffile-prefix-map=$work=."

# configure_and_build FOLDER [cmake options]: an optimised build of the
# product alone (no tests, no benchmarks).
configure_and_build() {
  local build="$1"; shift
  cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOSSGARDEN_TESTS=OFF -DMOSSGARDEN_BENCHMARKS=OFF \
    "$@" >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; return 1; }
  cmake --build "$build" --parallel "$jobs" >"$build.build.log" 2>&1 || { cat "$build.build.log" >&2; return 1; }
}

# normalise FOLDER: the commit's date on everything, 0644 files and 0755
# folders and programs, so that archives depend on content alone.
normalise() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -exec chmod 0644 {} +
  find "$1" -type f \( -path '*/bin/*' -o -name '*.sh' \) -exec chmod 0755 {} +
  find "$1" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
}

# make_tarball FOLDER TOP OUTPUT: FOLDER/TOP as a sorted tar of fixed owners.
make_tarball() {
  tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
    -C "$1" -cf - "$2" | gzip -9n >"$3"
}

# write_debian_source: Debian's control text, changelog and copyright file,
# once the version is known.
write_debian_source() {
  debian_source="$work/debian-source"
  mkdir -p "$debian_source/debian"
  python3 "$source/scripts/debian_changelog.py" "$source/CHANGELOG.md" "$package" "$maintainer" "$version" \
    >"$debian_source/debian/changelog"
  cat >"$debian_source/debian/control" <<EOF
Source: $package
Section: sound
Priority: optional
Maintainer: $maintainer
Standards-Version: 4.6.2
Rules-Requires-Root: no

Package: $package
Architecture: any
Depends: \${shlibs:Depends}
Provides: lv2-plugin, vst-plugin
Description: mono reverberator plug-in for LV2, VST, VST3 and CLAP hosts
 Mossgarden is a mono reverb: eight damped feedback combs in parallel
 followed by four allpass sections in series, tuned at 44.1 kHz and scaled
 to the host's sample rate. Three automatable parameters drive it: bypass,
 res (the decay) and wet (the send level).
 .
 This package holds the plug-in in four formats, installed where hosts look
 for them: VST 2.4 (/usr/lib/vst), LV2 (/usr/lib/lv2), VST3 (/usr/lib/vst3)
 and CLAP (/usr/lib/clap), and mossgarden-render, a command-line program
 that renders audio files through a VST 2.4 effect.
EOF
  # The licence as Debian's machine-readable copyright format states it: each
  # line indented, blank lines as " .".
  {
    echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    echo "Upstream-Name: Mossgarden"
    echo "Upstream-Contact: $maintainer"
    echo
    echo "Files: *"
    echo "Copyright: $years the Mossgarden authors"
    echo "License: MIT"
    echo "Comment: the plug-ins link GCC's libstdc++ and libgcc statically, which"
    echo " the GCC Runtime Library Exception allows under any licence."
    echo
    echo "License: MIT"
    sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" | sed -e 's/^$/./' -e 's/^/ /'
  } >"$work/copyright"
}

version=""
man_page=""
for target in "${linux_targets[@]}"; do
  read -r arch machine toolchain sysroot_script <<<"$target"
  build="$work/build-linux-$arch"
  options=(-DCMAKE_INSTALL_PREFIX=/usr)
  [ "$toolchain" = - ] || options+=(-DCMAKE_TOOLCHAIN_FILE="$source/$toolchain")
  # A cross target's libraries (libsndfile for the renderer) come from
  # Debian's packages for it, unpacked; dpkg-shlibdeps reads the
  # dependencies from those packages' own symbols files, so each is also laid
  # out with its control data as a package tree (-S).
  shlibs_options=()
  if [ "$sysroot_script" != - ]; then
    echo "== Linux $arch: the target's libraries" >&2
    sysroot="$("$source/$sysroot_script" "$work/sysroot-$arch")"
    options+=(-DMOSSGARDEN_ARM64_SYSROOT="$sysroot")
    for package_file in "$sysroot.apt/cache/archives/"*.deb; do
      tree="$work/shlibs-$arch/$(basename "$package_file" .deb)"
      mkdir -p "$tree"
      dpkg-deb -x "$package_file" "$tree"
      dpkg-deb -e "$package_file" "$tree/DEBIAN"
      shlibs_options+=(-S"$tree")
    done
  fi
  # Debian's hardening flags for the target; no -g, as no debug package is
  # made. The bit-exact flags (-ffp-contract=off, -O3) come after these.
  cxxflags="$(DEB_HOST_ARCH="$arch" DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
  cppflags="$(DEB_HOST_ARCH="$arch" DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)"
  ldflags="$(DEB_HOST_ARCH="$arch" DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)"
  cxxflags="$(sed -E 's/(^| )-g( |$)/ /; s/-ffile-prefix-map=[^ ]*//' <<<"$cxxflags") $cppflags $prefix_map"
  echo "== Linux $arch: building" >&2
  (cd "$source" && configure_and_build "$build" "${options[@]}" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags")
  # The version as CMake read it from project(); every target's is the same.
  built_version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
  if [ -z "$version" ]; then
    version="$built_version"
    write_debian_source
  fi
  [ -n "$version" ] && [ "$built_version" = "$version" ] || { echo "package.sh: no version from CMake" >&2; exit 1; }
  stage="$work/stage-$arch"
  DESTDIR="$stage" cmake --install "$build" >/dev/null
  strip_tool="$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")"
  # As Debian's dh_strip does: plug-ins keep only their dynamic symbols.
  find "$stage/usr/lib" -type f \( -name '*.so' -o -name '*.clap' -o -name '*.vst3' \) \
    -exec "$strip_tool" --remove-section=.comment --remove-section=.note --strip-unneeded {} +
  "$strip_tool" --remove-section=.comment --remove-section=.note "$stage/usr/bin/mossgarden-render"

  if [ "$toolchain" = - ] && [ -z "$man_page" ]; then
    man_page="$work/mossgarden-render.1"
    help2man --no-info --section=1 --name="render audio files through a VST 2.4 effect" \
      --output="$man_page" "$stage/usr/bin/mossgarden-render"
  fi
  [ -n "$man_page" ] || { echo "package.sh: the first Linux target must be native (it makes the man page)" >&2; exit 1; }

  # The .deb: the installed tree, its documents, and the control data.
  echo "== Linux $arch: mossgarden_${version}_$arch.deb" >&2
  # Where Debian's tools expect the package's tree.
  deb="$debian_source/debian/$package"
  rm -rf "$deb"
  cp -a "$stage" "$deb"
  mkdir -p "$deb/DEBIAN"
  doc="$deb/usr/share/doc/$package"
  mkdir -p "$doc" "$deb/usr/share/man/man1"
  cp "$work/copyright" "$doc/copyright"
  gzip -9n <"$debian_source/debian/changelog" >"$doc/changelog.gz"
  gzip -9n <"$man_page" >"$deb/usr/share/man/man1/mossgarden-render.1.gz"
  normalise "$deb"
  binaries=()
  while IFS= read -r -d '' file; do binaries+=("$file"); done < <(
    find "$deb/usr/bin" "$deb/usr/lib" -type f ! -name '*.ttl' -print0 | sort -z)
  rm -f "$debian_source/debian/substvars"
  (cd "$debian_source" && DEB_HOST_ARCH="$arch" dpkg-shlibdeps -Tdebian/substvars "${shlibs_options[@]}" "${binaries[@]}" &&
    dpkg-gencontrol -p"$package" -P"$deb" -Tdebian/substvars -DArchitecture="$arch")
  (cd "$deb" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
  normalise "$deb/DEBIAN"
  dpkg-deb --root-owner-group -Zxz --build "$deb" "$out/${package}_${version}_$arch.deb" >/dev/null

  # The tarball: each edition in the folder named after its format.
  echo "== Linux $arch: Mossgarden-$version-linux-$machine.tar.gz" >&2
  top="Mossgarden-$version-linux-$machine"
  tree="$work/tar-$arch/$top"
  mkdir -p "$tree"
  for format in vst lv2 vst3 clap; do cp -a "$stage/usr/lib/$format" "$tree/$format"; done
  cp -a "$stage/usr/bin" "$tree/bin"
  cp "$source/LICENSE" "$tree/LICENSE"
  sed -e "s/@VERSION@/$version/" -e "s/@MACHINE@/$machine/" "$source/packaging/INSTALL-linux.txt" >"$tree/INSTALL.txt"
  normalise "$tree"
  make_tarball "$work/tar-$arch" "$top" "$out/$top.tar.gz"
done

# The Windows zip: the VST 2.4 DLL, the VST3 bundle and the CLAP module.
# The linker writes no time stamp into the PE headers.
echo "== Windows x64: building" >&2
windows_build="$work/build-windows"
(cd "$source" && configure_and_build "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$source/$windows_toolchain" \
  -DCMAKE_CXX_FLAGS="$prefix_map" -DCMAKE_MODULE_LINKER_FLAGS=-Wl,--no-insert-timestamp \
  -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-insert-timestamp)
echo "== Windows x64: Mossgarden-$version-windows-x64.zip" >&2
top="Mossgarden-$version-windows-x64"
tree="$work/zip/$top"
mkdir -p "$tree"
cp "$windows_build/lib/Mossgarden.dll" "$windows_build/lib/Mossgarden.clap" "$tree/"
mkdir -p "$tree/Mossgarden.vst3/Contents/x86_64-win"
cp "$windows_build/lib/Mossgarden.vst3/Contents/x86_64-win/Mossgarden.vst3" "$tree/Mossgarden.vst3/Contents/x86_64-win/"
# Texts with Windows line ends, for any editor there.
sed -e 's/$/\r/' "$source/LICENSE" >"$tree/LICENSE"
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$source/packaging/INSTALL-windows.txt" >"$tree/INSTALL.txt"
normalise "$tree"
(cd "$work/zip" && find "$top" | sort | zip -X -D -9 -q "$out/$top.zip" -@)

(cd "$out" && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
mkdir -p "$dist"
for file in "$out"/*; do mv -f "$file" "$dist/"; done
echo "Wrote into $dist:" >&2
(cd "$dist" && cat SHA256SUMS)
