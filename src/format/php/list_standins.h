#pragma once

// The anonymous class the expression printer hands on, copied from the
// source until the class printer takes it.

#include <string_view>

#include "ast/node.h"

namespace phpq::format::php {

class FormatState;

// What follows "new " for an anonymous class.
void PrintAnonymousClass(FormatState& state, std::string_view source, const ast::Node* node,
                         std::string_view indent);

}  // namespace phpq::format::php
