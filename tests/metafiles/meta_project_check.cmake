# phpq-dump meta project over the fixture vendor tree: the golden lines.
# Arguments: -DDUMP -DDATA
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
