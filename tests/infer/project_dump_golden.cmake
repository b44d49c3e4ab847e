# Runs `phpq-dump ARGS` (separated by "|") in the folder PROJECT, fed STDIN
# when given, and compares its output, with PROJECT's path written as
# "PROJECT", against GOLDEN. Regenerate with -DUPDATE=ON (then review the
# diff). EXPECT_RC: the exit code (0 by default).
if(NOT DEFINED EXPECT_RC)
  set(EXPECT_RC 0)
endif()
string(REPLACE "|" ";" args "${ARGS}")
list(JOIN args " " shown)
set(stdin "")
if(STDIN)
  set(stdin INPUT_FILE ${STDIN})
endif()
execute_process(COMMAND ${DUMP} ${args} ${stdin} WORKING_DIRECTORY ${PROJECT}
                OUTPUT_VARIABLE out ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL EXPECT_RC)
  message(FATAL_ERROR "phpq-dump ${shown} exited with ${rc}")
endif()
string(REPLACE "${PROJECT}" "PROJECT" out "${out}")
if(UPDATE)
  file(WRITE ${GOLDEN} "${out}")
  return()
endif()
file(READ ${GOLDEN} want)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "phpq-dump ${shown} differs from ${GOLDEN}:\n${out}")
endif()
