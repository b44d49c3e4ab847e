#pragma once

// The conditional operator: kept on one line when written on one, else the
// condition followed by one line per branch, one level deeper, opened by its
// separator. A single comment after the then branch stays at the end of its
// line; any other comment in a broken ternary keeps it as written.

#include <cstddef>
#include <string_view>

#include "ast/node.h"

namespace phpq::format::php {

class FormatState;

void PrintTernary(FormatState& state, std::string_view source, const ast::Node* node,
                  std::string_view indent);

// Whether the comment after the then branch is the ternary's only comment.
bool TernaryKeepsTrailingComment(std::string_view source, const ast::Node* node);

// The comment openers outside quoted strings ("#", "//", "/*"); those inside
// a block comment count too.
size_t CountCommentStarts(std::string_view text);

}  // namespace phpq::format::php
