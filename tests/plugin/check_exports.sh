#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# A plug-in library must export its entry symbols and nothing else:
#   check_exports.sh LIBRARY [SYMBOL...]    (default: VSTPluginMain)
set -euo pipefail
library="$1"
shift
expected="$(printf '%s\n' "${@:-VSTPluginMain}" | sort -u)"
symbols="$(nm -D --defined-only "$library" | awk '{print $NF}' | sort -u)"
if [ "$symbols" != "$expected" ]; then
  echo "exported symbols of $library:" >&2
  echo "$symbols" >&2
  echo "expected:" >&2
  echo "$expected" >&2
  exit 1
fi
echo "exported, and nothing else:" $symbols
