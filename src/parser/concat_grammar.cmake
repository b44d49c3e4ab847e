# Joins the grammar fragments into one Bison input: head, declarations, the
# rules separator, rules, tail. Called with -DOUT=... -DFRAGMENTS=a|b|...
# where an entry "%%" stands for the separator line.
string(REPLACE "|" ";" FRAGMENTS "${FRAGMENTS}")
file(WRITE ${OUT}.tmp "")
foreach(f IN LISTS FRAGMENTS)
  if(f STREQUAL "%%")
    file(APPEND ${OUT}.tmp "\n%%\n")
  else()
    file(READ ${f} text)
    file(APPEND ${OUT}.tmp "${text}\n")
  endif()
endforeach()
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
