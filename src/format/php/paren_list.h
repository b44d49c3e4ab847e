#pragma once

// Parenthesised lists (call arguments, and parameter lists through the
// same layout): one line or one element per line by the list's layout mode,
// the first argument kept after "(" where the source has it there, and a
// single closure hugged by its parentheses. A list whose interior holds a
// comment is copied as written, so the comment is kept.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "format/php/list_layout.h"
#include "lexer/token.h"

namespace phpq::format::php {

class FormatState;

// Renders each (node, indent) once per list and hands out the same text
// again, so nested lists that try several layouts stay linear.
class MemoRenderer {
 public:
  MemoRenderer(std::string_view source, const ItemRenderer& render);
  ~MemoRenderer();
  MemoRenderer(const MemoRenderer&) = delete;
  MemoRenderer& operator=(const MemoRenderer&) = delete;
  // The node's text at `indent`, its trimmed source when it renders empty.
  // `own_line`: the element begins a line indented by `indent`; otherwise it
  // follows other text on such a line (its continuation lines are indented
  // from there, as a second formatting would see them).
  const std::string& operator()(const ast::Node* node, std::string_view indent,
                                bool own_line = false);
  ItemRenderer AsItemRenderer(bool own_line);

 private:
  std::string_view source_;
  const ItemRenderer& render_;
};

struct ParenListLayout {
  std::string text;  // inline: items joined; expanded: item lines, no final line feed
  bool expanded = false;
};

// The items joined by the separator (`spaceAfterComma`).
std::string_view ListSeparator(const FormatState& state);

ParenListLayout LayoutParenList(FormatState& state, std::string_view source, int64_t interior_start,
                                int64_t interior_end, const ast::NodeList& nodes,
                                std::string_view indent, std::string_view mode,
                                std::string_view trailing_mode, MemoRenderer& render);

// Writes the callee text and the whole parenthesised argument list; the
// list ends at `interior_end` (where the closing parenthesis starts).
void PrintArgumentList(FormatState& state, std::string_view source, std::string_view callee,
                       const lexer::Token* open_paren, int64_t interior_start, int64_t interior_end,
                       const ast::NodeList& arguments, std::string_view indent,
                       const ItemRenderer& render);

// Whether the source between `from` and `to` holds, outside the nodes,
// anything but white space and commas (a comment the list layouts would not
// write), or a node cannot be placed.
bool TextBetweenItems(std::string_view source, int64_t from, int64_t to,
                      const ast::NodeList& nodes);

// Whether the text holds a line feed and its last line is `indent` followed
// by one closing bracket.
bool EndsWithClosingLine(std::string_view text, std::string_view indent);

// How many times the memo renderers called through to their renderer on
// this thread (for the linearity test).
int64_t& ListRenderCount();

}  // namespace phpq::format::php
