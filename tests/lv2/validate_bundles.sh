#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Each bundle's data against the installed LV2 vocabularies (lv2-dev), with
# lv2_validate (sord_validate underneath): any error or warning fails.
set -euo pipefail
status=0
for bundle in "$@"; do
  report="$(lv2_validate "$bundle"/*.ttl 2>&1)" || status=1
  echo "== $bundle"
  echo "$report"
  if grep -Eq "^(error|warning)" <<<"$report" || ! grep -q "Found 0 errors" <<<"$report"; then status=1; fi
done
exit $status
