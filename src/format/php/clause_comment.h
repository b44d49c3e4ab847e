#pragma once

// The comment that stands on the last line of a construct's part, before the
// keyword or separator that follows it (`} // done` before `else`, `$a //
// why` before a ternary's colon): the printers that rebuild the line keep it.

#include <string_view>

#include "ast/node.h"
#include "lexer/token.h"

namespace phpq::format::php {

// The comment from the end of `previous` on its line, before `keyword`: a
// line comment with the rest of the line, or a block comment through its
// closer, blanks trimmed; empty when there is none.
std::string_view TrailingClauseComment(std::string_view source, const ast::Node* previous,
                                       const lexer::Token* keyword);

}  // namespace phpq::format::php
