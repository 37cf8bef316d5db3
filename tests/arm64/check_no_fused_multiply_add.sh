#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# AArch64 code must hold no fused multiply-add, scalar or vector:
#   check_no_fused_multiply_add.sh OBJDUMP FILE...
# Names each instruction found with its function and fails; otherwise says
# how many instructions it read.
set -euo pipefail
objdump="$1"
shift
# fmadd fmsub fnmadd fnmsub (scalar), fmla fmls (vector and by element),
# and the half-precision and complex forms.
fused='^(fn?m(add|sub)|fml[as]l?2?|fcmla)$'
status=0
total=0
for file in "$@"; do
  listing="$("$objdump" -d --no-show-raw-insn "$file")"
  count="$(grep -cE '^ +[0-9a-f]+:' <<<"$listing" || true)"
  total=$((total + count))
  found="$(awk -v fused="$fused" '
    /^[0-9a-f]+ <.*>:$/ { function_name = substr($2, 2, length($2) - 3) }
    /^ +[0-9a-f]+:/ {
      if ($2 ~ fused) { line = $0; sub(/^ +[0-9a-f]+:[ \t]+/, "", line); print "  " function_name ": " line }
    }' <<<"$listing")"
  if [ -n "$found" ]; then
    echo "$file: fused multiply-add:" >&2
    echo "$found" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no fused multiply-add in $total instructions of $# files"
exit $status
