# Runs `phpq-dump typetext --symbols=SYMBOLS` on the QUERIES lines and
# compares its answers with GOLDEN. Regenerate with -DUPDATE=ON (then review
# the diff).
execute_process(COMMAND ${DUMP} typetext --symbols=${SYMBOLS} INPUT_FILE ${QUERIES}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "phpq-dump typetext exited with ${rc}")
endif()
if(UPDATE)
  file(WRITE ${GOLDEN} "${out}")
  return()
endif()
file(READ ${GOLDEN} want)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "phpq-dump typetext differs from ${GOLDEN}:\n${out}")
endif()
