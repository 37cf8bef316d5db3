#!/usr/bin/env bash
# The plug-in library must export VSTPluginMain and nothing else.
set -euo pipefail
library="$1"
symbols="$(nm -D --defined-only "$library" | awk '{print $NF}' | sort -u)"
if [ "$symbols" != "VSTPluginMain" ]; then
  echo "exported symbols of $library:" >&2
  echo "$symbols" >&2
  exit 1
fi
echo "only VSTPluginMain is exported"
