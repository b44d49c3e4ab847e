#pragma once

#include "ast/nodes.h"
#include "lexer/token.h"

namespace phpq::parser {

// The parameter list and the return type of functions, methods, closures and
// arrow functions arrive as these records (possibly empty); a missing one
// leaves the fields empty rather than failing.
struct Signature {
  ast::NodeList parameters;
  lexer::TokenList separators;
  lexer::Token* colon = nullptr;
  ast::Node* return_type = nullptr;
};

inline Signature UnpackSignature(ast::Node* params, ast::Node* return_type) {
  Signature s;
  if (auto* list = ast::As<ast::SeparatedList>(params)) {
    s.parameters = list->Items;
    s.separators = list->SeparatorTokens;
  }
  if (auto* ret = ast::As<ast::TokenNode>(return_type)) {
    s.colon = ret->Token;
    s.return_type = ret->Node;
  }
  return s;
}

}  // namespace phpq::parser
