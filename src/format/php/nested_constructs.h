#pragma once

// The printers of constructs nested in expressions: array elements, offset
// access, isset, empty, exit/die, include/require and call arguments. Each
// writes its fixed parts and prints the expressions inside through the
// expression printer; where a part prints as nothing and has no source text
// either, the whole construct is copied from the source.

#include <string>
#include <string_view>

#include "ast/node.h"
#include "lexer/token.h"

namespace phpq::format::php {

class FormatState;

void PrintArrayElement(FormatState& state, std::string_view source, const ast::Node* node,
                       std::string_view indent);
void PrintOffsetAccess(FormatState& state, std::string_view source, const ast::Node* node,
                       std::string_view indent);
void PrintIsset(FormatState& state, std::string_view source, const ast::Node* node,
                std::string_view indent);
void PrintEmpty(FormatState& state, std::string_view source, const ast::Node* node,
                std::string_view indent);
void PrintExit(FormatState& state, std::string_view source, const ast::Node* node,
               std::string_view indent);
void PrintInclude(FormatState& state, std::string_view source, std::string_view keyword,
                  const ast::Node* node, const ast::Node* operand, std::string_view indent);
void PrintArgument(FormatState& state, std::string_view source, const ast::Node* node,
                   std::string_view indent);

// What stands between a callee and "(" under spaceBeforeCallParens: nothing
// for "never", the source's blanks before the token for "preserve", one
// blank otherwise.
std::string SpaceBeforeCallParen(const FormatState& state, const lexer::Token* open_paren);

// The blank written inside call parentheses under spacesInsideCallParens.
std::string_view InsideCallParenBlank(const FormatState& state, const lexer::Token* open_paren,
                                      const lexer::Token* close_paren);

}  // namespace phpq::format::php
