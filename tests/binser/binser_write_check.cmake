# Runs phpq-dump binser-write twice on the same input and checks the output
# line, that both streams are byte-identical, and the exit codes of a
# directory that cannot be made (1) and of a usage error (2).
# Arguments: -DDUMP -DINPUT -DWORK -DLEVEL
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(run a b)
  execute_process(COMMAND "${DUMP}" binser-write --level=${LEVEL} --out=${WORK}/${run}/out.bin
                          "${INPUT}" "${INPUT}"
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "binser-write failed (${rc}): ${out}")
  endif()
  if(NOT out MATCHES "^{\"files\":2,\"bytes\":[0-9]+,\"level\":${LEVEL},\"digest\":\"[0-9a-f]+\",\"stamp\":\"[0-9a-f]+\"}\n$")
    message(FATAL_ERROR "unexpected output: ${out}")
  endif()
  set(out_${run} "${out}")
endforeach()
if(NOT out_a STREQUAL out_b)
  message(FATAL_ERROR "two runs differ: ${out_a} ${out_b}")
endif()
file(SHA256 "${WORK}/a/out.bin" sum_a)
file(SHA256 "${WORK}/b/out.bin" sum_b)
if(NOT sum_a STREQUAL sum_b)
  message(FATAL_ERROR "streams of equal input differ")
endif()
file(WRITE "${WORK}/plain" "x")
execute_process(COMMAND "${DUMP}" binser-write --out=${WORK}/plain/sub/out.bin "${INPUT}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "mkdirall ${WORK}/plain/sub: ")
  message(FATAL_ERROR "unwritable output: exit ${rc}, ${err}")
endif()
execute_process(COMMAND "${DUMP}" binser-write "${INPUT}" ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "usage error: exit ${rc}")
endif()
execute_process(COMMAND "${DUMP}" binser-write --out=${WORK}/c.bin "${WORK}/missing.php"
                ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "unreadable input: exit ${rc}")
endif()
file(REMOVE_RECURSE "${WORK}")
