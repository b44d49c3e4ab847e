#pragma once

// The layout of operators between or before operands: one blank on each
// side of a two-operand operator, a line break the author put next to it
// kept before or after it with a computed indentation, assignments joined to
// their value unless the value spans lines, and casts by spaceAfterCast.

#include <span>
#include <string_view>

#include "ast/node.h"
#include "lexer/token.h"

namespace phpq::format::php {

class FormatState;

// One operator of a left-deep chain: `left` is what stands before it in the
// source (the head operand or the previous link's node), used only for the
// line-break and indentation tests.
struct OperatorLink {
  const ast::Node* left = nullptr;
  const lexer::Token* op = nullptr;
  std::string_view text;
  const ast::Node* right = nullptr;
};

// Writes the head operand, then each link's operator and right operand. A
// chain is printed in one go, so that a long `$a . $b . ...` is not rendered
// again at every level.
void PrintOperatorChain(FormatState& state, std::string_view source, const ast::Node* head,
                        std::span<const OperatorLink> links, std::string_view indent);

void PrintBinaryOperation(FormatState& state, std::string_view source, const ast::Node* left,
                          const lexer::Token* op, std::string_view op_text, const ast::Node* right,
                          std::string_view indent);
// The operator text is the token's, "." without one.
void PrintConcatenation(FormatState& state, std::string_view source, const ast::Node* left,
                        const lexer::Token* op, const ast::Node* right, std::string_view indent);
// `op` is given for a plain assignment only: the compound ones never break.
void PrintAssignment(FormatState& state, std::string_view source, const ast::Node* target,
                     std::string_view op_text, const lexer::Token* op, const ast::Node* value,
                     std::string_view indent);
void PrintReferenceAssignment(FormatState& state, std::string_view source, const ast::Node* target,
                              std::string_view assign_text, const lexer::Token* assign,
                              std::string_view ampersand_text, const ast::Node* value,
                              std::string_view indent);
void PrintCast(FormatState& state, std::string_view source, const lexer::Token* cast,
               std::string_view default_text, const ast::Node* operand, std::string_view indent);

}  // namespace phpq::format::php
