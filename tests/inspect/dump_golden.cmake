# Runs `phpq-dump inspect ARGS INPUT` and compares its output with GOLDEN.
# Regenerate with -DUPDATE=ON (then review the diff). EXPECT_RC: the exit
# code (0 by default; 1 for a file with syntax errors).
if(NOT DEFINED EXPECT_RC)
  set(EXPECT_RC 0)
endif()
# Arguments are separated by "|", so that JSON passes unchanged.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${DUMP} inspect ${args} ${INPUT} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL EXPECT_RC)
  message(FATAL_ERROR "phpq-dump inspect ${ARGS} ${INPUT} exited with ${rc}")
endif()
if(UPDATE)
  file(WRITE ${GOLDEN} "${out}")
  return()
endif()
file(READ ${GOLDEN} want)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "phpq-dump inspect ${ARGS} ${INPUT} differs from ${GOLDEN}:\n${out}")
endif()
