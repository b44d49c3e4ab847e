#pragma once

// Pieces the function and member guard walks share.

#include <memory>
#include <string>
#include <string_view>

#include "ast/node.h"
#include "ast/nodes.h"
#include "containers/pools.h"

namespace phpq::infer::guards {

// The four function-like kinds: scopes of their own, never entered by a
// walk of the enclosing scope.
bool IsFunctionLike(const ast::Node* node);

// The node below any number of parentheses; null stays null.
const ast::Node* StripParens(const ast::Node* node);

// A string literal's bytes without the surrounding quotes (when longer than
// one byte and starting with a quote); the value as written otherwise.
std::string_view LiteralContent(const ast::ScalarString* literal);

// The callee's text lower-cased, one leading backslash removed, not cut at
// inner backslashes (a namespaced function_exists is no check).
std::string LowerCalleeText(const ast::ExprFunctionCall* call);

// Appends the text lower-cased (Unicode simple mapping; ASCII in place).
void AppendLower(std::string_view text, std::string* out);

// The statements of a body: a block's statements, or the statement alone.
template <typename Fn>
void ForEachBodyStatement(const ast::Node* body, Fn fn) {
  if (body == nullptr) return;
  if (const auto* list = ast::As<ast::StmtStmtList>(body)) {
    for (const ast::Node* s : list->Statements) {
      if (s != nullptr) fn(s);
    }
    return;
  }
  fn(body);
}

// Some statement of the body always exits (return, throw, exit).
bool BodyAlwaysExits(const ast::Node* body);

// The statements of a scope owner (the file, a function, a method with a
// block body, a closure); null for any other node.
const ast::NodeList* ScopeStatements(const ast::Node* node);

// A string set from the shared pool, handed back, cleared, when the owner
// lets go.
struct StringSetReturner {
  void operator()(containers::StringSet* set) const;
};
using OwnedStringSet = std::unique_ptr<containers::StringSet, StringSetReturner>;
OwnedStringSet TakeOwnedStringSet();
OwnedStringSet CopyOwnedStringSet(const containers::StringSet& from);

// The same, shared, so that a fork can borrow its parent's set.
using SharedStringSet = std::shared_ptr<containers::StringSet>;
SharedStringSet TakeStringSet();
// A pooled set holding the same keys.
SharedStringSet CopyStringSet(const containers::StringSet& from);

}  // namespace phpq::infer::guards
