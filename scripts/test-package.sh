#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# The release packages: scripts/package.sh runs twice, in two folders of
# different names, and every file it writes must be the same byte for byte;
# each archive must hold exactly the files it promises, each Linux one built
# for its processor; lintian must report no error and no warning on each
# .deb (amd64 and arm64); the man page must name every option
# that mossgarden-render --help names, and no other; and the .deb must
# install, serve its hosts and purge cleanly (scripts/test-install.sh).
# package.sh packages the commit checked out, so uncommitted changes are not
# what this stage checks.
#   scripts/test-package.sh [WORK_FOLDER]
# WORK_FOLDER (default: build-package) keeps both runs' output; it ends with
# dist/ as the first run wrote it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(realpath -m "${1:-$root/build-package}")"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

start=$SECONDS
MOSSGARDEN_PACKAGE_WORK="$work/a" "$root/scripts/package.sh" "$work/dist"
MOSSGARDEN_PACKAGE_WORK="$work/second-run-in-a-longer-folder" "$root/scripts/package.sh" "$work/dist-again"
rm -rf "$work/a" "$work/second-run-in-a-longer-folder"
echo "two package runs: $((SECONDS - start)) s"

echo "== SHA256SUMS of both runs"
cat "$work/dist/SHA256SUMS" "$work/dist-again/SHA256SUMS"
for file in "$work/dist"/*; do
  cmp -s "$file" "$work/dist-again/$(basename "$file")" || fail "$(basename "$file") differs between the two runs"
done
[ "$(ls "$work/dist")" = "$(ls "$work/dist-again")" ] || fail "the two runs wrote different files"
(cd "$work/dist" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match the files"

version="$(sed -nE 's/^project\(Mossgarden VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")"
deb="$work/dist/mossgarden_${version}_amd64.deb"
zip="$work/dist/Mossgarden-$version-windows-x64.zip"

# expect_members WHAT LISTING EXPECTED...: the archive's files (folders
# aside), sorted, are exactly EXPECTED.
expect_members() {
  local what="$1" listing="$2"; shift 2
  local expected
  expected="$(printf '%s\n' "$@" | sort)"
  if [ "$(sort <<<"$listing")" != "$expected" ]; then
    fail "$what holds other files than expected"
    diff <(echo "$expected") <(sort <<<"$listing") >&2 || true
  fi
}

# The Linux targets: Debian architecture, machine name, the end of readelf's
# name for the ELF machine, the VST3 bundle's folder for it.
linux_targets=(
  "amd64 x86_64 X86-64 x86_64-linux"
  "arm64 aarch64 AArch64 aarch64-linux"
)
for target in "${linux_targets[@]}"; do
  read -r arch machine elf_machine vst3_folder <<<"$target"
  target_deb="$work/dist/mossgarden_${version}_$arch.deb"
  echo "== $(basename "$target_deb")"
  dpkg-deb --info "$target_deb"
  dpkg-deb --contents "$target_deb"
  expect_members "the $arch .deb" "$(dpkg-deb --fsys-tarfile "$target_deb" | tar -t | grep -v '/$')" \
    ./usr/bin/mossgarden-render \
    ./usr/lib/vst/Mossgarden.so \
    ./usr/lib/lv2/Mossgarden.lv2/Mossgarden.so ./usr/lib/lv2/Mossgarden.lv2/Mossgarden.ttl \
    ./usr/lib/lv2/Mossgarden.lv2/manifest.ttl \
    "./usr/lib/vst3/Mossgarden.vst3/Contents/$vst3_folder/Mossgarden.so" \
    ./usr/lib/clap/Mossgarden.clap \
    ./usr/share/doc/mossgarden/copyright ./usr/share/doc/mossgarden/changelog.gz \
    ./usr/share/man/man1/mossgarden-render.1.gz
  fields="$(dpkg-deb --field "$target_deb" Package Version Architecture Section Provides Depends)"
  for expected in "Package: mossgarden" "Version: $version" "Architecture: $arch" "Section: sound" \
    "Provides: lv2-plugin, vst-plugin"; do
    grep -qxF "$expected" <<<"$fields" || fail "the $arch .deb's control lacks '$expected'"
  done
  for dependency in libc6 libsndfile1; do
    grep -qE "^Depends: (.*, )?$dependency( |,|$)" <<<"$fields" || fail "the $arch .deb does not depend on $dependency"
  done
  target_files="$work/deb-files-$arch"
  mkdir -p "$target_files"
  dpkg-deb --extract "$target_deb" "$target_files"
  for binary in usr/bin/mossgarden-render usr/lib/vst/Mossgarden.so usr/lib/clap/Mossgarden.clap \
    "usr/lib/vst3/Mossgarden.vst3/Contents/$vst3_folder/Mossgarden.so"; do
    readelf -h "$target_files/$binary" | grep -qE "Machine:.*[[:space:]]$elf_machine\$" ||
      fail "$binary in the $arch .deb is not built for $elf_machine"
  done

  echo "== lintian: $(basename "$target_deb")"
  lintian_output="$(lintian --pedantic --display-info "$target_deb" 2>&1 | grep -v 'running with root privileges' || true)"
  echo "${lintian_output:-(nothing)}"
  grep -qE '^[EW]: ' <<<"$lintian_output" && fail "lintian reports errors or warnings on the $arch .deb"

  tarball="$work/dist/Mossgarden-$version-linux-$machine.tar.gz"
  echo "== $(basename "$tarball")"
  tar -tvzf "$tarball"
  top="Mossgarden-$version-linux-$machine"
  expect_members "the $machine tarball" "$(tar -tzf "$tarball" | grep -v '/$')" \
    "$top/LICENSE" "$top/INSTALL.txt" "$top/bin/mossgarden-render" "$top/vst/Mossgarden.so" \
    "$top/lv2/Mossgarden.lv2/Mossgarden.so" "$top/lv2/Mossgarden.lv2/Mossgarden.ttl" \
    "$top/lv2/Mossgarden.lv2/manifest.ttl" "$top/vst3/Mossgarden.vst3/Contents/$vst3_folder/Mossgarden.so" \
    "$top/clap/Mossgarden.clap"
  tar -tvzf "$tarball" | awk '$2 != "0/0" { bad = 1 } END { exit bad }' ||
    fail "the $machine tarball has members not owned by 0/0"
done

echo "== the man page against --help"
extracted="$work/deb-files-amd64"
renderer="$extracted/usr/bin/mossgarden-render"
options() { grep -oE '(^|[ ,[])--?[a-z][a-z-]*' | sed -E 's/^[ ,[]//' | sort -u; }
help_options="$("$renderer" --help | options)"
man_options="$(MANWIDTH=100 man -E ascii -l "$extracted/usr/share/man/man1/mossgarden-render.1.gz" 2>/dev/null | col -b | options)"
if [ -z "$help_options" ] || [ "$help_options" != "$man_options" ]; then
  fail "the man page's options are not --help's"
  diff <(echo "$help_options") <(echo "$man_options") >&2 || true
fi
zcat "$extracted/usr/share/man/man1/mossgarden-render.1.gz" | grep -qF "\"$("$renderer" --version)\"" ||
  fail "the man page does not state '$("$renderer" --version)'"

echo "== $(basename "$zip")"
unzip -Zl "$zip"
top="Mossgarden-$version-windows-x64"
expect_members "the zip" "$(unzip -Z1 "$zip")" \
  "$top/LICENSE" "$top/INSTALL.txt" "$top/Mossgarden.dll" "$top/Mossgarden.clap" \
  "$top/Mossgarden.vst3/Contents/x86_64-win/Mossgarden.vst3"
for dll in Mossgarden.dll Mossgarden.clap Mossgarden.vst3/Contents/x86_64-win/Mossgarden.vst3; do
  [ "$(unzip -p "$zip" "$top/$dll" | head -c 2)" = MZ ] || fail "$dll in the zip is no Windows module"
done

echo "== the .deb installed, scanned and purged (scripts/test-install.sh)"
"$root/scripts/test-install.sh" "$deb" || fail "the install, scan and purge of the .deb"

echo "package stage: $((SECONDS - start)) s, $failures failed"
[ "$failures" -eq 0 ]
