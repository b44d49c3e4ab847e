# Runs tools/lsp-session (ARGS, then SERVER and PROJECT) and compares what it
# prints with GOLDEN.
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${PYTHON} ${SESSION} ${args} ${SERVER} ${PROJECT}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lsp-session ${ARGS}: exit ${rc}\n${out}")
endif()
file(READ ${GOLDEN} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "lsp-session ${ARGS} differs:\n${out}\nexpected:\n${expected}")
endif()
