#pragma once

// The function-like constructs the expression printer hands on that have
// no printer yet: the closure, arrow function and anonymous class
// forms copied from the source. Their printers replace these.

#include <string_view>

#include "ast/node.h"

namespace phpq::format::php {

class FormatState;

void PrintClosure(FormatState& state, std::string_view source, const ast::Node* node,
                  std::string_view indent);
void PrintArrowFunction(FormatState& state, std::string_view source, const ast::Node* node,
                        std::string_view indent);
// What follows "new " for an anonymous class.
void PrintAnonymousClass(FormatState& state, std::string_view source, const ast::Node* node,
                         std::string_view indent);

}  // namespace phpq::format::php
