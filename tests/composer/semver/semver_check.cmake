# Generated stable versions and constraints: phpq-dump meta versions must
# answer as Composer's Semver does.
# Arguments: -DDUMP -DPHP -DSCRIPT -DWORK
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${PHP}" "${SCRIPT}" "${WORK}/queries" "${WORK}/expected"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "generating the cases failed: ${err}")
endif()
execute_process(COMMAND "${DUMP}" meta versions INPUT_FILE "${WORK}/queries"
                OUTPUT_FILE "${WORK}/answers" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "phpq-dump meta versions failed: ${rc}")
endif()
file(STRINGS "${WORK}/queries" queries)
file(STRINGS "${WORK}/expected" expected)
file(STRINGS "${WORK}/answers" answers)
list(LENGTH expected count)
list(LENGTH answers got)
if(NOT count EQUAL got)
  message(FATAL_ERROR "${got} answers for ${count} queries")
endif()
set(differ 0)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET expected ${i} want)
  list(GET answers ${i} have)
  if(NOT want STREQUAL have)
    list(GET queries ${i} query)
    message(SEND_ERROR "${query}: Composer ${want}, phpq ${have}")
    math(EXPR differ "${differ} + 1")
  endif()
endforeach()
if(differ GREATER 0)
  message(FATAL_ERROR "${differ} of ${count} answers differ from Composer's")
endif()
# Listed versions and the error answers.
file(WRITE "${WORK}/more" "{\"version\":\"2.1\",\"versions\":[\"1.0\",\"v2.1.0\"]}\n"
     "{\"version\":\"1.0\",\"constraint\":\">=dev-main\"}\n"
     "not json\n"
     "{\"version\":\"1.0\"}\n")
execute_process(COMMAND "${DUMP}" meta versions INPUT_FILE "${WORK}/more"
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
string(REPLACE "\n" ";" lines "${out}")
list(LENGTH lines n)
if(NOT rc EQUAL 0 OR NOT n EQUAL 4)
  message(FATAL_ERROR "unexpected answers (${rc}):\n${out}")
endif()
list(GET lines 0 l0)
list(GET lines 1 l1)
list(GET lines 2 l2)
list(GET lines 3 l3)
string(FIND "${l2}" "{\"error\":\"bad query: " bad_query)
if(NOT l0 STREQUAL "{\"result\":true}"
   OR NOT l1 STREQUAL "{\"error\":\"operator \\\">=\\\" not supported for dev version \\\"dev-main\\\"\"}"
   OR NOT bad_query EQUAL 0
   OR NOT l3 STREQUAL "{\"error\":\"bad query: no constraint text or versions list\"}")
  message(FATAL_ERROR "unexpected answers:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
