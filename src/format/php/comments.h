#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace phpq::format::php {

struct CommentLines {
  // The lines to write, without line feeds; "" stands for one blank line,
  // every other line begins with the indentation.
  std::vector<std::string> lines;
  bool ok = false;
};

// The comment lines of a gap that holds only comments and white space: each
// at `indent`, runs of blank lines between comments as one, the continuation
// lines of a block comment aligned (doc-block stars one column in, free text
// keeping its inner indentation). Refuses (ok false, no lines) a gap of white
// space only or one holding anything but comments.
CommentLines ReformatComments(std::string_view text, std::string_view indent);

}  // namespace phpq::format::php
