#pragma once

// The one printer of function headers (declarations, methods, closures):
// the words before the parameter list as written, the list laid out by the
// `parameters` mode with its trailing comma as in the source, and the return
// type placed by `returnTypePosition`. Each parameter keeps its source text
// but for its default value, which is printed again. A parameter list with a
// comment inside is written as in the source.

#include <cstdint>
#include <string>
#include <string_view>

#include "ast/node.h"
#include "lexer/token.h"

namespace phpq::format::php {

class FormatState;

struct FunctionHeader {
  std::string text;       // empty when a parenthesis token is missing
  bool expanded = false;  // the parameter list is one parameter per line
};

// `header_start`: where the header's words begin; `body_start`: where the
// body (or what ends the header) begins, 0 when there is none. The header's
// own lines are indented by `indent`.
FunctionHeader PrintFunctionHeader(FormatState& state, std::string_view source,
                                   int64_t header_start, const lexer::Token* open_paren,
                                   const lexer::Token* close_paren, int64_t body_start,
                                   const ast::NodeList& parameters, std::string_view indent);
// The same at the state's indentation (the declaration printers).
FunctionHeader PrintFunctionHeader(FormatState& state, std::string_view source,
                                   int64_t header_start, const lexer::Token* open_paren,
                                   const lexer::Token* close_paren, int64_t body_start,
                                   const ast::NodeList& parameters);

// A parameter's source text with its default value printed again at
// `indent`; any other node's trimmed source.
std::string RenderParameter(FormatState& state, std::string_view source, const ast::Node* node,
                            std::string_view indent);

// Renders parameters for the list layout (the header printers' callback).
class ParameterRenderer {
 public:
  ParameterRenderer(FormatState& state, std::string_view source) : state_(state), source_(source) {}
  std::string operator()(const ast::Node* node, std::string_view indent) const {
    return RenderParameter(state_, source_, node, indent);
  }

 private:
  FormatState& state_;
  std::string_view source_;
};

// The opener and closer of a one-line declaration parameter list under
// spacesInsideDeclParens ("(" and ")" without parameters).
struct DeclParens {
  std::string_view open, close;
};
DeclParens InlineDeclParens(const FormatState& state, std::string_view interior,
                            bool has_parameters);

}  // namespace phpq::format::php
