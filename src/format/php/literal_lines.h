#pragma once

#include <string_view>
#include <vector>

namespace phpq::format::php {

// Which lines of a fragment of PHP code begin inside a string, a heredoc or
// a nowdoc (entry k for the line after the k-th line feed; entry 0, the
// first line, never does). Re-indenting such a line would change the
// string's value. The fragment is read with the project's lexer in PHP mode,
// an opening tag put in front when it does not begin with one; a string left
// open runs to the end.
std::vector<bool> LinesInsideLiterals(std::string_view fragment, int php_version = 0);

}  // namespace phpq::format::php
