#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# An AArch64 plug-in binary may need the C library, libm and the dynamic
# loader, and nothing else (the C++ runtime and libgcc are linked in):
#   check_needed.sh BINARY...
set -euo pipefail
allowed='^(libc\.so\.6|libm\.so\.6|ld-linux-aarch64\.so\.1)$'
status=0
for binary in "$@"; do
  machine="$(readelf -h "$binary" | awk -F: '/Machine:/ { gsub(/^ +/, "", $2); print $2 }')"
  if [ "$machine" != "AArch64" ]; then
    echo "$binary: built for $machine, not AArch64" >&2
    status=1
    continue
  fi
  needed="$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
  extra="$(grep -vE "$allowed" <<<"$needed" || true)"
  if [ -n "$extra" ]; then
    echo "$binary needs more than the C library:" $extra >&2
    status=1
  else
    echo "$binary: NEEDED" $needed
  fi
done
exit $status
