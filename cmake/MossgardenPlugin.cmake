# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# mossgarden_plugin_library(<name>
#     DSP_DIR <folder holding mydsp.h>
#     DSP_SOURCES <sources of that DSP>...
#     [OUTPUT_NAME <library file name without .so>]
#     [FORMAT_SOURCES <format layer sources>...]
#     [FORMAT_LIBRARIES <libraries the format layer needs>...]
#     [VERSION_SCRIPT <linker version script naming the entry symbols>]
#     [OUTPUT_DIRECTORY <folder the library is written to>]
#     [SUFFIX <file name ending, when not the platform's own>])
#
# The one way a plug-in library is built, for the product and for every test
# DSP alike, in every format. Without the FORMAT_ options it is the VST 2.4
# edition (plugin/ over vst/, exporting VSTPluginMain). It makes two targets:
#   <name>_shell  the host layer (synth/, core/'s instance and the format
#                 layer) compiled against that DSP, as objects that tests may
#                 link directly;
#   <name>        the loadable library: the version script's symbols are its
#                 only exported ones, every other symbol (the C++ runtime's
#                 included) is local, and libstdc++ and libgcc are linked in
#                 statically so that a host built with another toolchain or
#                 C++ runtime neither clashes with nor supplies our runtime.
#                 It is marked never to be unmapped (see below).
# On Windows every edition takes the same rules in their PE form (see the
# function at the end): a DLL exporting what the .def file beside the version
# script names.
include(${CMAKE_CURRENT_LIST_DIR}/MossgardenSources.cmake)

function(mossgarden_plugin_library name)
  cmake_parse_arguments(ARG "" "DSP_DIR;OUTPUT_NAME;VERSION_SCRIPT;OUTPUT_DIRECTORY;SUFFIX"
    "DSP_SOURCES;FORMAT_SOURCES;FORMAT_LIBRARIES" ${ARGN})
  set(root ${PROJECT_SOURCE_DIR})
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${name})
  endif()
  if(NOT ARG_FORMAT_SOURCES)
    set(ARG_FORMAT_SOURCES ${MOSSGARDEN_VST_EDITION_SOURCES})
    set(ARG_FORMAT_LIBRARIES mossgarden_vst)
    set(ARG_VERSION_SCRIPT ${root}/cmake/plugin.map)
  endif()

  add_library(${name}_shell OBJECT
    ${ARG_DSP_SOURCES} ${MOSSGARDEN_SYNTH_SOURCES} ${MOSSGARDEN_CORE_INSTANCE_SOURCES} ${ARG_FORMAT_SOURCES})
  target_include_directories(${name}_shell PUBLIC ${ARG_DSP_DIR} ${MOSSGARDEN_SHELL_INCLUDE_DIRS})
  target_link_libraries(${name}_shell PUBLIC mossgarden_controls mossgarden_core ${ARG_FORMAT_LIBRARIES})

  add_library(${name} MODULE $<TARGET_OBJECTS:${name}_shell>)
  target_link_libraries(${name} PRIVATE mossgarden_controls mossgarden_core ${ARG_FORMAT_LIBRARIES})
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  if(ARG_SUFFIX)
    set_target_properties(${name} PROPERTIES SUFFIX ${ARG_SUFFIX})
  endif()
  if(WIN32)
    # Each version script has its .def counterpart beside it.
    string(REGEX REPLACE "\\.map$" ".def" exports_def ${ARG_VERSION_SCRIPT})
    mossgarden_windows_plugin_link(${name} ${ARG_OUTPUT_NAME} ${exports_def})
    return()
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${ARG_OUTPUT_NAME}
    LINK_DEPENDS ${ARG_VERSION_SCRIPT})
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${ARG_VERSION_SCRIPT}
    -Wl,--exclude-libs,ALL
    -Wl,-O1
    -Wl,--as-needed
    -Wl,-z,nodelete)
  # -z nodelete: once loaded, the library stays mapped until the process
  # ends, and a later dlopen of the same file reuses it. The C++ runtime
  # linked in above allocates its emergency exception pool (72,704 bytes)
  # when the library is loaded and never frees it, so every dlclose that
  # really unmapped the library would lose that memory; hosts that scan,
  # reload or sandbox plug-ins load and unload hundreds of times. Freeing
  # the pool from an unload hook instead would lean on a runtime-internal
  # function made for memory checkers, and would mend only the one
  # allocation known today; staying mapped means nothing the runtime sets up
  # at load is ever set up twice or left pointing into unmapped code. The
  # cost: 260 KB of code stay mapped after the last unload, static
  # destructors run at exit rather than at dlclose (the plug-in keeps no
  # global state), and a host picks up a rebuilt file at the same path only
  # in a new process.
  if(NOT MOSSGARDEN_SANITIZE AND NOT MOSSGARDEN_THREAD_SANITIZE)
    # Sanitizer runtimes come from the host executable, so only a plain build
    # can insist that the library resolves every symbol itself.
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc -Wl,-z,defs)
  endif()
endfunction()

# The Windows form of the same rules (called above): the .def file names the
# only exports (plugin.def: VSTPluginMain and main); the C++ runtime, libgcc and
# winpthread are linked in statically, so the DLL imports only system DLLs;
# the DLL pins itself when loaded, the counterpart of -z nodelete
# (plugin/DllMain.cpp); optimised builds are stripped. After each link the
# DLL's code is checked for aligned 256-bit moves to or from the stack
# (check_ymm_stack.sh), which the Win64 stack's 16-byte alignment would turn
# into a crash.
function(mossgarden_windows_plugin_link name output_name exports_def)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${output_name}
    LINK_DEPENDS ${exports_def})
  target_sources(${name} PRIVATE ${exports_def} ${MOSSGARDEN_WINDOWS_PLUGIN_SOURCES})
  target_link_options(${name} PRIVATE -static -Wl,--exclude-libs,ALL -Wl,-O1
    $<$<CONFIG:Release,MinSizeRel>:-s>)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/check_ymm_stack.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:${name}>
    VERBATIM)
endfunction()

# mossgarden_clap_library(<name> DSP_DIR ... DSP_SOURCES ... [OUTPUT_NAME ...])
#
# The CLAP edition of a DSP through the one build function above:
# <OUTPUT_NAME>.clap exporting clap_entry alone.
function(mossgarden_clap_library name)
  mossgarden_plugin_library(${name} ${ARGN}
    FORMAT_SOURCES ${MOSSGARDEN_CLAP_EDITION_SOURCES}
    VERSION_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/clap.map
    SUFFIX .clap)
endfunction()
