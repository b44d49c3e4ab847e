/*
 * Finds the lines of a PHP fragment that start inside a string by lexing it once and comparing
 * line starts with the literals' ranges. LiteralSpans returns the ranges in text order, and
 * LinesInsideLiterals walks lines and ranges forward together, which depends on that order. The
 * ranges count any opening tag put in front, so line starts are shifted by its length.
 */
#include "format/php/literal_lines.h"

#include <cstdint>
#include <string>
#include <utility>

#include "base/text.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"
#include "lexer/lexer.h"

namespace phpq::format::php {
namespace {

// [start, end) of each string-like token run, in text order.
std::vector<std::pair<int64_t, int64_t>> LiteralSpans(std::string_view text, int version) {
  std::vector<std::pair<int64_t, int64_t>> spans;
  thread_local lexer::Lexer lx;
  lx.Reset(text, version, false, false, [](const lexer::ParseError&) {});
  int64_t open = -1;  // start of an open heredoc or quoted run
  lexer::ID opener = 0;
  for (;;) {
    const lexer::Token* t = lx.Lex();
    if (t->ID == 0) break;
    const int64_t start = t->Pos.StartPos, end = t->Pos.EndPos;
    switch (t->ID) {
      case lexer::T_CONSTANT_ENCAPSED_STRING:
        // A string met while a run is open, such as the key in "{$a['k']}", belongs to that run; a
        // range of its own would overlap the outer one.
        if (open < 0) spans.emplace_back(start, end);
        break;
      case lexer::T_START_HEREDOC:
        if (open < 0) open = start, opener = t->ID;
        break;
      case lexer::T_END_HEREDOC:
        if (open >= 0 && opener == lexer::T_START_HEREDOC) {
          spans.emplace_back(open, end);
          open = -1;
        }
        break;
      case '"':
      case '`':
        if (open < 0) {
          open = start, opener = t->ID;
        } else if (opener == t->ID) {
          spans.emplace_back(open, end);
          open = -1;
        }
        break;
      default:
        break;
    }
  }
  if (open >= 0) spans.emplace_back(open, static_cast<int64_t>(text.size()));
  lx.Reset({}, version, false, false, {});  // no view of the text stays behind
  return spans;
}

}  // namespace

std::vector<bool> LinesInsideLiterals(std::string_view fragment, int php_version) {
  std::vector<bool> inside(1, false);
  for (char c : fragment) {
    if (c == '\n') inside.push_back(false);
  }
  // Without a line feed there is no later line to mark, so the lexer is not run.
  if (inside.size() == 1) return inside;

  const std::string_view lead = base::TrimLeftBytes(fragment, kTrimSet);
  const bool tagged = OpenTagAt(lead, 0).kind != OpenTagKind::kNone;
  std::string text;
  if (!tagged) text = kLongTagAndBlank;
  const int64_t shift = static_cast<int64_t>(text.size());
  text += fragment;

  const auto spans = LiteralSpans(text, php_version);
  // A line counts as inside only if the literal starts strictly before it. For "'a\nb'" with shift
  // S the range is [S, S+5) and the second line begins at S+3, so it is marked; a line whose first
  // byte is the opening quote is not.
  size_t s = 0, line = 0;
  for (size_t i = 0; i < fragment.size(); ++i) {
    if (fragment[i] != '\n') continue;
    ++line;
    const int64_t p = static_cast<int64_t>(i) + 1 + shift;  // where the line begins
    while (s < spans.size() && spans[s].second <= p) ++s;
    // Spans do not overlap: the first that ends after p is the only candidate.
    if (s < spans.size() && spans[s].first < p) inside[line] = true;
  }
  return inside;
}

}  // namespace phpq::format::php
