#pragma once

#include "ast/node.h"
#include "lexer/token.h"

namespace phpq::parser {

// One entry of the parser's value stack. Each grammar symbol uses one member:
// tokens and optional-token nonterminals the token, list nonterminals the
// list, everything else (nodes and intermediate records) the node. Only one
// member is live at a time, so they share storage: the parser copies an
// entry at every shift and reduction, and a small entry keeps that cheap.
union Value {
  Value() : list{} {}

  lexer::Token* token;
  ast::Node* node;
  ast::NodeList list;
};

static_assert(sizeof(Value) == 16);

}  // namespace phpq::parser
