#!/usr/bin/env bash
# Builds the plug-in and its tools, installs Mossgarden.so into the user's
# LinuxVST folder ($VST_PATH, else ~/.vst) and the LV2 bundle into ~/.lv2,
# and renders the built-in demo through the installed VST copy.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" build

jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$root" -B "$root/build" -DMOSSGARDEN_TESTS=OFF -DMOSSGARDEN_BENCHMARKS=OFF
cmake --build "$root/build" --parallel "$jobs" --target mossgarden_plugin mossgarden-render
cmake --build "$root/build" --parallel "$jobs" --target mossgarden_lv2_bundle

destination="${VST_PATH:-$HOME/.vst}"
mkdir -p "$destination"
install -m 0644 "$root/build/lib/Mossgarden.so" "$destination/Mossgarden.so"
echo "Installed $destination/Mossgarden.so"

# The LV2 bundle goes where LV2 hosts look first for a user's plug-ins.
lv2_destination="$HOME/.lv2/Mossgarden.lv2"
mkdir -p "$lv2_destination"
install -m 0644 "$root/build/lib/Mossgarden.lv2/"{manifest.ttl,Mossgarden.ttl,Mossgarden.so} "$lv2_destination/"
echo "Installed $lv2_destination"

demo="${MOSSGARDEN_DEMO_OUTPUT:-$root/build/mossgarden-demo.wav}"
# The defaults leave the reverb dry; the demo opens it up.
"$root/build/tools/mossgarden-render" --plugin "$destination/Mossgarden.so" --quiet \
  --set bypass=1 --set res=0.8 --set wet=0.35 "$demo"
echo "Rendered the demo through the installed plug-in: $demo"
