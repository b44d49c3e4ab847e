# Runs `phpq-dump symbols` on INPUT (from its own folder, so the printed
# file names are relative) and compares the output with GOLDEN; regenerate
# with -DUPDATE=ON, then review the diff. Without GOLDEN it only checks that
# the exit code is EXPECT_RC.
if(NOT DEFINED EXPECT_RC)
  set(EXPECT_RC 0)
endif()
set(dir ${CMAKE_CURRENT_LIST_DIR})
set(name "")
if(INPUT)
  get_filename_component(dir ${INPUT} DIRECTORY)
  get_filename_component(name ${INPUT} NAME)
endif()
execute_process(COMMAND ${DUMP} symbols ${name} WORKING_DIRECTORY ${dir}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL EXPECT_RC)
  message(FATAL_ERROR "phpq-dump symbols ${name} exited with ${rc}, not ${EXPECT_RC}: ${err}")
endif()
if(NOT GOLDEN)
  return()
endif()
if(UPDATE)
  file(WRITE ${GOLDEN} "${out}")
  return()
endif()
file(READ ${GOLDEN} want)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "phpq-dump symbols ${name} differs from ${GOLDEN}:\n${out}")
endif()
