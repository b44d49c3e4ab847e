# Writes the grammar head with the %token declarations of the named token
# kinds in place of its @TOKEN_KINDS@ line: numbered in the order of the
# lexer's list from 57346, so the grammar and the lexer cannot disagree on a
# kind's value. Called with -DHEAD=... -DKINDS=... -DOUT=...
file(STRINGS ${KINDS} lines REGEX "^PHPQ_TOKEN_KIND\\([A-Z_]+\\)$")
set(value 57346)
set(decls "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^PHPQ_TOKEN_KIND\\(([A-Z_]+)\\)$" "\\1" name "${line}")
  string(APPEND decls "%token <token> ${name} ${value}\n")
  math(EXPR value "${value} + 1")
endforeach()
file(READ ${HEAD} head)
string(FIND "${head}" "@TOKEN_KINDS@" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${HEAD} has no @TOKEN_KINDS@ line")
endif()
string(REPLACE "@TOKEN_KINDS@\n" "${decls}" head "${head}")
file(WRITE ${OUT}.tmp "${head}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
