#pragma once

// Array literals in their short or long form (`shortArraySyntax`), on one
// line or one item per line (`arrays`), the comments and blank lines before
// an item kept in the broken form. An array whose comment no step would
// write (after the last item, or in an array without items) is copied as
// written.

#include <string_view>

#include "ast/node.h"

namespace phpq::format::php {

class FormatState;

void PrintArrayLiteral(FormatState& state, std::string_view source, const ast::Node* node,
                       std::string_view indent);

}  // namespace phpq::format::php
