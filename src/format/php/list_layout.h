#pragma once

// The layout questions of bracketed lists (arrays, arguments, parameters,
// match arms): one line or one element per line, comments and trailing
// commas in the source, the element lines of a broken list with the source's
// blank lines, and the line-break and indentation helpers of broken
// expressions.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "lexer/token.h"

namespace phpq::format::php {

class FormatState;

// One rendered list element: where its node stands in the source and its
// text, trimmed and never empty.
struct ListItem {
  int64_t StartPos = 0;
  int64_t EndPos = 0;
  std::string Text;
};

// Renders one element at an indentation (the expression printer, as the
// list printer hands it in).
using ItemRenderer = std::function<std::string(const ast::Node*, std::string_view indent)>;

// Whether a list is laid out one element per line under its layout option
// ("auto", "force-multi-line", "force-single-line"; anything else reads as
// "preserve"); `inner` is the source between the brackets and `one_line` the
// list as one line would print it.
bool WantsMultiLine(std::string_view mode, std::string_view inner, std::string_view one_line,
                    bool has_comment, bool has_trailing_comma, int64_t max_width);

// Whether the text holds a comment start outside quoted strings: "//" or
// "/*" anywhere, "#" only as the first byte of a line that is no blank.
bool ContainsComment(std::string_view text);

// Whether the last byte that is no white space is a comma.
bool EndsWithComma(std::string_view text);

// Each node with a position rendered at `item_indent` and trimmed; empty
// renderings are left out.
std::vector<ListItem> RenderListItems(std::string_view source, const ast::NodeList& nodes,
                                      std::string_view item_indent, const ItemRenderer& render);
std::vector<ListItem> RenderListItems(std::string_view source,
                                      const std::vector<const ast::Node*>& nodes,
                                      std::string_view item_indent, const ItemRenderer& render);

// The element lines of a broken list (without its brackets), each at
// `item_indent` with its comma, keeping the blank lines the source had
// between two elements; `from` is the end of the opening bracket, `limit`
// the start of the closing one.
std::string JoinListItemsMultiLine(std::string_view source, int64_t from, int64_t limit,
                                   const std::vector<ListItem>& items, bool trailing_comma,
                                   std::string_view item_indent);

// Moves a multi-line text from one indentation to another: the first line
// gets `new_indent` for its own leading blanks, every later line loses
// `old_indent` and gets `new_indent`, blank lines become empty. A line whose
// entry in `inside_literal` is true (it begins inside a string, heredoc or
// nowdoc: LinesInsideLiterals) keeps its bytes.
std::string ReindentText(std::string_view text, std::string_view old_indent,
                         std::string_view new_indent, const std::vector<bool>& inside_literal = {});

// Whether the source has a line feed between the node's end and the token's
// start (NewlineBeforeToken), or between the token's end and the node's
// start (NewlineAfterToken).
bool NewlineBeforeToken(std::string_view source, const ast::Node* node, const lexer::Token* token);
bool NewlineAfterToken(std::string_view source, const lexer::Token* token, const ast::Node* node);

// The indentation of a line that continues an expression at `node`: the
// deeper of the node's source line indentation and `current_indent`, one
// unit further in when the node followed other text on its line.
std::string ContinuationIndent(const FormatState& state, std::string_view source,
                               const ast::Node* node, std::string_view current_indent);

}  // namespace phpq::format::php
