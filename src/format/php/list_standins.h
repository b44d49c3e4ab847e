#pragma once

// The list and function-like constructs as the expression printer hands
// them on: for now the argument list as written after its callee, and the
// member access, closure, arrow function, match, array and anonymous class
// forms copied from the source. Their printers replace these.

#include <string_view>

#include "ast/node.h"
#include "format/php/list_layout.h"
#include "lexer/token.h"

namespace phpq::format::php {

class FormatState;

// The callee text, then the parenthesised list from `open_paren` to the
// closing parenthesis (starting at `interior_end`) as written.
void PrintArgumentList(FormatState& state, std::string_view source, std::string_view callee,
                       const lexer::Token* open_paren, int64_t interior_start, int64_t interior_end,
                       const ast::NodeList& arguments, std::string_view indent,
                       const ItemRenderer& render);

void PrintPropertyFetch(FormatState& state, std::string_view source, const ast::Node* node,
                        std::string_view indent);
void PrintMethodCall(FormatState& state, std::string_view source, const ast::Node* node,
                     std::string_view indent);
void PrintStaticPropertyFetch(FormatState& state, std::string_view source, const ast::Node* node,
                              std::string_view indent);
void PrintStaticCall(FormatState& state, std::string_view source, const ast::Node* node,
                     std::string_view indent);
void PrintClosure(FormatState& state, std::string_view source, const ast::Node* node,
                  std::string_view indent);
void PrintArrowFunction(FormatState& state, std::string_view source, const ast::Node* node,
                        std::string_view indent);
void PrintMatch(FormatState& state, std::string_view source, const ast::Node* node,
                std::string_view indent);
void PrintArrayLiteral(FormatState& state, std::string_view source, const ast::Node* node,
                       std::string_view indent);
// What follows "new " for an anonymous class.
void PrintAnonymousClass(FormatState& state, std::string_view source, const ast::Node* node,
                         std::string_view indent);

}  // namespace phpq::format::php
