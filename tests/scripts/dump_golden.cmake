# The one golden-file runner: runs DUMP with ARGS (separated by "|", so that
# JSON and lists pass unchanged) and compares what it prints with GOLDEN.
#   STDIN       a file fed to standard input
#   WORKDIR     the folder it runs in (relative paths then print as given)
#   EXPECT_RC   the exit code (0 by default); without GOLDEN only that is checked
#   EACH_IN     a folder: one run per file in it (not *.golden), the file's path
#               appended to ARGS, compared with FILE.golden beside it
#   MASK        "|"-separated JSON fields that measure the run (times, memory):
#               their numbers print as _
#   ROOT_TEXT   a text (a fixture's absolute path) that prints as ROOT
#   SORT_LINES  ON: compare the lines in any order (answers sent concurrently)
# PHPQ_UPDATE_GOLDEN=1 in the environment rewrites the golden files instead,
# as for the C++ golden tests; review the diff.
if(NOT DEFINED EXPECT_RC)
  set(EXPECT_RC 0)
endif()
string(REPLACE "|" ";" args "${ARGS}")
set(update OFF)
if("$ENV{PHPQ_UPDATE_GOLDEN}" STREQUAL "1")
  set(update ON)
endif()

function(run_and_compare golden)
  set(run_args ${args} ${ARGN})
  list(JOIN run_args " " shown)
  set(extra "")
  if(STDIN)
    list(APPEND extra INPUT_FILE ${STDIN})
  endif()
  if(WORKDIR)
    list(APPEND extra WORKING_DIRECTORY ${WORKDIR})
  endif()
  execute_process(COMMAND ${DUMP} ${run_args} ${extra}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL EXPECT_RC)
    message(FATAL_ERROR "${shown}: exit ${rc}, not ${EXPECT_RC}\n${out}${err}")
  endif()
  if(NOT golden)
    return()
  endif()
  if(MASK)
    string(REGEX REPLACE "\"(${MASK})\":[0-9.]+" "\"\\1\":_" out "${out}")
  endif()
  if(ROOT_TEXT)
    string(REPLACE "${ROOT_TEXT}" "ROOT" out "${out}")
  endif()
  if(update)
    file(WRITE ${golden} "${out}")
    return()
  endif()
  file(READ ${golden} want)
  set(got_cmp "${out}")
  set(want_cmp "${want}")
  if(SORT_LINES)
    string(REPLACE "\n" ";" got_cmp "${got_cmp}")
    string(REPLACE "\n" ";" want_cmp "${want_cmp}")
    list(SORT got_cmp)
    list(SORT want_cmp)
  endif()
  if(NOT got_cmp STREQUAL want_cmp)
    message(FATAL_ERROR "${shown} differs from ${golden}:\n${out}")
  endif()
endfunction()

if(EACH_IN)
  file(GLOB inputs ${EACH_IN}/*)
  list(FILTER inputs EXCLUDE REGEX "\\.golden$")
  foreach(input IN LISTS inputs)
    run_and_compare(${input}.golden ${input})
  endforeach()
else()
  run_and_compare("${GOLDEN}")
endif()
