# phpq-dump meta project over the fixture vendor tree: the golden lines.
# With a cache directory: a miss prints the same, then "saved"; the next
# run is a hit with the saved rules.
# Arguments: -DDUMP -DDATA -DWORK
execute_process(COMMAND "${DUMP}" meta project project WORKING_DIRECTORY "${DATA}"
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
file(READ "${DATA}/project.golden" want)
if(NOT rc EQUAL 0 OR NOT out STREQUAL want)
  message(FATAL_ERROR "meta project (${rc}):\n${out}\nwanted:\n${want}")
endif()
execute_process(COMMAND "${DUMP}" meta project --bogus project WORKING_DIRECTORY "${DATA}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "usage error: exit ${rc}")
endif()
file(REMOVE_RECURSE "${WORK}")
set(cache --cache=${WORK} --lock-hash=abc --lock-mtime=5 --installed-mtime=6)
execute_process(COMMAND "${DUMP}" meta project ${cache} project WORKING_DIRECTORY "${DATA}"
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
set(saved "{\"cache\":\"saved\",\"data\":\"${WORK}/meta_rules.bin\",\"manifest\":\"${WORK}/meta_rules.json\"}\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL "${want}${saved}")
  message(FATAL_ERROR "cache miss (${rc}):\n${out}")
endif()
string(REGEX MATCH "{\"rules\":[^\n]*\n" rules "${want}")
execute_process(COMMAND "${DUMP}" meta project ${cache} project WORKING_DIRECTORY "${DATA}"
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
set(hit "{\"cache\":\"hit\",\"source_paths\":[\"project/.phpstorm.meta.php\",\"project/vendor/acme/lib/b.php\",\"project/vendor/beta/pkg/.phpstorm.meta.php\",\"project/vendor/delta/slash/meta/ide.php\"]}\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL "${hit}${rules}")
  message(FATAL_ERROR "cache hit (${rc}):\n${out}")
endif()
# Another installed time: a miss again.
execute_process(COMMAND "${DUMP}" meta project --cache=${WORK} --lock-hash=abc --lock-mtime=5
                        project WORKING_DIRECTORY "${DATA}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "${want}${saved}")
  message(FATAL_ERROR "stale cache (${rc}):\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
