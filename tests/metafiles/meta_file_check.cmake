# phpq-dump meta file: the rules of a fixture as the golden line; a file
# without the meta namespace gives null; a missing file an error, exit 1.
# Arguments: -DDUMP -DDATA -DWORK
execute_process(COMMAND "${DUMP}" meta file "${DATA}/meta.php" OUTPUT_VARIABLE out
                RESULT_VARIABLE rc)
file(READ "${DATA}/meta.golden" want)
if(NOT rc EQUAL 0 OR NOT out STREQUAL want)
  message(FATAL_ERROR "meta file (${rc}):\n${out}\nwanted:\n${want}")
endif()
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/plain.php" "<?php\nnamespace App { echo 1; }\n")
execute_process(COMMAND "${DUMP}" meta file "${WORK}/plain.php" OUTPUT_VARIABLE out
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "{\"rules\":null}\n")
  message(FATAL_ERROR "no meta namespace (${rc}): ${out}")
endif()
execute_process(COMMAND "${DUMP}" meta file "${WORK}/missing.php" OUTPUT_VARIABLE out
                ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT out MATCHES "^{\"error\":\"open .*missing.php: No such file or directory\"}\n$")
  message(FATAL_ERROR "missing file (${rc}): ${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
