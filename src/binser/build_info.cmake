# Writes the build facts header; configure_file leaves the file untouched
# when nothing changed, so only a change of a fact rebuilds its users.
# Arguments: -DSOURCE_DIR -DOUT -DTARGET_OS -DTARGET_ARCH
function(git_output var)
  execute_process(COMMAND git -C "${SOURCE_DIR}" ${ARGN}
                  OUTPUT_VARIABLE out ERROR_QUIET RESULT_VARIABLE rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    set(out "")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

git_output(PHPQ_BUILD_REVISION rev-parse HEAD)
git_output(PHPQ_BUILD_COMMIT_TIME log -1 --format=%cI)
git_output(PHPQ_BUILD_MODULE_VERSION describe --tags --abbrev=0)
set(PHPQ_BUILD_MODIFIED "")
if(PHPQ_BUILD_REVISION)
  git_output(changes status --porcelain --untracked-files=no)
  if(changes)
    set(PHPQ_BUILD_MODIFIED "true")
  else()
    set(PHPQ_BUILD_MODIFIED "false")
  endif()
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_info.h.in" "${OUT}" @ONLY)
