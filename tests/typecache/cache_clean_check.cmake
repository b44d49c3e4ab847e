# phpq-dump cache-clean: a stale project cache is removed and named, a
# foreign directory stays, and a second run within a day is skipped.
# Arguments: -DDUMP -DWORK
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/0123456789abcdef" "${WORK}/foreign")
file(WRITE "${WORK}/0123456789abcdef/manifest.json" "{}")
file(WRITE "${WORK}/foreign/old.bin" "x")
execute_process(COMMAND touch -d "2001-01-01 00:00:00" "${WORK}/0123456789abcdef/manifest.json"
                        "${WORK}/foreign/old.bin")
set(ENV{PHPQUENRIX_CACHE_DIR} "${WORK}")
execute_process(COMMAND "${DUMP}" cache-clean --days=30 OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "{\"removed\":\"0123456789abcdef\"}\n{\"cleanup\":\"ran\"}\n"
   OR NOT EXISTS "${WORK}/foreign/old.bin" OR NOT EXISTS "${WORK}/cleanup.stamp")
  message(FATAL_ERROR "first run: exit ${rc}, ${out}")
endif()
execute_process(COMMAND "${DUMP}" cache-clean --days=30 OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "{\"cleanup\":\"skipped\"}\n")
  message(FATAL_ERROR "second run: exit ${rc}, ${out}")
endif()
foreach(args "" "--days=x" "--weeks=2")
  execute_process(COMMAND "${DUMP}" cache-clean ${args} ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "usage error '${args}': exit ${rc}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
