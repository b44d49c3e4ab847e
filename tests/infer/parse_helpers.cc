/*
 * Parses PHP snippets for the tests: Parse puts the opening tag in front, so node positions count
 * from that tag, and the accessors reach into the top-level statements.
 */
#include "parse_helpers.h"

#include "ast/nodes.h"

namespace phpq::infer::testing {

Parsed Parse(const std::string& code) { return Parsed{parsecache::ParseText("<?php " + code)}; }

const ast::Node* Parsed::Statement(uint32_t n) const {
  const auto* root = ast::Cast<ast::Root>(file->root);
  return n < root->Statements.size() ? root->Statements[n] : nullptr;
}

const ast::Node* Parsed::Expr() const {
  const auto* stmt = ast::As<ast::StmtExpression>(Statement());
  return stmt != nullptr ? stmt->Expr : nullptr;
}

}  // namespace phpq::infer::testing
