#!/usr/bin/env bash
# cmake --install puts the CLAP module where CLAP hosts search a prefix:
# PREFIX/lib/clap/Mossgarden.clap, still exporting clap_entry alone.
set -euo pipefail
build="$1"
checker="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
module="$prefix/lib/clap/Mossgarden.clap"
if [ ! -f "$module" ]; then
  echo "not installed: $module; installed:" >&2
  find "$prefix" -type f >&2
  exit 1
fi
"$checker" "$module" clap_entry
echo "installed $module"
