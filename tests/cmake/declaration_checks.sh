#!/usr/bin/env bash
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# mossgarden_add_plugin refuses a declaration it cannot build, naming what
# is missing, instead of building some format nobody asked for:
#   declaration_checks.sh SOURCE
# Each case configures a scratch project that declares one plug-in.
set -euo pipefail
source_dir="$1"
scratch="$(mktemp -d /tmp/mossgarden-declaration-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
failures=0

# case <arguments after the name> | <text the configure error must hold>
cases=(
  "DSP_DIR dsp DSP_SOURCES a.cpp|needs DSP_DIR and FORMATS"
  "FORMATS vst2|needs DSP_DIR and FORMATS"
  "DSP_DIR dsp FORMATS vst2 au|no format au"
  "DSP_DIR dsp FORMATS lv2|lv2 needs LV2_URI"
  "OUTPUT Probe DSP_DIR dsp FORMATS vst2|unknown arguments OUTPUT;Probe"
)
for entry in "${cases[@]}"; do
  arguments="${entry%%|*}"
  expected="${entry#*|}"
  project="$scratch/project"
  rm -rf "$project" "$scratch/build"
  mkdir -p "$project"
  cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.22)
project(DeclarationCheck LANGUAGES CXX)
set(MOSSGARDEN_LV2 ON)
include(${source_dir}/cmake/MossgardenPlugin.cmake)
mossgarden_add_plugin(probe $arguments)
CMAKE
  if cmake -S "$project" -B "$scratch/build" >"$scratch/log" 2>&1; then
    echo "FAIL: mossgarden_add_plugin(probe $arguments) configured" >&2
    failures=$((failures + 1))
  elif ! tr -s ' \n' ' ' <"$scratch/log" | grep -qF -- "$expected"; then
    echo "FAIL: mossgarden_add_plugin(probe $arguments) did not say '$expected':" >&2
    cat "$scratch/log" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
