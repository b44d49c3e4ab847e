# Feeds QUERIES to `phpq-dump typing` and compares the answers with
# EXPECTED. Regenerate with -DUPDATE=ON (then review the diff).
execute_process(COMMAND ${DUMP} typing INPUT_FILE ${QUERIES} OUTPUT_VARIABLE out
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "phpq-dump typing exited with ${rc}")
endif()
if(UPDATE)
  file(WRITE ${EXPECTED} "${out}")
  return()
endif()
file(READ ${EXPECTED} want)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "phpq-dump typing answers differ from ${EXPECTED}:\n${out}")
endif()
