# The API reference: Doxygen over the headers the libraries install, into <build>/docs/html.
#   cmake --build build --target docs
# The target is not part of `all` (each run rewrites some 15 MB of pages), and exists only when
# Doxygen is installed; the test Docs.ApiReferenceBuildsWithoutWarnings (tests/CMakeLists.txt) runs
# the same settings and fails on any warning. Include this file after the libraries' folders, so
# that their targets exist.
#
# Installing puts the README, the guide and its snippets into <prefix>/share/doc/kxPluginHost/,
# and the API reference into its api/ folder when the docs target was built before.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/snippets DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/api OPTIONAL)
find_package(Doxygen QUIET)

if(DOXYGEN_FOUND)
  # The installed headers are the libraries' own headers but the private `_p.h` ones (the generated
  # export headers only define the export macros, which the reference leaves out).
  set(KX_DOCS_HEADERS)
  set(KX_DOCS_INCLUDE_DIRS)
  foreach(lib kxPlatform kxPlatformWidgets kxPluginHost kxPluginHostWidgets kxCommon kxCommonWidgets)
    if(NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(sources ${lib} SOURCES)
    get_target_property(dir ${lib} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.h$" AND NOT source MATCHES "_p\\.h$")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE header)
        list(APPEND KX_DOCS_HEADERS ${header})
        cmake_path(GET header PARENT_PATH header_dir)
        list(APPEND KX_DOCS_INCLUDE_DIRS ${header_dir})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES KX_DOCS_HEADERS)
  list(REMOVE_DUPLICATES KX_DOCS_INCLUDE_DIRS)

  # The main page says what the library is and leads to its main classes.
  set(KX_DOCS_MAINPAGE ${PROJECT_SOURCE_DIR}/docs/mainpage.md)
  set(KX_DOCS_OUTPUT_DIR ${PROJECT_BINARY_DIR}/docs)
  # The guide stays a Markdown file of the source tree (read as it is, or on a code host): its
  # tables of error texts are more than Doxygen's Markdown reads without complaint.
  set(KX_DOCS_INPUT_LIST ${KX_DOCS_MAINPAGE} ${KX_DOCS_HEADERS})
  list(JOIN KX_DOCS_INPUT_LIST "\" \\\n                         \"" KX_DOCS_INPUT)
  set(KX_DOCS_INPUT "\"${KX_DOCS_INPUT}\"")
  list(JOIN KX_DOCS_INCLUDE_DIRS "\" \"" KX_DOCS_INCLUDE_DIRS)
  set(KX_DOCS_INCLUDE_DIRS "\"${KX_DOCS_INCLUDE_DIRS}\"")

  set(KX_DOCS_DOXYFILE ${PROJECT_BINARY_DIR}/Doxyfile)
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${KX_DOCS_DOXYFILE} @ONLY)

  # Doxygen writes its warnings to the log only; the target shows them after the run.
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KX_DOCS_OUTPUT_DIR}
    COMMAND Doxygen::doxygen ${KX_DOCS_DOXYFILE}
    COMMAND ${CMAKE_COMMAND} -E cat ${KX_DOCS_OUTPUT_DIR}/doxygen-warnings.log
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DEPENDS ${KX_DOCS_DOXYFILE} ${KX_DOCS_INPUT_LIST}
    COMMENT "API reference in ${KX_DOCS_OUTPUT_DIR}/html"
    VERBATIM)
endif()
