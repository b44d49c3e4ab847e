# A corpus dump compared with its golden file, from an empty cache folder so
# that every run is a cold one: CACHE names the folder, the rest is
# dump_golden.cmake's.
file(REMOVE_RECURSE "${CACHE}")
set(ENV{PHPQUENRIX_CACHE_DIR} "${CACHE}")
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/dump_golden.cmake)
