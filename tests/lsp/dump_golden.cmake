# Runs `phpq-dump COMMAND` over every input in DIR (a file without the
# .golden suffix), from the root directory so that relative paths resolve
# alike everywhere, and compares with INPUT.golden beside it.
file(GLOB inputs ${DIR}/*)
list(FILTER inputs EXCLUDE REGEX "\\.golden$")
foreach(input IN LISTS inputs)
  execute_process(COMMAND ${DUMP} ${COMMAND} ${input} WORKING_DIRECTORY /
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${COMMAND} ${input}: exit ${rc}")
  endif()
  file(READ ${input}.golden expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "${COMMAND} ${input} differs:\n${out}\nexpected:\n${expected}")
  endif()
endforeach()
