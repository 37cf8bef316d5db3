#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Fails when the code of a Windows binary moves a 256-bit register to or
# from the stack with an instruction that requires 32-byte alignment. Win64
# guarantees the stack only 16 bytes, and GCC does not realign it for AVX
# spills: such a move faults on about every second call. Debian's mingw GCC
# emits unaligned moves there; this keeps a toolchain that does not from
# producing a plug-in that crashes its host.
#   check_ymm_stack.sh OBJDUMP BINARY
set -euo pipefail
objdump="$1"
binary="$2"
listing="$("$objdump" -d --no-show-raw-insn "$binary")"
aligned='[[:space:]](vmovap[sd]|vmovdqa(32|64)?|vmovnt(p[sd]|dq|dqa))[[:space:]]'
faults="$(grep -E "$aligned" <<<"$listing" | grep '%ymm' | grep -E '\(%r[sb]p[,)]' || true)"
if [ -n "$faults" ]; then
  echo "$binary: aligned 256-bit moves address the stack, which Win64 aligns to 16 bytes only:" >&2
  echo "$faults" >&2
  exit 1
fi
echo "$(basename "$binary"): $(grep -c '%ymm' <<<"$listing" || true) instructions use ymm registers, none moves aligned to or from the stack"
