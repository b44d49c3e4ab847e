#pragma once

// Control-flow statements: the choice between brace and alternative syntax,
// the header line with its spacing options, what stands between a header
// and its body, the bodies in either syntax, and the if statement with its
// elseif and else clauses. The loops and switch build on these.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "format/php/format_state.h"
#include "lexer/token.h"

namespace phpq::format::php {

// Whether a statement prints in the alternative syntax: exactly
// "force-braces" or "force-alternative" decide, every other value keeps the
// source's form (alternative when both the colon and the end keyword are
// there).
bool UseAlternativeSyntax(std::string_view option, bool has_colon, bool has_end_keyword);

// One clause or end-keyword line of the alternative syntax. It joins the
// previous output line when the source has other text before the keyword on
// its line (an island holding just that clause), unless `no_join`; with
// `region` it makes a still-open last island close one level on its own
// line before it opens the next. `keyword_pos` is -1 without a keyword.
void WriteClauseLine(FormatState& state, std::string_view source, std::string_view indentation,
                     std::string_view text, bool region, int64_t keyword_pos, bool no_join);

// A blank or nothing before a header's "(" by spaceBeforeCFParens.
std::string_view SpaceBeforeControlParen(const FormatState& state, const lexer::Token* keyword,
                                         const lexer::Token* open_paren);
// The blanks inside a header's parentheses by spacesInsideCFParens.
struct ParenPadding {
  std::string_view left;
  std::string_view right;
};
ParenPadding ControlParenPadding(const FormatState& state, const lexer::Token* open_paren,
                                 const lexer::Token* close_paren, bool content);

// The header line from the indentation through ")" and `suffix`; a
// condition printed on several lines gets "(" at the end of the first line,
// its lines one unit deeper and ")" on a line of its own.
std::string ControlHeader(FormatState& state, std::string_view source, std::string_view keyword,
                          const lexer::Token* keyword_token, const lexer::Token* open_paren,
                          const lexer::Token* close_paren, const ast::Node* condition,
                          std::string_view suffix);

// Whether the source wrote a brace for the body: a "{" from the header's
// end (the body's start without `close_paren`) to the body's end, or just
// before the body on its own line.
bool SourceHasBrace(std::string_view source, const lexer::Token* close_paren,
                    const ast::Node* body);

// The stretch of source an alternative-syntax body's statements (and the
// comments and blank lines around them) stand in: from the colon, or the
// inside of the braces of a braced body, to the next clause keyword or the
// end keyword.
struct BodyStretch {
  int64_t from = 0;
  int64_t to = 0;
};
BodyStretch AlternativeStretch(const ast::Node* body, const lexer::Token* colon,
                               const lexer::Token* end_token);

// A brace-syntax body: kept braces, new braces, or a one-line statement on
// the header line. `header_end` is the header's ")" (none for else);
// `stretch` is the alternative body's stretch when the source used that
// syntax, so that its comments are kept.
void PrintControlBody(FormatState& state, std::string_view source, const ast::Node* body,
                      bool has_brace, const lexer::Token* header_end,
                      const BodyStretch* stretch = nullptr);
// An alternative-syntax body one level deeper (the caller raised
// IndentLevel), over its stretch.
void PrintAlternativeBody(FormatState& state, std::string_view source, const ast::Node* body,
                          const BodyStretch& stretch);

// A brace-syntax body after its header: the separator before the brace,
// then the body rules; `colon` and `end_token` bound an alternative-syntax
// source body.
void PrintBraceSyntaxBody(FormatState& state, std::string_view source, const ast::Node* body,
                          const lexer::Token* close_paren, const lexer::Token* colon,
                          const lexer::Token* end_token);

bool StartsOnHeaderLine(std::string_view source, const lexer::Token* token,
                        const ast::Node* statement);
bool KeepInlineByMarker(std::string_view source, const ast::Node* statement);
void WrapInBraces(FormatState& state, std::string_view source, const ast::Node* statement);
void PrintInlineStatement(FormatState& state, std::string_view source, const ast::Node* statement);

void PrintIfStatement(FormatState& state, std::string_view source, const ast::Node* node);

// --- Shared by the control-flow and declaration printers.

// A source span a printer writes again from the node (a part it prints, or
// copies); -1 bounds are ignored.
struct KeptSpan {
  int64_t from = -1;
  int64_t to = -1;
};
KeptSpan SpanOf(const ast::Node* node);
KeptSpan SpanOf(const lexer::Token* token);

// Whether [from, to) outside the kept spans holds a comment or a closing
// tag, which rebuilding the statement from its parts would lose.
bool RebuildDropsText(std::string_view source, int64_t from, int64_t to,
                      const std::vector<KeptSpan>& kept);

// The span of a body that its printer writes again in the chosen syntax:
// an alternative-syntax body's stretch, a braced body's inside when it is
// printed in the alternative syntax, else the body itself.
KeptSpan BodyKeptSpan(const ast::Node* body, const lexer::Token* colon,
                      const lexer::Token* end_token, bool alternative);

// Statements nested deeper than this inside one another's bodies without a
// statement list between them are copied as written.
inline constexpr int kMaxControlNesting = 512;

}  // namespace phpq::format::php
