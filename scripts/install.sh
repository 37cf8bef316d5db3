#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Builds the plug-in and its tools and installs them for the user who runs
# it, without root: Mossgarden.so into the first folder of $VST_PATH (else
# ~/.vst), the LV2 bundle into ~/.lv2, the Mossgarden.vst3 bundle into
# ~/.vst3, Mossgarden.clap into ~/.clap and mossgarden-render into
# ~/.local/bin; then renders the built-in demo through the installed VST 2.4
# copy. `cmake --install build`, as root, installs for every user instead.
# Every folder is checked before anything is built or copied, so a run that
# cannot finish changes nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MOSSGARDEN_BUILD_DIR:-$root/build}"

fail() { echo "install.sh: $*" >&2; exit 1; }

# Through sudo the files would go to root's home, where no DAW of the user
# looks, and the build folder would become root's.
if [ -n "${SUDO_USER:-}" ] && [ "$(id -u)" -eq 0 ]; then
  fail "run it as yourself, without sudo: it installs for the user who runs it, and through sudo that is root. To install for every user: scripts/install.sh as yourself, then sudo cmake --install build"
fi

# VST_PATH is a list of folders, as hosts and the renderer read it; the
# plug-in goes into the first. Hosts take each folder as written, so a ~
# the shell did not expand (VST_PATH="~/.vst") or a relative folder would
# name a place no host finds.
vst_destination="${VST_PATH:-}"
vst_destination="${vst_destination%%:*}"
[ -n "$vst_destination" ] || vst_destination="$HOME/.vst"
case "$vst_destination" in
  "~"*) fail "the first folder of VST_PATH is '$vst_destination', whose ~ was not expanded (it was quoted), and hosts do not expand it either: set VST_PATH=\"\$HOME/${vst_destination#\~/}\" or leave the ~ unquoted" ;;
  /*) ;;
  *) fail "the first folder of VST_PATH is '$vst_destination', which is not an absolute path: hosts would look for it in whatever folder they start in" ;;
esac

lv2_destination="$HOME/.lv2"
vst3_destination="$HOME/.vst3"
clap_destination="$HOME/.clap"
bin_destination="$HOME/.local/bin"

# writable_folder FOLDER WHAT: FOLDER exists or can be made, and this user
# can write into it.
writable_folder() {
  local folder="$1" what="$2" existing="$1"
  while [ ! -e "$existing" ]; do existing="$(dirname "$existing")"; done
  if [ ! -d "$existing" ]; then
    fail "cannot install $what into $folder: $existing is not a folder"
  fi
  if [ ! -w "$existing" ]; then
    fail "cannot install $what into $folder: $(id -un) may not write into $existing; choose a folder you own${3:-}, or install for every user with cmake --install build as root"
  fi
}
writable_folder "$vst_destination" "the VST 2 edition" " first in VST_PATH"
writable_folder "$lv2_destination" "the LV2 edition"
writable_folder "$vst3_destination" "the VST3 edition"
writable_folder "$clap_destination" "the CLAP edition"
writable_folder "$bin_destination" "mossgarden-render"
if [ -e "$build" ] && { [ ! -w "$build" ] || { [ -e "$build/CMakeCache.txt" ] && [ ! -w "$build/CMakeCache.txt" ]; }; }; then
  fail "$build is not yours to write (a run as root made it?): remove it (sudo rm -rf $build) and run this again"
fi

"$root/scripts/deps.sh" build

jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$root" -B "$build"
cmake --build "$build" --parallel "$jobs" --target mossgarden_vst2 mossgarden_vst3 mossgarden_clap mossgarden-render
cmake --build "$build" --parallel "$jobs" --target mossgarden_lv2_bundle

# The LV2 bundle goes where LV2 hosts look first for a user's plug-ins.
mkdir -p "$lv2_destination/Mossgarden.lv2"
install -m 0644 "$build/lib/Mossgarden.lv2/"{manifest.ttl,Mossgarden.ttl,Mossgarden.so} "$lv2_destination/Mossgarden.lv2/"
echo "Installed $lv2_destination/Mossgarden.lv2"

# The VST3 bundle, replaced whole so that no file of an older build stays.
mkdir -p "$vst3_destination"
rm -rf "$vst3_destination/Mossgarden.vst3"
cp -r "$build/lib/Mossgarden.vst3" "$vst3_destination/Mossgarden.vst3"
echo "Installed $vst3_destination/Mossgarden.vst3"

mkdir -p "$clap_destination"
install -m 0644 "$build/lib/Mossgarden.clap" "$clap_destination/Mossgarden.clap"
echo "Installed $clap_destination/Mossgarden.clap"

mkdir -p "$vst_destination"
install -m 0644 "$build/lib/Mossgarden.so" "$vst_destination/Mossgarden.so"
echo "Installed $vst_destination/Mossgarden.so"

mkdir -p "$bin_destination"
install -m 0755 "$build/tools/mossgarden-render" "$bin_destination/mossgarden-render"
echo "Installed $bin_destination/mossgarden-render"
case ":$PATH:" in
  *":$bin_destination:"*) ;;
  *) echo "$bin_destination is not on your PATH yet: log in again (Debian's ~/.profile adds it once it exists), or run $bin_destination/mossgarden-render" ;;
esac

echo "Ardour finds the LV2 and VST3 editions in $lv2_destination and $vst3_destination with no set-up."
case "$vst_destination" in
  /usr/lib/vst | /usr/local/lib/vst) ;;  # among Ardour's own folders
  *) echo "For the VST 2 edition Ardour does not search $vst_destination: add it under Preferences > Plugins > VST (Linux VST path), or start Ardour with LXVST_PATH=$vst_destination" ;;
esac

# The renderer writes the demo only into a new file; this one is ours.
demo="${MOSSGARDEN_DEMO_OUTPUT:-$build/mossgarden-demo.wav}"
rm -f "$demo"
# The defaults leave the reverb dry; the demo opens it up.
"$bin_destination/mossgarden-render" --plugin "$vst_destination/Mossgarden.so" --quiet \
  --demo --set bypass=on --set res=0.8 --set wet=0.35 "$demo"
echo "Rendered the demo through the installed plug-in: $demo"
