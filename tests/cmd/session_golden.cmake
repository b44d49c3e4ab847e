# Runs tools/lsp-session (ARGS, then SERVER and PROJECT) and compares what it
# prints with GOLDEN.
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${PYTHON} ${SESSION} ${args} ${SERVER} ${PROJECT}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lsp-session ${ARGS}: exit ${rc}\n${out}")
endif()
file(READ ${GOLDEN} expected)
# Requests are answered concurrently, so answers may arrive in any order:
# the lines are compared as sorted lists.
string(REPLACE "\n" ";" out_lines "${out}")
string(REPLACE "\n" ";" expected_lines "${expected}")
list(SORT out_lines)
list(SORT expected_lines)
if(NOT out_lines STREQUAL expected_lines)
  message(FATAL_ERROR "lsp-session ${ARGS} differs:\n${out}\nexpected:\n${expected}")
endif()
