#pragma once

#include <string>

#include "ast/node.h"
#include "parsecache/parse_text.h"

namespace phpq::infer::testing {

// A parse of "<?php " + code; the tree lives as long as the value.
struct Parsed {
  parsecache::ParsedFilePtr file;
  const ast::Node* root() const { return file->root; }
  // The n-th top-level statement (null when missing).
  const ast::Node* Statement(uint32_t n = 0) const;
  // The expression of the first statement, which must be an expression
  // statement.
  const ast::Node* Expr() const;
};

Parsed Parse(const std::string& code);

}  // namespace phpq::infer::testing
