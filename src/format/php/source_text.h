#pragma once

// What the PHP printers ask of the source text itself: what a node spans,
// how a line is indented, whether a span holds a comment or a blank line,
// where PHP's tags are, and whether a place lies inside a comment, a quoted
// string or the markup of an HTML tag. Pure functions over bytes; offsets
// are byte offsets, clamped into the text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"

namespace phpq::format::php {

// The bytes a node spans (empty without a position).
std::string_view NodeSource(std::string_view source, const ast::Node* node);

// The blanks that begin the line holding `offset`, not beyond it.
std::string_view LineIndentAt(std::string_view text, int64_t offset);

// Whether a line of [start, end) other than its first and last is blank.
bool HasBlankLineInside(std::string_view text, int64_t start, int64_t end);

// Whether "//" or "/*" stands in [start, end) outside quoted strings ("#"
// comments are not looked for).
bool ContainsCommentStart(std::string_view text, int64_t start, int64_t end);

struct BlockInteriorResult {
  ast::NodeList statements;
  int64_t inner_start = 0;
  int64_t inner_end = 0;
  bool is_block = false;
};
// A statement block's statements and the span between its braces (its own
// span when a brace is missing); nothing for any other node.
BlockInteriorResult BlockInterior(std::string_view source, const ast::Node* statement);

// Whether the statement is inline HTML or holds some in a nested body.
bool ContainsInlineHtml(const ast::Node* statement);

enum class OpenTagKind { kNone = 0, kLong = 1, kEcho = 2 };
struct OpenTag {
  OpenTagKind kind = OpenTagKind::kNone;
  int64_t length = 0;
};
// The opening tag at `position`: "<?=" (even at the end of the text), or
// "<?php" in any letter case followed by the end, a blank or a line break.
// A bare "<?" is none.
OpenTag OpenTagAt(std::string_view text, int64_t position);
// The first opening tag, or -1.
int64_t FindOpenTag(std::string_view text);

// Whether `position` lies inside a quoted string or a comment of the PHP
// code that `text` starts with. A line comment ends at a line break or at a
// closing tag, as in PHP; "#[" opens an attribute. Heredoc and nowdoc bodies
// are not followed.
bool InCommentOrString(std::string_view text, int64_t position);
// The same for a text that is PHP code only while `in_php`.
bool InPhpCommentOrString(std::string_view text, int64_t position, bool in_php);
// InCommentOrString for a walk whose positions only move forward: one pass
// over the text in all instead of one per question.
class CommentOrStringWalk {
 public:
  explicit CommentOrStringWalk(std::string_view text) : text_(text) {}
  bool InsideAt(int64_t position);

 private:
  std::string_view text_;
  size_t next_ = 0;  // the first byte not yet taken
  int state_ = 0;
  std::string_view label_;  // of the heredoc the walk is in
};

// Opening braces minus closing braces outside strings and comments.
int64_t BraceBalance(std::string_view code);

// Where the comment that ends the text (blanks after it aside) begins,
// found outside strings; -1 when the text does not end with a comment.
int64_t TrailingCommentStart(std::string_view text);

// The first and the last "?>" outside strings and comments, or -1; one pass
// over the text each.
int64_t FindCloseTag(std::string_view text);
int64_t FindLastCloseTag(std::string_view text);

// Whether `position` lies inside the markup of an HTML tag (say in an
// attribute value), judged from the text before it.
bool InsideHtmlTagMarkup(std::string_view text, int64_t position);

// The label of a heredoc or nowdoc that a line of code opens: the quoted
// label, or the run of letters, digits and underscores after the marker;
// empty when there is none.
std::string LabelAfterMarker(std::string_view text);

// One PHP island of a file as the gap printer finds it: the opening tag's
// offset and kind, and the offset of the "?" of its closing tag (-1 when it
// runs to the end).
struct PhpIsland {
  int64_t open = 0;
  OpenTagKind kind = OpenTagKind::kLong;
  int64_t close = -1;
};
// Outside PHP an opening tag is looked for at each byte; inside, the closing
// tag over the rest.
std::vector<PhpIsland> WalkPhpIslands(std::string_view text);
// {"open":N,"tag":"php"|"echo","close":M}
std::string PhpIslandJson(const PhpIsland& island);

}  // namespace phpq::format::php
