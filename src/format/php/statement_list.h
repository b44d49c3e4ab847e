#pragma once

// The statement-list printer: each statement on its own line at the current
// indentation, or as a one-line island inside host text; the gaps between
// statements through the gap printer; the closing tags that end statements;
// the regions of the islands as they open and close.

#include <cstdint>
#include <string>
#include <string_view>

#include "ast/node.h"
#include "format/php/format_state.h"

namespace phpq::format::php {

// How the statement-list printer tells statements apart.
enum class StatementClass : uint8_t {
  kLoose,   // inline HTML, a lone ";" or closing tag
  kSimple,  // echo, return, expression, unset, global, static, throw, break,
            // continue, declare, __halt_compiler
  kOther,
};
StatementClass ClassOf(ast::NodeType type);

// The whole document: the stretch before the first statement through the
// gap printer, then the root's statements up to the end of the source; a
// still-open last island runs to the end of the code. Another root than a
// Root node prints nothing.
void FormatRoot(FormatState& state, std::string_view source, const ast::Node* root);

// The statements, the first gap beginning at `gap_start` (where the caller
// printed last), the last ending at `end`.
void FormatStatements(FormatState& state, std::string_view source, const ast::NodeList& statements,
                      int64_t gap_start, int64_t end);

// The statements in braces, one level deeper.
void FormatBlock(FormatState& state, std::string_view source, const ast::NodeList& statements,
                 int64_t gap_start, int64_t end);

// One statement as a one-line island: opening tag, statement, and the
// closing tag when the statement's own text `closes` with one.
void PrintInlineIsland(FormatState& state, std::string_view source, const ast::Node* statement,
                       bool closes = true);

// The end of a statement rebuilt from its parts, `semicolon` included, with
// the comments between its last part and what ends it in the source (a
// ";" or a closing tag), which rebuilding would lose; the comment the
// closing tag takes along (TrailingCloseTag) is left to it.
void WriteStatementEnd(FormatState& state, std::string_view source, const ast::Node* statement,
                       const ast::Node* last_part, std::string_view semicolon);
// The same when the statement's last part is a token that ends at
// `last_end`.
void WriteStatementEndAfter(FormatState& state, std::string_view source, const ast::Node* statement,
                            int64_t last_end, std::string_view semicolon);

bool BodyContainsInlineHtml(const ast::Node* statement);
// Whether the first opening tag of [from, to) (or `to` without one) begins
// its line.
bool OpenTagStartsLine(std::string_view source, int64_t from, int64_t to);
// Whether [from, to) holds an opening tag and, after it, a closing tag with
// no line break between them.
bool IsOneLineIsland(std::string_view source, int64_t from, int64_t to);

// A statement's text that stands for a closing tag ("?", "?>", or "?>"
// after nothing but semicolons) as the closing tag; any other unchanged.
std::string NormalizeCloseTagText(std::string_view text);
// The closing tag a statement's span ends with, with a comment that trails
// the code before it; empty when the span does not end with one.
std::string TrailingCloseTag(std::string_view source, int64_t from, int64_t to);
// The comment that ends the last line of the text, or empty.
std::string TrailingComment(std::string_view text);

}  // namespace phpq::format::php
