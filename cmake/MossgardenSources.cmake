# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# The plug-in's sources, listed once for every build that compiles them: the
# main project (each folder's library and mossgarden_add_plugin) and the
# fuzz targets' separate clang project (fuzz/CMakeLists.txt). A new source
# file goes here, and nowhere else.
get_filename_component(MOSSGARDEN_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(_root ${MOSSGARDEN_ROOT})

# vst/: the VST 2.4 binary interface and the effect base classes.
set(MOSSGARDEN_VST_SOURCES
  ${_root}/vst/AudioEffect.cpp
  ${_root}/vst/AudioEffectX.cpp)

# controls/: the control objects and the collector.
set(MOSSGARDEN_CONTROLS_SOURCES
  ${_root}/controls/vstUIObject.cpp
  ${_root}/controls/vstUI.cpp)

# core/: the format-neutral layer, less its instance (below).
set(MOSSGARDEN_CORE_SOURCES
  ${_root}/core/RateGuard.cpp
  ${_root}/core/ParameterTable.cpp
  ${_root}/core/StateFormat.cpp
  ${_root}/core/Identity.cpp
  ${_root}/core/TimedEvent.cpp)

# The host layer holds its DSP by its class, so these are compiled once per
# DSP, against that DSP's mydsp.h: synth/, core/'s instance, and each
# format's edition (vst2/, the VST 2.4 edition's unit "Mossgarden"; lv2/;
# vst3/; clap/).
set(MOSSGARDEN_SYNTH_SOURCES
  ${_root}/synth/Voice.cpp
  ${_root}/synth/VoicePool.cpp)
set(MOSSGARDEN_VST2_EDITION_SOURCES
  ${_root}/vst2/Mossgarden.cpp)
# Linked into every Windows plug-in DLL besides: its load hook.
set(MOSSGARDEN_WINDOWS_PLUGIN_SOURCES
  ${_root}/core/DllMain.cpp)
# core/'s instance, which the format editions after VST 2.4 are built on.
set(MOSSGARDEN_CORE_INSTANCE_SOURCES
  ${_root}/core/PluginInstance.cpp)
# lv2/: the LV2 edition's binary.
set(MOSSGARDEN_LV2_EDITION_SOURCES
  ${_root}/lv2/Lv2Plugin.cpp)
# vst3/: the VST3 edition's translation.
set(MOSSGARDEN_VST3_EDITION_SOURCES
  ${_root}/vst3/Vst3Effect.cpp
  ${_root}/vst3/Vst3Factory.cpp)
# clap/: the CLAP edition's translation.
set(MOSSGARDEN_CLAP_EDITION_SOURCES
  ${_root}/clap/ClapPlugin.cpp)
# Where the host layer finds its headers. The DSP's own folder goes before
# these, so that its mydsp.h is the one found (dsp/ has the reverb's). Each
# edition adds its own folder (and the VST 2.4 edition vst/).
set(MOSSGARDEN_SHELL_INCLUDE_DIRS
  ${_root}/dsp
  ${_root}/synth
  ${_root}/core
  ${_root}/controls
  ${CMAKE_BINARY_DIR}/generated)

# core/ includes Version.h, which is written here from the version that
# project() states in the top-level CMakeLists.txt, the one place it is set.
# A build of its own (the fuzz targets') reads it from that same line.
function(_mossgarden_write_version_header)
  if(PROJECT_NAME STREQUAL "Mossgarden")
    set(version ${PROJECT_VERSION})
  else()
    file(STRINGS ${MOSSGARDEN_ROOT}/CMakeLists.txt line REGEX "^project\\(Mossgarden VERSION ")
    string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" version "${line}")
  endif()
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "the top-level project() states no MAJOR.MINOR.PATCH version")
  endif()
  set(PROJECT_VERSION ${version})
  set(PROJECT_VERSION_MAJOR ${CMAKE_MATCH_1})
  set(PROJECT_VERSION_MINOR ${CMAKE_MATCH_2})
  set(PROJECT_VERSION_PATCH ${CMAKE_MATCH_3})
  configure_file(${MOSSGARDEN_ROOT}/cmake/Version.h.in ${CMAKE_BINARY_DIR}/generated/Version.h @ONLY)
endfunction()
_mossgarden_write_version_header()

# dsp/: the reverb. On x86-64 its AVX render and the processor check that
# chooses it come too; AArch64 has one vector render, in ReverbKernel.cpp.
set(MOSSGARDEN_REVERB_SOURCES
  ${_root}/dsp/mydsp.cpp
  ${_root}/dsp/ReverbKernel.cpp)
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  list(APPEND MOSSGARDEN_REVERB_SOURCES
    ${_root}/dsp/ReverbKernelAvx.cpp
    ${_root}/dsp/CpuFeatures.cpp)
endif()

unset(_root)
