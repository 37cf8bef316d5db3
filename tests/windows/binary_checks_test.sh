#!/usr/bin/env bash
# Runs the two binary checks on DLLs built with one fault each and expects
# every one refused for its own fault, with the faulty items named.
#   binary_checks_test.sh OBJDUMP CHECK_YMM CHECK_PE STACK_MOVES EXTRA_EXPORT SEPARATE_MAIN SHARED_RUNTIME
set -uo pipefail
objdump="$1" check_ymm="$2" check_pe="$3"
stack_moves="$4" extra_export="$5" separate_main="$6" shared_runtime="$7"
failures=0

# expect_refusal CHECK LIBRARY TEXT...: the check fails and names every TEXT.
expect_refusal() {
  local check="$1" library="$2"; shift 2
  local output status
  output="$("$check" "$objdump" "$library" 2>&1)"; status=$?
  if [ "$status" -eq 0 ]; then
    echo "FAIL: $(basename "$check") accepted $(basename "$library"):"; echo "$output"
    failures=$((failures + 1)); return
  fi
  for text in "$@"; do
    if ! grep -qF -- "$text" <<<"$output"; then
      echo "FAIL: $(basename "$check") on $(basename "$library") does not name '$text':"; echo "$output"
      failures=$((failures + 1))
    fi
  done
}

expect_refusal "$check_ymm" "$stack_moves" \
  'vmovaps %ymm0,0x20(%rsp)' 'vmovdqa -0x40(%rbp),%ymm1' 'vmovapd %ymm2,(%rsp,%rax,1)' 'vmovntps %ymm3,(%rsp)'
# The moves the check must let through are in the same function.
listed="$("$check_ymm" "$objdump" "$stack_moves" 2>&1 | grep -cE '^[[:space:]]*[0-9a-f]+:' || true)"
if [ "$listed" -ne 4 ]; then
  echo "FAIL: check_ymm_stack.sh listed $listed moves, expected the 4 aligned 256-bit stack moves only"
  failures=$((failures + 1))
fi
expect_refusal "$check_pe" "$extra_export" 'helper'
expect_refusal "$check_pe" "$separate_main" 'different functions'
expect_refusal "$check_pe" "$shared_runtime" 'libstdc++-6.dll'

[ "$failures" -eq 0 ] && echo "every faulty DLL refused for its fault"
exit $((failures > 0))
