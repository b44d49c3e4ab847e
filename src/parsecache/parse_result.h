#pragma once

#include <memory>
#include <vector>

#include "ast/node.h"
#include "lexer/parse_error.h"

namespace phpq::parsecache {

using SyntaxError = lexer::ParseError;

// The tree and syntax errors of one text. Immutable once built. `Owner`
// keeps everything `Root` points into (nodes, tokens and the text) alive for
// as long as anyone holds the result.
struct ParseResult {
  const ast::Node* Root = nullptr;  // never null in a result handed out
  std::vector<SyntaxError> Errors;
  std::shared_ptr<const void> Owner;
};

using ParseResultPtr = std::shared_ptr<const ParseResult>;

}  // namespace phpq::parsecache
