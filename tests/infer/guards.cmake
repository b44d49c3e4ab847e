# Existence guards: the table tests join infer_test; the dump is compared
# with its golden output (exit 1 for a file with syntax errors).
target_sources(infer_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/guards_test.cc)
target_link_libraries(infer_test PRIVATE phpq_test_support)
foreach(fixture guards:0 guards_syntax_error:1)
  string(REPLACE ":" ";" parts ${fixture})
  list(GET parts 0 name)
  list(GET parts 1 rc)
  add_test(NAME infer_guards_dump.${name}
    COMMAND ${CMAKE_COMMAND} -DDUMP=$<TARGET_FILE:phpq-dump> -DEXPECT_RC=${rc}
            -DARGS=guards|${CMAKE_CURRENT_LIST_DIR}/testdata/${name}.php
            -DGOLDEN=${CMAKE_CURRENT_LIST_DIR}/testdata/${name}.golden
            -P ${CMAKE_SOURCE_DIR}/tests/scripts/dump_golden.cmake)
endforeach()
target_sources(infer_corpus_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/guards_corpus_test.cc)
