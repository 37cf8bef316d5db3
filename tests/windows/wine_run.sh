#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# Runs a program of the Windows build under wine, in the build's own wine
# prefix (never ~/.wine). CTest calls it for every test program:
#   wine_run.sh PREFIX PROGRAM [ARGUMENTS...]
# scripts/test-windows.sh creates the prefix and keeps one wineserver
# running for the whole run; without that, each program would start and
# stop its own server, seconds apiece.
set -euo pipefail
export WINEPREFIX="$1"
shift
# No debug channels, and no offer to install Mono or Gecko into the prefix.
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$WINEPREFIX"
exec wine "$@"
