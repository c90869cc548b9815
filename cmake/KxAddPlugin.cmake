# kx_add_plugin(<name> KIND package|library SOURCES <files...> [FORM <file>] [CLASS <class>]
#               [VERSION_INFO <kx_add_version_info settings...>])
#
# Builds a plugin module for kx Plugin Host.
#   package  - links the shared runtime (kxPluginHost::PluginHost) and shares it with the host; the
#              host receives the TkxPlugin object. File name <name>.bpl.
#   library  - self-contained: embeds its own copy of the runtime (kxPluginHost::PluginHostStatic)
#              with every symbol hidden; the host reaches it only through IkxPlugin. File name
#              <name>.dll.
# FORM is the text file with the plugin class's designed contents ("object X: TClass ... end"); it
# is embedded as the class's form resource. Without FORM, CLASS names the plugin class and an
# empty form is embedded. The module's sources call KX_PLUGIN_MODULE(<class>) once.
# Every module gets a version resource (kx_add_version_info(), KxVersionInfo.cmake) made from the
# VERSION_INFO settings, by default the project's version. It records the kx runtime version and
# binary-interface tag the module is compiled against (RUNTIME_RECORD), which the manager checks
# before it loads the module.

include("${CMAKE_CURRENT_LIST_DIR}/KxVersionInfo.cmake")
include(CheckLinkerFlag)

# Relative relocations packed as bitmaps (DT_RELR, GNU ld 2.38 and glibc 2.36 on): a module's
# relocation table, read in full at every load and kept mapped, shrinks to a fifth.
if(NOT DEFINED KX_PACK_RELATIVE_RELOCS)
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" KX_LINKER_PACKS_RELATIVE_RELOCS)
  set(KX_PACK_RELATIVE_RELOCS ${KX_LINKER_PACKS_RELATIVE_RELOCS} CACHE BOOL
      "Link plugin modules with packed relative relocations (they then need glibc 2.36 or later)")
endif()

set(KX_EMBED_FORM_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/KxEmbedForm.cmake" CACHE INTERNAL "")

# kx_embed_form(<target> FORM <file> [KIND package|library])
# Embeds designed contents into any target (a host with plugin classes of its own, a test).
function(kx_embed_form target)
  cmake_parse_arguments(ARG "" "FORM;KIND" "" ${ARGN})
  if(NOT ARG_KIND)
    set(ARG_KIND package)
  endif()
  get_filename_component(form "${ARG_FORM}" ABSOLUTE)
  get_filename_component(stem "${form}" NAME_WE)
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_form.cpp")
  add_custom_command(OUTPUT "${generated}"
    COMMAND ${CMAKE_COMMAND} -DFORM=${form} -DKIND=${ARG_KIND} -DOUTPUT=${generated} -DNO_KIND_MARKER=ON
            -P "${KX_EMBED_FORM_SCRIPT}"
    DEPENDS "${form}" "${KX_EMBED_FORM_SCRIPT}"
    COMMENT "Embedding ${stem} into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${generated}")
endfunction()

function(kx_add_plugin name)
  cmake_parse_arguments(ARG "" "KIND;FORM;CLASS" "SOURCES;VERSION_INFO" ${ARGN})
  if(NOT ARG_KIND STREQUAL "package" AND NOT ARG_KIND STREQUAL "library")
    message(FATAL_ERROR "kx_add_plugin(${name}): KIND must be package or library")
  endif()
  if(NOT ARG_FORM AND NOT ARG_CLASS)
    message(FATAL_ERROR "kx_add_plugin(${name}): give FORM or CLASS")
  endif()

  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.cpp")
  if(ARG_FORM)
    get_filename_component(form "${ARG_FORM}" ABSOLUTE)
    set(form_dep "${form}")
  else()
    set(form "")
    set(form_dep "")
  endif()
  add_custom_command(OUTPUT "${generated}"
    COMMAND ${CMAKE_COMMAND} -DFORM=${form} -DCLASS=${ARG_CLASS} -DKIND=${ARG_KIND} -DOUTPUT=${generated}
            -P "${KX_EMBED_FORM_SCRIPT}"
    DEPENDS ${form_dep} "${KX_EMBED_FORM_SCRIPT}"
    COMMENT "Embedding the designed contents of ${name}"
    VERBATIM)

  add_library(${name} MODULE ${ARG_SOURCES} "${generated}")
  set_target_properties(${name} PROPERTIES PREFIX "" AUTOMOC ON
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # Modules must really unload: no STB_GNU_UNIQUE symbols that would pin them in memory.
  target_compile_options(${name} PRIVATE -fno-gnu-unique)
  if(ARG_KIND STREQUAL "package")
    set_target_properties(${name} PROPERTIES SUFFIX ".bpl")
    target_link_libraries(${name} PRIVATE kxPluginHost::PluginHost)
    # Every library a module depends on is walked each time it is loaded: it depends on none it
    # does not call.
    target_link_options(${name} PRIVATE "LINKER:--as-needed")
  else()
    set_target_properties(${name} PROPERTIES SUFFIX ".dll")
    target_compile_definitions(${name} PRIVATE KX_PLUGIN_KIND_LIBRARY)
    target_link_libraries(${name} PRIVATE kxPluginHost::PluginHostStatic)
    # The embedded runtime stays private to the module: nothing of it is exported or bound to
    # the host's copy. Of it the module carries only what it reaches (the runtime is compiled a
    # section per function), and it depends on no system library it does not call.
    target_compile_options(${name} PRIVATE -ffunction-sections -fdata-sections)
    target_link_options(${name} PRIVATE "LINKER:--exclude-libs,ALL" "LINKER:-Bsymbolic" "LINKER:--gc-sections"
                        "LINKER:--as-needed")
  endif()
  if(KX_PACK_RELATIVE_RELOCS)
    target_link_options(${name} PRIVATE "LINKER:-z,pack-relative-relocs")
  endif()
  kx_add_version_info(${name} ${ARG_VERSION_INFO} RUNTIME_RECORD)
endfunction()
