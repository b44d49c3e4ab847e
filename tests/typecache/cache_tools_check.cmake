# phpq-dump cache-save, then cache-check: equal counts and digest; a
# truncated auxiliary file is rejected and the snapshot still loads; a
# damaged snapshot is rejected and the cache reads as none; usage errors
# exit 2.
# Arguments: -DDUMP -DINPUT (a directory of PHP files) -DWORK
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/cache")
set(ENV{PHPQUENRIX_CACHE_DIR} "${WORK}/cache")
file(GLOB_RECURSE inputs "${INPUT}/*.php")
list(SORT inputs)
list(LENGTH inputs count)
execute_process(COMMAND "${DUMP}" cache-save --root=${INPUT} --aux ${inputs}
                OUTPUT_VARIABLE saved ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cache-save failed (${rc}): ${err}")
endif()
set(number "[0-9]+")
if(NOT saved MATCHES "^{\"dir\":\"[^\"]+/[0-9a-f]+\",\"files\":${count},\"symbols\":${number},\"edges\":${number},\"include_records\":${count},\"manifest_bytes\":${number},\"snapshot_bytes\":${number},\"aux_bytes\":[1-9][0-9]*,\"digest\":\"[0-9a-f]+\"}\n$")
  message(FATAL_ERROR "unexpected cache-save output: ${saved}")
endif()
string(REGEX MATCH "\"dir\":\"([^\"]+)\"" _ "${saved}")
set(dir "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^{\"dir\":\"[^\"]+\",(\"files\":[0-9]+,\"symbols\":[0-9]+,\"edges\":[0-9]+,\"include_records\":[0-9]+).*(\"digest\":\"[0-9a-f]+\")}\n$" "\\1,\\2" want "${saved}")
message(STATUS "${saved}")

execute_process(COMMAND "${DUMP}" cache-check --root=${INPUT} ${inputs}
                OUTPUT_VARIABLE checked ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT checked STREQUAL "{\"dir\":\"${dir}\",\"manifest_version\":16,\"snapshot\":\"loaded\",\"aux\":\"applied\",\"changed\":0,${want}}\n")
  message(FATAL_ERROR "cache-check: exit ${rc}, ${checked}${err}")
endif()

file(SIZE "${dir}/auxiliary.bin" aux_size)
math(EXPR half "${aux_size} / 2")
execute_process(COMMAND truncate -s ${half} "${dir}/auxiliary.bin")
execute_process(COMMAND "${DUMP}" cache-check --root=${INPUT} ${inputs}
                OUTPUT_VARIABLE checked ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT checked MATCHES "\"snapshot\":\"loaded\",\"aux\":\"rejected\"" OR EXISTS "${dir}/auxiliary.bin")
  message(FATAL_ERROR "truncated auxiliary file: exit ${rc}, ${checked}${err}")
endif()

file(WRITE "${dir}/snapshot.bin" "not a stream")
execute_process(COMMAND "${DUMP}" cache-check --root=${INPUT} ${inputs}
                OUTPUT_VARIABLE checked ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT checked MATCHES "\"manifest_version\":16,\"snapshot\":\"rejected\",\"aux\":\"absent\",\"changed\":0}\n$"
   OR EXISTS "${dir}/snapshot.bin" OR EXISTS "${dir}/manifest.json")
  message(FATAL_ERROR "damaged snapshot: exit ${rc}, ${checked}${err}")
endif()

foreach(args "cache-save;--root=${INPUT}" "cache-check;${inputs}" "cache-save;--bogus;--root=x;y")
  execute_process(COMMAND "${DUMP}" ${args} ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "usage error ${args}: exit ${rc}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
