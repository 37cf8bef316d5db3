#!/usr/bin/env bash
# A plug-in library must export its entry symbol and nothing else:
#   check_exports.sh LIBRARY [SYMBOL]    SYMBOL defaults to VSTPluginMain
set -euo pipefail
library="$1"
entry="${2:-VSTPluginMain}"
symbols="$(nm -D --defined-only "$library" | awk '{print $NF}' | sort -u)"
if [ "$symbols" != "$entry" ]; then
  echo "exported symbols of $library:" >&2
  echo "$symbols" >&2
  exit 1
fi
echo "only $entry is exported"
