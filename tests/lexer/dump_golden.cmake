# Runs `phpq-dump tokens` on INPUT and compares its output with GOLDEN.
# Regenerate with -DUPDATE=ON (then review the diff).
execute_process(COMMAND ${DUMP} tokens ${INPUT} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "phpq-dump tokens ${INPUT} exited with ${rc}")
endif()
if(UPDATE)
  file(WRITE ${GOLDEN} "${out}")
  return()
endif()
file(READ ${GOLDEN} want)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "phpq-dump tokens ${INPUT} differs from ${GOLDEN}:\n${out}")
endif()
