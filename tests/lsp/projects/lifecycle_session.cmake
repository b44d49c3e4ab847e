# Runs SESSION (tools/lsp-session) with ARGS ("|"-separated) and checks the
# order of what langserver sent: after the load (whose workspace diagnostics
# publish the closed files), the five changes' one publication of
# src/Box.php comes after the answer to request 10 and before the answer to
# 11, the save's one between 11 and 12; composer.json gets its
# ComposerInvalidJSON at line 4, character 0.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${PYTHON} ${SESSION} ${args}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lsp-session failed (${rc}):\n${out}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(phase "load")
set(box_load 0)
set(box_open 0)
set(box_change 0)
set(box_save 0)
set(composer_ok FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "\"indexedMs\":")
    set(phase "open")
  elseif(line MATCHES "\"id\":10,")
    set(phase "change")
  elseif(line MATCHES "\"id\":11,")
    set(phase "save")
  elseif(line MATCHES "\"id\":12,")
    set(phase "end")
  elseif(line MATCHES "publishDiagnostics.*src/Box.php")
    math(EXPR box_${phase} "${box_${phase}} + 1")
    if(phase STREQUAL "change" AND NOT line MATCHES "\"line\":2,\"character\":5")
      message(FATAL_ERROR "the change's publication lacks the syntax error: ${line}")
    endif()
  elseif(line MATCHES "publishDiagnostics.*composer.json")
    if(line MATCHES "\"start\":{\"line\":4,\"character\":0}.*\"code\":\"ComposerInvalidJSON\"")
      set(composer_ok TRUE)
    endif()
  endif()
endforeach()
if(NOT box_open EQUAL 1 OR NOT box_change EQUAL 1 OR NOT box_save EQUAL 1 OR NOT phase STREQUAL
   "end" OR NOT composer_ok)
  message(FATAL_ERROR "open ${box_open}, change ${box_change}, save ${box_save}, "
                      "composer ${composer_ok}, last ${phase}:\n${out}")
endif()
