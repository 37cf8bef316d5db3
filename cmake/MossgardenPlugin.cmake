# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
# mossgarden_add_plugin(<name>
#     DSP_DIR <folder holding mydsp.h>
#     DSP_SOURCES <sources of that DSP>...
#     FORMATS <vst2 | vst3 | clap | lv2>...
#     [OUTPUT_NAME <file name, without its ending; default <name>>]
#     [INCLUDE_DIRS <further folders the DSP's headers need>...]
#     [LV2_URI <the plug-in's URI>]            (required with lv2)
#     [LV2_CLASS <lv2core class, e.g. ReverbPlugin>])
#
# The one declaration of a plug-in: the product and every test DSP are built
# through it, each in the formats it names (there is no default format). A
# format this build leaves out (lv2 with MOSSGARDEN_LV2 off) is skipped.
#
# Targets, for a plug-in called <name>:
#   <name>_shell       the DSP and synth/ compiled against it, as objects;
#   <name>_instance    core/'s instance over that DSP (the editions after
#                      VST 2.4 stand on it), as objects;
#   <name>_<format>_layer  the format's translation, as objects;
#   in-process tests link the objects they need from these three;
#   <name>_vst2        lib/<OUTPUT_NAME>.so, exporting VSTPluginMain;
#   <name>_vst3        lib/<OUTPUT_NAME>.vst3/Contents/<platform>/<OUTPUT_NAME>.so
#                      (x86_64-linux, aarch64-linux: MOSSGARDEN_VST3_PLATFORM_FOLDER),
#                      exporting GetPluginFactory, ModuleEntry and ModuleExit
#                      (on Windows .../x86_64-win/<OUTPUT_NAME>.vst3 with
#                      GetPluginFactory, InitDll and ExitDll);
#   <name>_clap        lib/<OUTPUT_NAME>.clap, exporting clap_entry;
#   <name>_lv2         the binary of the bundle lib/<OUTPUT_NAME>.lv2, exporting
#                      lv2_descriptor; <name>_lv2_data writes the bundle's
#                      manifest.ttl and <OUTPUT_NAME>.ttl from the DSP's own
#                      declarations, <name>_lv2_bundle is the written bundle,
#                      and <name>_LV2_BUNDLE_DIR is set in the caller's scope.
#
# Every loadable library follows the same rules: the version script's
# symbols (cmake/<format>.map) are its only exported ones, every other symbol
# (the C++ runtime's included) is local, and libstdc++ and libgcc are linked
# in statically so that a host built with another toolchain or C++ runtime
# neither clashes with nor supplies our runtime. It is marked never to be
# unmapped (see mossgarden_plugin_link). On Windows the same rules take their
# PE form: a DLL exporting what the .def file beside the version script
# names (see mossgarden_windows_plugin_link).
include(${CMAKE_CURRENT_LIST_DIR}/MossgardenSources.cmake)

set(MOSSGARDEN_PLUGIN_FORMATS vst2 vst3 clap lv2)

function(mossgarden_add_plugin name)
  cmake_parse_arguments(ARG "" "DSP_DIR;OUTPUT_NAME;LV2_URI;LV2_CLASS" "DSP_SOURCES;FORMATS;INCLUDE_DIRS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mossgarden_add_plugin(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_DSP_DIR OR NOT ARG_FORMATS)
    message(FATAL_ERROR "mossgarden_add_plugin(${name}) needs DSP_DIR and FORMATS")
  endif()
  foreach(format IN LISTS ARG_FORMATS)
    if(NOT format IN_LIST MOSSGARDEN_PLUGIN_FORMATS)
      message(FATAL_ERROR "mossgarden_add_plugin(${name}): no format ${format} (one of ${MOSSGARDEN_PLUGIN_FORMATS})")
    endif()
  endforeach()
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${name})
  endif()
  # The DSP's own folder goes first, so that its mydsp.h is the one found
  # (dsp/, later in the list, has the reverb's).
  set(dsp_include_dirs ${ARG_DSP_DIR} ${ARG_INCLUDE_DIRS} ${MOSSGARDEN_SHELL_INCLUDE_DIRS})

  add_library(${name}_shell OBJECT ${ARG_DSP_SOURCES} ${MOSSGARDEN_SYNTH_SOURCES})
  target_include_directories(${name}_shell PUBLIC ${dsp_include_dirs})
  target_link_libraries(${name}_shell PUBLIC mossgarden_controls mossgarden_core)
  add_library(${name}_instance OBJECT ${MOSSGARDEN_CORE_INSTANCE_SOURCES})
  target_link_libraries(${name}_instance PUBLIC ${name}_shell)

  if(vst2 IN_LIST ARG_FORMATS)
    # The VST 2.4 edition stands on vst/'s effect classes, not on core/'s
    # instance.
    add_library(${name}_vst2_layer OBJECT ${MOSSGARDEN_VST2_EDITION_SOURCES})
    target_include_directories(${name}_vst2_layer PUBLIC ${MOSSGARDEN_ROOT}/vst2)
    target_link_libraries(${name}_vst2_layer PUBLIC ${name}_shell mossgarden_vst)
    add_library(${name}_vst2 MODULE $<TARGET_OBJECTS:${name}_shell> $<TARGET_OBJECTS:${name}_vst2_layer>)
    target_link_libraries(${name}_vst2 PRIVATE mossgarden_controls mossgarden_core mossgarden_vst)
    mossgarden_plugin_link(${name}_vst2 ${ARG_OUTPUT_NAME} vst2)
  endif()

  if(vst3 IN_LIST ARG_FORMATS)
    mossgarden_plugin_edition(${name} vst3 "${MOSSGARDEN_VST3_EDITION_SOURCES}")
    if(WIN32)
      set_target_properties(${name}_vst3 PROPERTIES SUFFIX .vst3
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/${ARG_OUTPUT_NAME}.vst3/Contents/${MOSSGARDEN_VST3_PLATFORM_FOLDER})
    else()
      set_target_properties(${name}_vst3 PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/${ARG_OUTPUT_NAME}.vst3/Contents/${MOSSGARDEN_VST3_PLATFORM_FOLDER})
    endif()
    mossgarden_plugin_link(${name}_vst3 ${ARG_OUTPUT_NAME} vst3)
  endif()

  if(clap IN_LIST ARG_FORMATS)
    mossgarden_plugin_edition(${name} clap "${MOSSGARDEN_CLAP_EDITION_SOURCES}")
    set_target_properties(${name}_clap PROPERTIES SUFFIX .clap)
    mossgarden_plugin_link(${name}_clap ${ARG_OUTPUT_NAME} clap)
  endif()

  if(lv2 IN_LIST ARG_FORMATS AND MOSSGARDEN_LV2)
    if(NOT ARG_LV2_URI)
      message(FATAL_ERROR "mossgarden_add_plugin(${name}): lv2 needs LV2_URI")
    endif()
    set(bundle_dir ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/${ARG_OUTPUT_NAME}.lv2)
    mossgarden_plugin_edition(${name} lv2 "${MOSSGARDEN_LV2_EDITION_SOURCES}")
    target_link_libraries(${name}_lv2_layer PUBLIC PkgConfig::LV2)
    target_link_libraries(${name}_lv2 PRIVATE PkgConfig::LV2)
    target_compile_definitions(${name}_lv2_layer PRIVATE MOSSGARDEN_LV2_URI="${ARG_LV2_URI}")
    set_target_properties(${name}_lv2 PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${bundle_dir})
    mossgarden_plugin_link(${name}_lv2 ${ARG_OUTPUT_NAME} lv2)

    add_executable(${name}_lv2_data ${MOSSGARDEN_ROOT}/lv2/WriteBundleData.cpp)
    target_include_directories(${name}_lv2_data PRIVATE ${MOSSGARDEN_ROOT}/lv2)
    target_link_libraries(${name}_lv2_data PRIVATE ${name}_shell ${name}_instance PkgConfig::LV2)
    add_custom_command(
      OUTPUT ${bundle_dir}/manifest.ttl ${bundle_dir}/${ARG_OUTPUT_NAME}.ttl
      COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_dir}
      COMMAND ${name}_lv2_data ${bundle_dir} ${ARG_LV2_URI} ${ARG_OUTPUT_NAME}.so ${ARG_OUTPUT_NAME}.ttl ${ARG_LV2_CLASS}
      DEPENDS ${name}_lv2_data
      COMMENT "Writing the data of ${ARG_OUTPUT_NAME}.lv2"
      VERBATIM)
    add_custom_target(${name}_lv2_bundle ALL
      DEPENDS ${bundle_dir}/manifest.ttl ${bundle_dir}/${ARG_OUTPUT_NAME}.ttl)
    add_dependencies(${name}_lv2_bundle ${name}_lv2)
    set(${name}_LV2_BUNDLE_DIR ${bundle_dir} PARENT_SCOPE)
  endif()
endfunction()

# An edition on core/'s instance (VST3, CLAP, LV2): its translation as the
# objects <name>_<format>_layer, and the library <name>_<format> of the
# shell's, the instance's and those objects.
function(mossgarden_plugin_edition name format sources)
  add_library(${name}_${format}_layer OBJECT ${sources})
  target_include_directories(${name}_${format}_layer PUBLIC ${MOSSGARDEN_ROOT}/${format})
  target_link_libraries(${name}_${format}_layer PUBLIC ${name}_shell)
  add_library(${name}_${format} MODULE
    $<TARGET_OBJECTS:${name}_shell> $<TARGET_OBJECTS:${name}_instance> $<TARGET_OBJECTS:${name}_${format}_layer>)
  target_link_libraries(${name}_${format} PRIVATE mossgarden_controls mossgarden_core)
endfunction()

# mossgarden_plugin_link(<target> <output name> <format>): the link rules
# above, with cmake/<format>.map (cmake/<format>.def on Windows).
function(mossgarden_plugin_link target output_name format)
  set(version_script ${MOSSGARDEN_ROOT}/cmake/${format}.map)
  if(WIN32)
    mossgarden_windows_plugin_link(${target} ${output_name} ${MOSSGARDEN_ROOT}/cmake/${format}.def)
    return()
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${output_name} LINK_DEPENDS ${version_script})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${version_script}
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
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,-z,defs)
  endif()
endfunction()

# The Windows form of the same rules (called above): the .def file names the
# only exports (vst2.def: VSTPluginMain and main); the C++ runtime, libgcc and
# winpthread are linked in statically, so the DLL imports only system DLLs;
# the DLL pins itself when loaded, the counterpart of -z nodelete
# (core/DllMain.cpp); optimised builds are stripped. After each link the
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
