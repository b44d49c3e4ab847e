#pragma once

// Task markers ("TODO", "FIXME", ...) at the start of comment lines, with an
// optional priority and the declaration they belong to.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ast/function_ref.h"
#include "ast/node.h"
#include "base/position.h"
#include "lexer/token.h"
#include "symbols/symbol.h"

namespace phpq::workspace {

// In search order; matched without regard to case, reported in this form.
inline constexpr std::array<std::string_view, 7> kTodoMarkerWords = {
    "TODO", "FIXME", "BUG", "HACK", "NOTE", "OPTIMIZE", "DEPRECATED"};

// One marker on one line of a comment.
struct TodoHit {
  std::string marker;
  std::string priority;  // "critical", "high", "medium", "low" or empty
  std::string message;
  int32_t line = 0;         // 1-based line of the file
  int32_t start = 0;        // offset of the marker's first byte
  int32_t marker_end = 0;   // just past the marker word
  int32_t content_end = 0;  // just past the line's content; marker_end if not after start
};

// One marker of a file; the fields of the cached TODO-marker record.
struct TodoItem {
  std::string key;
  std::string marker;
  std::string message;
  std::string priority;
  std::string context;  // label of the enclosing declaration, or empty
  base::Position position;

  bool operator==(const TodoItem&) const = default;
};

// The items of one file, sorted by start offset, then marker, then message,
// and without repeats. Comments come from the tokens; `text` is the file's
// text, which the tokens are views of: a text in which MayHoldTodos finds
// nothing has no items, and its tree is not walked; a comment in which the
// same check finds nothing is not read line by line. `symbols` are the file's
// declarations, used to name each item's context.
std::vector<TodoItem> ScanTodos(const ast::Node* root, std::string_view text,
                                std::span<const symbols::SymbolPtr> symbols);

// ScanTodos without the looks at the text: every comment of the tree is read
// line by line.
std::vector<TodoItem> ScanTreeTodos(const ast::Node* root,
                                    std::span<const symbols::SymbolPtr> symbols);

// False only when no comment of `text` can hold a marker: no marker word,
// in any case, stands after a byte a marker may follow.
bool MayHoldTodos(std::string_view text);

// The markers of one comment token, at most one per line, in line order.
// `kind` tells a doc comment (T_DOC_COMMENT) from a plain one.
std::vector<TodoHit> ScanCommentTodos(const lexer::Token* token, lexer::ID kind);

// The priority a word stands for, or empty.
std::string NormalizePriority(std::string_view text);

// The label of the declaration enclosing the line, or of one starting at
// most five lines below it; empty when there is none.
std::string FindTodoContext(std::span<const symbols::SymbolPtr> symbols, int32_t line);

// Calls `fn` for every comment token the scan reaches in the tree: those in
// a node's token fields and in the free-floating lists attached to them. A
// token reached twice is passed twice.
void ForEachCommentToken(const ast::Node* root, ast::FunctionRef<void(const lexer::Token*)> fn);

}  // namespace phpq::workspace
