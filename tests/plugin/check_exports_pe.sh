#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# A Windows plug-in DLL must export its entry points and nothing else, and
# import only from system DLLs: the C++ runtime, libgcc and winpthread are
# linked in. By default the entry points are VSTPluginMain and main, with main
# the same function; --exports names another module's. With "stripped" it
# must hold no symbol table either (the release build).
#   check_exports_pe.sh OBJDUMP DLL [--exports "NAME..."] [stripped]
set -euo pipefail
objdump="$1"
library="$2"
shift 2
expected="VSTPluginMain main"
if [ "${1:-}" = --exports ]; then
  expected="$2"
  shift 2
fi
stripped="${1:-}"
headers="$("$objdump" -p "$library")"

names="$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | awk '/^\t\[/ {print $NF}' | sort)"
if [ "$names" != "$(tr ' ' '\n' <<<"$expected" | sort)" ]; then
  echo "exported names of $library (wanted: $expected):" >&2
  echo "${names:-(none)}" >&2
  exit 1
fi
if [ "$expected" = "VSTPluginMain main" ]; then
  addresses="$(sed -n '/^Export Address Table -- /,/^$/p' <<<"$headers" | awk '/Export RVA/ {print $(NF-2)}' | sort -u)"
  if [ "$(wc -l <<<"$addresses")" -ne 1 ]; then
    echo "$library: main and VSTPluginMain are different functions (RVAs: $(echo $addresses))" >&2
    exit 1
  fi
fi

imports="$(awk '/DLL Name:/ {print $NF}' <<<"$headers" | sort -u)"
foreign="$(grep -viE '^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$' <<<"$imports" || true)"
if [ -z "$imports" ] || [ -n "$foreign" ]; then
  echo "$library imports from DLLs that are not part of Windows:" >&2
  echo "${foreign:-(no imports at all)}" >&2
  exit 1
fi
if [ "$stripped" = stripped ] && ! "$objdump" -t "$library" | grep -qx 'no symbols'; then
  echo "$library is not stripped: it has a symbol table" >&2
  exit 1
fi
echo "exports: $(echo $names); imports: $(echo $imports)${stripped:+; stripped}"
