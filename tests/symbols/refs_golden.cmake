# Runs `phpq-dump ARGS...` (a list; "DIR" stands for the fixture folder,
# given relative so the printed paths are) and compares the output with
# GOLDEN; regenerate with -DUPDATE=ON, then review the diff. Fields that
# measure the run (times, memory, threads) are blanked first.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${DUMP} ${args} WORKING_DIRECTORY ${WORKDIR}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "phpq-dump ${args} exited with ${rc}: ${err}")
endif()
string(REGEX REPLACE "\"(wall_ms|cpu_ms|peak_rss_mb|threads)\":[0-9]+" "\"\\1\":_" out "${out}")
if(UPDATE)
  file(WRITE ${GOLDEN} "${out}")
  return()
endif()
file(READ ${GOLDEN} want)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "phpq-dump ${args} differs from ${GOLDEN}:\n${out}")
endif()
