#!/usr/bin/env bash
# Builds the plug-in and its tools, installs Mossgarden.so into the user's
# LinuxVST folder ($VST_PATH, else ~/.vst) and Mossgarden.clap into ~/.clap,
# and renders the built-in demo through the installed VST copy.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" build

jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$root" -B "$root/build" -DMOSSGARDEN_TESTS=OFF -DMOSSGARDEN_BENCHMARKS=OFF
cmake --build "$root/build" --parallel "$jobs" --target mossgarden_plugin mossgarden-render

destination="${VST_PATH:-$HOME/.vst}"
mkdir -p "$destination"
install -m 0644 "$root/build/lib/Mossgarden.so" "$destination/Mossgarden.so"
echo "Installed $destination/Mossgarden.so"

# The CLAP edition goes where CLAP hosts look for a user's plug-ins.
cmake --build "$root/build" --parallel "$jobs" --target mossgarden_clap
clap_destination="$HOME/.clap"
mkdir -p "$clap_destination"
install -m 0644 "$root/build/lib/Mossgarden.clap" "$clap_destination/Mossgarden.clap"
echo "Installed $clap_destination/Mossgarden.clap"

demo="${MOSSGARDEN_DEMO_OUTPUT:-$root/build/mossgarden-demo.wav}"
# The defaults leave the reverb dry; the demo opens it up.
"$root/build/tools/mossgarden-render" --plugin "$destination/Mossgarden.so" --quiet \
  --set bypass=1 --set res=0.8 --set wet=0.35 "$demo"
echo "Rendered the demo through the installed plug-in: $demo"
