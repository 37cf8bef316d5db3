# mossgarden_plugin_library(<name>
#     DSP_DIR <folder holding mydsp.h>
#     DSP_SOURCES <sources of that DSP>...
#     [OUTPUT_NAME <library file name without .so>])
#
# The one way a plug-in library is built, for the product and for every test
# DSP alike. It makes two targets:
#   <name>_shell  the host layer (synth/ and plugin/) compiled against that
#                 DSP, as objects that tests may link directly;
#   <name>        the loadable library: VSTPluginMain is its only exported
#                 symbol, every other symbol (the C++ runtime's included) is
#                 local, and libstdc++ and libgcc are linked in statically so
#                 that a host built with another toolchain or C++ runtime
#                 neither clashes with nor supplies our runtime.
function(mossgarden_plugin_library name)
  cmake_parse_arguments(ARG "" "DSP_DIR;OUTPUT_NAME" "DSP_SOURCES" ${ARGN})
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${name})
  endif()
  set(root ${PROJECT_SOURCE_DIR})

  add_library(${name}_shell OBJECT
    ${ARG_DSP_SOURCES}
    ${root}/synth/Voice.cpp
    ${root}/synth/VoicePool.cpp
    ${root}/plugin/Mossgarden.cpp)
  target_include_directories(${name}_shell PUBLIC ${ARG_DSP_DIR} ${root}/dsp ${root}/synth ${root}/plugin)
  target_link_libraries(${name}_shell PUBLIC mossgarden_controls mossgarden_vst)

  add_library(${name} MODULE $<TARGET_OBJECTS:${name}_shell>)
  target_link_libraries(${name} PRIVATE mossgarden_controls mossgarden_vst)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${ARG_OUTPUT_NAME}
    LINK_DEPENDS ${root}/cmake/plugin.map)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${root}/cmake/plugin.map
    -Wl,--exclude-libs,ALL
    -Wl,-O1
    -Wl,--as-needed)
  if(NOT MOSSGARDEN_SANITIZE AND NOT MOSSGARDEN_THREAD_SANITIZE)
    # Sanitizer runtimes come from the host executable, so only a plain build
    # can insist that the library resolves every symbol itself.
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc -Wl,-z,defs)
  endif()
endfunction()
