# Developer tooling against an installed copy, as a developer meets it:
#  1. LibPathSetup /REGISTER /CMAKE makes find_package(kxPluginHost) work in a project that names
#     no prefix, and /UNREGISTER /CMAKE takes that back (a private HOME keeps the real user
#     registry untouched);
#  2. kxpluginwizard, given every option on the command line, creates a package plugin project and
#     a library plugin project; each builds against the installed package, and kxhost loads the
#     plugin from the build folder (reading the generated .plg file), lists its commands and runs
#     one.
set(work "${BINARY_DIR}/tools-test")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/home" "${work}/registry")
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
function(expect text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "expected \"${pattern}\" in:\n${text}")
  endif()
endfunction()

set(prefix "${work}/prefix")
run(${CMAKE_COMMAND} --install "${BINARY_DIR}" --prefix "${prefix}")
set(env ${CMAKE_COMMAND} -E env --unset=CMAKE_PREFIX_PATH "HOME=${work}/home" "KX_REGISTRY_DIR=${work}/registry")

# 1. The CMake package registry.
run(${env} "${prefix}/bin/LibPathSetup" /REGISTER /CMAKE)
run(${env} ${CMAKE_COMMAND} -S "${SOURCE_DIR}/findonly" -B "${work}/find-registered")
expect("${out}" "kxPluginHost found in ${prefix}/")
run(${env} "${prefix}/bin/LibPathSetup" /UNREGISTER /CMAKE)
execute_process(COMMAND ${env} ${CMAKE_COMMAND} -S "${SOURCE_DIR}/findonly" -B "${work}/find-removed"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "find_package(kxPluginHost) still succeeds after /UNREGISTER /CMAKE")
endif()

# 2. The wizard. The installation settings name the installed templates (the machine hive in
#    the private registry folder).
file(WRITE "${work}/registry/HKEY_LOCAL_MACHINE.reg"
     "Windows Registry Editor Version 5.00\r\n\r\n"
     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kex Moor\\KX Plugin Host\\CurrentVersion]\r\n"
     "\"CommonFileDir\"=\"${prefix}/share/kxPluginHost\"\r\n")
set(projects "${work}/projects")
run(${env} "${prefix}/bin/kxpluginwizard" --folder "${projects}/Greeter" --name Greeter --class TGreeterPlugin
    --type package --personality cpp --description "Greets people" --plugin-id "{0C0FFEE0-0000-4000-8000-000000000001}"
    --subsystem-id "{0C0FFEE0-0000-4000-8000-0000000000AA}" --author "Ann Example" --version 1.2 --mandatory)
expect("${out}" "Project: ${projects}/Greeter/CMakeLists.txt")
# The library project takes its templates from the command line instead of the settings, and is
# made twice: the second run keeps the existing files (no --overwrite).
foreach(pass 1 2)
  run(${env} "${prefix}/bin/kxpluginwizard" --folder "${projects}/Adder/" --name Adder --class TAdderPlugin
      --type library --description "Adds greetings" --plugin-id "{0C0FFEE0-0000-4000-8000-000000000002}"
      --subsystem-id "{0C0FFEE0-0000-4000-8000-0000000000AA}" --author "Ann Example" --version 0.9
      --group --common-dir "${prefix}/share/kxPluginHost")
endforeach()
execute_process(COMMAND ${env} "${prefix}/bin/kxpluginwizard" --folder "${projects}/Evil" --name "../Evil"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect("${rc}|${err}" "^1\\|.*Project name \"../Evil\" cannot be used")
if(EXISTS "${projects}/Evil" OR EXISTS "${projects}/Evil.plg")
  message(FATAL_ERROR "a refused project wrote files")
endif()

foreach(project Greeter Adder)
  if(project STREQUAL "Greeter")
    set(kind package)
    set(module Greeter.bpl)
    set(description "Greets people")
  else()
    set(kind library)
    set(module Adder.dll)
    set(description "Adds greetings")
  endif()
  run(${env} ${CMAKE_COMMAND} -S "${projects}/${project}" -B "${projects}/${project}/build"
      "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_BUILD_TYPE=Debug)
  run(${env} ${CMAKE_COMMAND} --build "${projects}/${project}/build" -j2)
  # One mask per run: a ";" would split the argument list here.
  get_filename_component(ext "${module}" LAST_EXT)
  run(${env} QT_QPA_PLATFORM=offscreen "${prefix}/bin/kxhost" --folder "${projects}/${project}/build/*${ext}"
      --commands ${project} --exec ${project} Hello Name=World)
  # The description comes from the .plg file (without it the folder store shows the file name).
  expect("${out}" "${module} \\[${kind}\\] {0C0FFEE0-[0-9A-F-]+} \"${description}\"")
  expect("${out}" "Commands of ${module}:[^\n]*\n[^\n]*Hello")
  expect("${out}" "Greeting = Hello, World, from ${project}!")
endforeach()
