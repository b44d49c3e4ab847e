# Runs phpq-dump lsp-json over testdata/*.jsonl (the record named by the file:
# valid.jsonl without --record, NAME.jsonl with --record=NAME) and compares
# with the .golden beside it.
file(GLOB inputs ${DIR}/*.jsonl)
foreach(input IN LISTS inputs)
  get_filename_component(name ${input} NAME_WE)
  if(name STREQUAL "valid")
    set(args "")
  else()
    set(args "--record=${name}")
  endif()
  execute_process(COMMAND ${DUMP} lsp-json ${args} ${input}
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lsp-json ${args} ${input}: exit ${rc}")
  endif()
  file(READ ${DIR}/${name}.golden expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "lsp-json ${args} ${input} differs:\n${out}\nexpected:\n${expected}")
  endif()
endforeach()
