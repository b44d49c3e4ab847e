#pragma once

// Pieces the function and member guard walks share.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/node.h"
#include "ast/nodes.h"
#include "containers/pools.h"

namespace phpq::infer::guards {

// Levels of nesting the walks follow: each recurses once per level, on the
// stack of a worker thread, and what lies deeper is not guarded.
inline constexpr int kMaxWalkDepth = 2048;

// The four function-like kinds: scopes of their own, never entered by a
// walk of the enclosing scope. Inline: the walks ask it of every node.
inline bool IsFunctionLike(const ast::Node* node) {
  if (node == nullptr) return false;
  switch (node->node_type) {
    case ast::NodeType::StmtFunction:
    case ast::NodeType::StmtClassMethod:
    case ast::NodeType::ExprClosure:
    case ast::NodeType::ExprArrowFunction:
      return true;
    default:
      return false;
  }
}

// The node below any number of parentheses; null stays null.
const ast::Node* StripParens(const ast::Node* node);

// A string literal's bytes without the surrounding quotes (when longer than
// one byte and starting with a quote); the value as written otherwise.
std::string_view LiteralContent(const ast::ScalarString* literal);

// The callee's text lower-cased, one leading backslash removed, not cut at
// inner backslashes (a namespaced function_exists is no check).
// A view of this thread's buffer, valid until the next call.
std::string_view LowerCalleeText(const ast::ExprFunctionCall* call);

// No byte of the text is above 0x7F.
inline bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Appends the text lower-cased (Unicode simple mapping; ASCII in place).
void AppendLower(std::string_view text, std::string* out);

// The word (lower case) in text with its ASCII letters folded to lower case.
bool ContainsFolded(std::string_view text, std::string_view word);

// Where a text names some lower-case words (ASCII folded). A walk skips a
// scope whose span names none: nothing in it can form a guard. A text with
// a letter whose lower case is ASCII though the letter is not (U+0130,
// U+212A: the callee folding would match them) or an empty text holds
// every word everywhere.
class WordSpans {
 public:
  // starts: this thread's scratch of the walk, filled here. More than
  // eight words count as held everywhere.
  WordSpans(std::string_view text, std::span<const std::string_view> words,
            std::vector<int32_t>* starts);
  bool None() const { return !everywhere_ && starts_.empty(); }
  // Some word starts within the node's span; true for a node without one.
  bool AnyWithin(const ast::Node* node) const;

 private:
  bool everywhere_ = true;
  std::vector<int32_t>& starts_;
};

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
// Inline: the walks ask it of every node.
inline const ast::NodeList* ScopeStatements(const ast::Node* node) {
  if (node == nullptr) return nullptr;
  switch (node->node_type) {
    case ast::NodeType::Root:
      return &ast::Cast<ast::Root>(node)->Statements;
    case ast::NodeType::StmtFunction:
      return &ast::Cast<ast::StmtFunction>(node)->Statements;
    case ast::NodeType::StmtClassMethod: {
      const auto* body = ast::As<ast::StmtStmtList>(ast::Cast<ast::StmtClassMethod>(node)->Stmt);
      return body != nullptr ? &body->Statements : nullptr;
    }
    case ast::NodeType::ExprClosure:
      return &ast::Cast<ast::ExprClosure>(node)->Statements;
    default:
      return nullptr;
  }
}

// A string set from the shared pool, handed back, cleared, when the owner
// lets go.
struct StringSetReturner {
  void operator()(containers::StringSet* set) const;
};
using OwnedStringSet = std::unique_ptr<containers::StringSet, StringSetReturner>;
OwnedStringSet TakeOwnedStringSet();
OwnedStringSet CopyOwnedStringSet(const containers::StringSet& from);

// A pooled string set shared by the copy-on-write records of one walk. The
// records of a walk stay on one thread, so a plain count serves: no control
// block, and a warm walk allocates nothing.
class SharedStringSet {
 public:
  SharedStringSet() = default;
  SharedStringSet(std::nullptr_t) {}  // NOLINT: as a null pointer
  SharedStringSet(const SharedStringSet& other) : node_(other.node_) {
    if (node_ != nullptr) ++node_->refs;
  }
  SharedStringSet(SharedStringSet&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  SharedStringSet& operator=(SharedStringSet other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~SharedStringSet() { Drop(); }

  containers::StringSet* get() const { return node_ != nullptr ? &node_->set : nullptr; }
  containers::StringSet* operator->() const { return get(); }
  containers::StringSet& operator*() const { return node_->set; }
  bool operator==(std::nullptr_t) const { return node_ == nullptr; }
  // The holders of the set.
  int64_t use_count() const { return node_ != nullptr ? node_->refs : 0; }

  // A cleared set from the thread's free list.
  static SharedStringSet Take();

 private:
  struct Node {
    containers::StringSet set{16};
    int64_t refs = 1;
  };
  static constexpr uint64_t kMaxKeptTable = 128;
  static constexpr size_t kMaxIdleSets = 256;
  static std::vector<std::unique_ptr<Node>>& IdleSets();
  void Drop();

  Node* node_ = nullptr;
};
SharedStringSet TakeStringSet();
// A pooled set holding the same keys.
SharedStringSet CopyStringSet(const containers::StringSet& from);

}  // namespace phpq::infer::guards
