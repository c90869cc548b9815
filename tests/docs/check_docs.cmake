# The API reference builds without a warning: Doxygen runs with the docs target's settings into a
# folder of its own (so that it never races a `docs` build), and any line in its warning log, or
# any warning it prints about the settings themselves, fails the test.
#   cmake -DDOXYGEN=<doxygen> -DDOXYFILE=<build>/Doxyfile -DWORK_DIR=<folder> -P check_docs.cmake
set(max_shown 50)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(log "${WORK_DIR}/doxygen-warnings.log")
file(WRITE "${WORK_DIR}/Doxyfile"
     "@INCLUDE = \"${DOXYFILE}\"\nOUTPUT_DIRECTORY = \"${WORK_DIR}\"\nWARN_LOGFILE = \"${log}\"\n")

execute_process(COMMAND "${DOXYGEN}" "${WORK_DIR}/Doxyfile" WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "doxygen failed (${rc}):\n${out}\n${err}")
endif()

set(warnings "")
if(EXISTS "${log}")
  file(STRINGS "${log}" warnings)
endif()
# Doxygen reports problems with the settings on the console, not in the log.
string(REGEX MATCHALL "[^\n]*(warning|error)[^\n]*" console "${err}")
list(APPEND warnings ${console})
list(LENGTH warnings count)
if(count GREATER 0)
  list(SUBLIST warnings 0 ${max_shown} shown)
  list(JOIN shown "\n" shown)
  # NOTICE prints the lines as they are; FATAL_ERROR would rewrap them.
  message(NOTICE "${shown}")
  message(FATAL_ERROR "${count} lines of Doxygen warnings (the first ${max_shown} at most above)")
endif()
if(NOT EXISTS "${WORK_DIR}/html/index.html")
  message(FATAL_ERROR "doxygen wrote no ${WORK_DIR}/html/index.html")
endif()
message(STATUS "API reference built without warnings in ${WORK_DIR}/html")
