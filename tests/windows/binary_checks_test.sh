#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Runs the two binary checks on DLLs built with one fault each and expects
# every one refused for its own fault, with the faulty items named.
#   binary_checks_test.sh OBJDUMP CHECK_YMM CHECK_PE STACK_MOVES EXTRA_EXPORT SEPARATE_MAIN SHARED_RUNTIME UNSTRIPPED
set -uo pipefail
objdump="$1" check_ymm="$2" check_pe="$3"
stack_moves="$4" extra_export="$5" separate_main="$6" shared_runtime="$7" unstripped="$8"
failures=0

# expect_refusal TEXTS -- CHECK ARGUMENTS...: the check fails and its output
# names every one of TEXTS (a list separated by '|').
expect_refusal() {
  local texts="$1"; shift 2
  local output status
  output="$("$@" 2>&1)"; status=$?
  if [ "$status" -eq 0 ]; then
    echo "FAIL: accepted: $*"; echo "$output"
    failures=$((failures + 1)); return
  fi
  local text
  IFS='|' read -ra wanted <<<"$texts"
  for text in "${wanted[@]}"; do
    if ! grep -qF -- "$text" <<<"$output"; then
      echo "FAIL: '$*' does not name '$text':"; echo "$output"
      failures=$((failures + 1))
    fi
  done
}

expect_refusal 'vmovaps %ymm0,0x20(%rsp)|vmovdqa -0x40(%rbp),%ymm1|vmovapd %ymm2,(%rsp,%rax,1)|vmovntps %ymm3,(%rsp)' \
  -- "$check_ymm" "$objdump" "$stack_moves"
# The moves the check must let through are in the same function.
listed="$("$check_ymm" "$objdump" "$stack_moves" 2>&1 | grep -cE '^[[:space:]]*[0-9a-f]+:' || true)"
if [ "$listed" -ne 4 ]; then
  echo "FAIL: check_ymm_stack.sh listed $listed moves, expected the 4 aligned 256-bit stack moves only"
  failures=$((failures + 1))
fi

expect_refusal 'helper' -- "$check_pe" "$objdump" "$extra_export"
expect_refusal 'different functions' -- "$check_pe" "$objdump" "$separate_main"
expect_refusal 'libstdc++-6.dll' -- "$check_pe" "$objdump" "$shared_runtime"
# Right in every other way: refused only when it must be stripped.
if ! "$check_pe" "$objdump" "$unstripped" >/dev/null; then
  echo "FAIL: check_exports_pe.sh refused $(basename "$unstripped"), whose exports and imports are right"
  failures=$((failures + 1))
fi
expect_refusal 'is not stripped' -- "$check_pe" "$objdump" "$unstripped" stripped
# Another module's entry points, named with --exports.
expect_refusal 'wanted: GetPluginFactory InitDll ExitDll|VSTPluginMain' -- \
  "$check_pe" "$objdump" "$unstripped" --exports "GetPluginFactory InitDll ExitDll"
expect_refusal 'is not stripped' -- "$check_pe" "$objdump" "$unstripped" --exports "VSTPluginMain main" stripped

[ "$failures" -eq 0 ] && echo "every faulty DLL refused for its fault"
exit $((failures > 0))
