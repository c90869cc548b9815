# Installs the project into a fresh prefix, then configures, builds and runs a separate project
# that finds it with find_package(kxPluginHost).
set(work "${BINARY_DIR}/package-test")
file(REMOVE_RECURSE "${work}")
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  message("${out}")
endfunction()
run(${CMAKE_COMMAND} --install "${BINARY_DIR}" --prefix "${work}/prefix")
# Built without optimisation and fully optimised: what a consumer links must not depend on it.
foreach(level O0 O3)
  if(level STREQUAL "O0")
    set(flags "-O0 -g")
  else()
    set(flags "-O3 -DNDEBUG")
  endif()
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${work}/build-${level}" -DCMAKE_PREFIX_PATH=${work}/prefix
      -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=${flags}")
  run(${CMAKE_COMMAND} --build "${work}/build-${level}" -j2)
  run("${work}/build-${level}/consumer_host")
endforeach()
