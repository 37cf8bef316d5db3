#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Builds the plug-in and its tools, installs Mossgarden.so for the user,
# without root, into the first folder of $VST_PATH (else ~/.vst), the LV2
# bundle into ~/.lv2, the Mossgarden.vst3 bundle into ~/.vst3 and
# Mossgarden.clap into ~/.clap, and renders the built-in demo through the
# installed VST 2.4 copy. `cmake --install build` installs for every user
# instead (see the README).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MOSSGARDEN_BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh" build

jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$root" -B "$build"
cmake --build "$build" --parallel "$jobs" --target mossgarden_vst2 mossgarden_vst3 mossgarden-render
cmake --build "$build" --parallel "$jobs" --target mossgarden_lv2_bundle

# VST_PATH is a list of folders, as hosts and the renderer read it; the
# plug-in goes into the first.
destination="${VST_PATH:-}"
destination="${destination%%:*}"
[ -n "$destination" ] || destination="$HOME/.vst"
mkdir -p "$destination"
install -m 0644 "$build/lib/Mossgarden.so" "$destination/Mossgarden.so"
echo "Installed $destination/Mossgarden.so"
case "$destination" in
  /usr/lib/vst | /usr/local/lib/vst) ;;  # among Ardour's own folders
  *) echo "Ardour does not search $destination: add it under Preferences > Plugins > VST (Linux VST path), or start Ardour with LXVST_PATH=$destination" ;;
esac

# The LV2 bundle goes where LV2 hosts look first for a user's plug-ins.
lv2_destination="$HOME/.lv2/Mossgarden.lv2"
mkdir -p "$lv2_destination"
install -m 0644 "$build/lib/Mossgarden.lv2/"{manifest.ttl,Mossgarden.ttl,Mossgarden.so} "$lv2_destination/"
echo "Installed $lv2_destination"

# The VST3 bundle, replaced whole so that no file of an older build stays.
vst3_destination="$HOME/.vst3"
mkdir -p "$vst3_destination"
rm -rf "$vst3_destination/Mossgarden.vst3"
cp -r "$build/lib/Mossgarden.vst3" "$vst3_destination/Mossgarden.vst3"
echo "Installed $vst3_destination/Mossgarden.vst3"

# The CLAP edition goes where CLAP hosts look for a user's plug-ins.
cmake --build "$build" --parallel "$jobs" --target mossgarden_clap
clap_destination="$HOME/.clap"
mkdir -p "$clap_destination"
install -m 0644 "$build/lib/Mossgarden.clap" "$clap_destination/Mossgarden.clap"
echo "Installed $clap_destination/Mossgarden.clap"

demo="${MOSSGARDEN_DEMO_OUTPUT:-$build/mossgarden-demo.wav}"
# The defaults leave the reverb dry; the demo opens it up.
"$build/tools/mossgarden-render" --plugin "$destination/Mossgarden.so" --quiet \
  --demo --set bypass=1 --set res=0.8 --set wet=0.35 "$demo"
echo "Rendered the demo through the installed plug-in: $demo"
