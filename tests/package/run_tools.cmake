# Developer tooling against an installed copy, as a developer meets it:
#  1. LibPathSetup /REGISTER /CMAKE makes find_package(kxPluginHost) work in a project that names
#     no prefix, and /UNREGISTER /CMAKE takes that back (a private HOME keeps the real user
#     registry untouched);
#  2. kxpluginwizard, given every option on the command line, creates a package plugin project and
#     a library plugin project; each builds against the installed package, and kxhost loads the
#     plugin from the build folder (reading the generated .plg file), lists its commands and runs
#     one;
#  3. without installation settings or --common-dir the installed wizard takes the templates
#     installed beside it;
#  4. what the README and the guide name is installed: the documentation, the example programs
#     and the sample plugins, which the installed hosts load; the README's Designer command starts
#     Designer with the installed Designer plugin (when Designer is installed).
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

# 3. The installed wizard finds its own templates (no settings, no --common-dir).
file(MAKE_DIRECTORY "${work}/registry-none")
run(${CMAKE_COMMAND} -E env --unset=CMAKE_PREFIX_PATH "HOME=${work}/home" "KX_REGISTRY_DIR=${work}/registry-none"
    "${prefix}/bin/kxpluginwizard" --folder "${projects}/Own" --name Own --type library)
expect("${out}" "^Project: ${projects}/Own/CMakeLists.txt\n$")
foreach(file CMakeLists.txt Own.cpp Own.h Own.kxform Own.plg)
  if(NOT EXISTS "${projects}/Own/${file}")
    message(FATAL_ERROR "the wizard without settings wrote no ${file}")
  endif()
endforeach()

# 4. The documentation, the example programs and the sample plugins.
file(GLOB_RECURSE base_module "${prefix}/*/kxPluginHost/plugins/Base.bpl")
if(NOT base_module)
  message(FATAL_ERROR "the sample plugins are not installed")
endif()
get_filename_component(samples "${base_module}" DIRECTORY)
foreach(file share/doc/kxPluginHost/README.md share/doc/kxPluginHost/guide.md
             share/doc/kxPluginHost/snippets/host_minimal.cpp share/doc/kxPluginHost/snippets/package_plugin.kxform
             bin/kxhost bin/kxdesk bin/kxoptions bin/kxsysinfo bin/kxtrayhost bin/kxpluginwizard bin/LibPathSetup)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(file Base.bpl Base.plg Hello.bpl Hello.plg Report.bpl Report.plg Calc.dll Calc.plg)
  if(NOT EXISTS "${samples}/${file}")
    message(FATAL_ERROR "sample plugin not installed: ${file}")
  endif()
endforeach()
# The API reference goes along when it was built.
if(EXISTS "${BINARY_DIR}/docs/html/index.html" AND NOT EXISTS "${prefix}/share/doc/kxPluginHost/api/index.html")
  message(FATAL_ERROR "the API reference was built but not installed")
endif()
set(gui ${env} QT_QPA_PLATFORM=offscreen)
run(${gui} "${prefix}/bin/kxhost" --folder "${samples}/*.bpl" --quiet --exec Hello Greet Name=World)
expect("${out}" "Greeting = Hello, World!")
run(${gui} "${prefix}/bin/kxhost" --folder "${samples}/*.dll" --quiet --exec Calc Multiply X=6 Y=7)
expect("${out}" "Product = 42")
run(${gui} "${prefix}/bin/kxsysinfo" "${samples}/Calc.dll")
expect("${out}" "Version resource of ${samples}/Calc.dll")
# kxoptions without arguments seeds its store from the installed samples, then closes unsaved.
execute_process(COMMAND ${gui} "${prefix}/bin/kxoptions" --quit-after 0 RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
file(READ "${prefix}/bin/kxoptions.ini" ini)
expect("${rc}|${ini}" "^1\\|.*\\[PLUGIN.Base\\].*\\[PLUGIN.Calc\\]")

# The README's Designer command, with the prefix it names replaced by this one.
file(READ "${SOURCE_DIR}/../../README.md" readme)
string(REGEX MATCH "\nQT_PLUGIN_PATH=([^ \n]+) ([^ \n]+)\n" designer_line "${readme}")
if(NOT designer_line)
  message(FATAL_ERROR "the README names no Designer command")
endif()
string(REPLACE "/opt/kx" "${prefix}" plugin_path "${CMAKE_MATCH_1}")
set(designer "${CMAKE_MATCH_2}")
if(EXISTS "${designer}")
  # Designer keeps running: it is stopped after it had the time to load its plugins.
  execute_process(COMMAND ${gui} "QT_PLUGIN_PATH=${plugin_path}" QT_DEBUG_PLUGINS=1 "${designer}"
                  TIMEOUT 30 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect("${err}" "${plugin_path}/designer/kxPluginHostdcl.so\" loaded library")
else()
  message(STATUS "${designer} is not installed (apt-get install designer-qt6): the Designer command is not tried")
endif()
