#pragma once

// Closures and arrow functions: the header from the one header printer, a
// closure's body after its header on the same line, an arrow function's
// body after its arrow or, when the line grows past the width limit or the
// source breaks there, on a line of its own one unit deeper.

#include <string_view>

#include "ast/node.h"

namespace phpq::format::php {

class FormatState;

void PrintClosure(FormatState& state, std::string_view source, const ast::Node* node,
                  std::string_view indent);
void PrintArrowFunction(FormatState& state, std::string_view source, const ast::Node* node,
                        std::string_view indent);

}  // namespace phpq::format::php
