#pragma once

#include "ast/node.h"
#include "lexer/token.h"

namespace phpq::parser {

// One entry of the parser's value stack. Each grammar symbol uses one member:
// tokens and optional-token nonterminals the token, list nonterminals the
// list, everything else (nodes and intermediate records) the node.
struct Value {
  lexer::Token* token;
  ast::Node* node;
  ast::NodeList list;
};

}  // namespace phpq::parser
