/*
 * Cuts doc comments into text and tag text into types, variable names and lists, in single passes
 * over the bytes. Most results are views into the caller's text, which must outlive them; only the
 * split into type and variable copies its parts. The type scanners follow bracket depth, so that
 * blanks and "$" inside a nested type do not end it.
 */
#include "phpdoc/doc_text.h"

#include <array>

#include "base/bracket_depth.h"
#include "base/text.h"

namespace phpq::phpdoc {
namespace {

bool IsIdentifierByte(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would fail the last comparison
  // without this cast.
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
         u >= 0x80;
}

}  // namespace

std::string_view CommentBody(std::string_view comment) {
  size_t open = comment.find(kCommentOpener);
  std::string_view body = open == std::string_view::npos ? comment : comment.substr(open + 2);
  // A doc comment ends at its first closer; without this cut the closer of a
  // one-line comment ("/** @deprecated */") would become part of the tag.
  size_t close = body.find(kCommentCloser);
  if (close != std::string_view::npos) body = body.substr(0, close);
  return body;
}

std::string_view TrimDocLine(std::string_view line) {
  size_t b = 0;
  while (b < line.size() &&
         (line[b] == '\t' || line[b] == '\r' || line[b] == ' ' || line[b] == '*')) {
    ++b;
  }
  // Stars are stripped in front only, so " * a *" becomes "a *". Stopping at b keeps a line of
  // nothing but stars and blanks empty.
  size_t e = line.size();
  while (e > b && (line[e - 1] == '\t' || line[e - 1] == '\r' || line[e - 1] == ' ')) --e;
  return line.substr(b, e - b);
}

void BracketBalance::Feed(std::string_view text) {
  // The bytes that open or close a bracket or a quote; every other byte
  // outside quotes is passed over at one look.
  static constexpr std::array<bool, 256> kMarks = [] {
    std::array<bool, 256> marks{};
    for (const unsigned char c : std::string_view("()<>[]{}'\"")) marks[c] = true;
    return marks;
  }();
  for (char c : text) {
    // The shortcut holds only outside quotes; within them the tracker gets every byte. Depth and
    // quote state are members, so both carry over to the next piece until Reset.
    if (!quotes_.Open() && !kMarks[static_cast<unsigned char>(c)]) continue;
    if (quotes_.Inside(c)) continue;
    switch (c) {
      case '(':
      case '<':
      case '[':
      case '{':
        ++depth_;
        break;
      case ')':
      case '>':
      case ']':
      case '}':
        // A stray closer is ignored, so ")(" ends at depth 1. Bracket kinds are not matched
        // against each other: "(]" counts as balanced.
        if (depth_ > 0) --depth_;
        break;
      default:
        break;
    }
  }
}

// A blank at the top level ends the type unless it stands inside a union or
// intersection written with blanks ("A | B", "A& B") or after a colon
// ("callable(): int", shape entries), so those stay whole.
std::string_view TypeHead(std::string_view text) {
  text = base::TrimAsciiSpace(text);
  base::TypeTextBrackets scan;
  char last_non_blank = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (base::IsBlank(c) && scan.AtTop()) {
      size_t j = i;
      while (j < text.size() && base::IsBlank(text[j])) ++j;
      // In "A | B $x" the first blank is followed by "|" and the second preceded by it, so both
      // join; the third has "B" before and "$" after, and the result is "A | B".
      bool joins = (j < text.size() && (text[j] == '&' || text[j] == '|')) ||
                   last_non_blank == '&' || last_non_blank == ':' || last_non_blank == '|';
      if (!joins) return base::TrimAsciiSpace(text.substr(0, i));
      i = j - 1;  // the whole run of blanks is decided at once
      continue;
    }
    scan.Step(c);
    if (!base::IsBlank(c)) last_non_blank = c;
  }
  return text;
}

std::string_view StripVariableMarks(std::string_view type) {
  // One pass may uncover another mark, so passes repeat until the length stays the same: "Foo
  // &..." shrinks to "Foo &", "Foo " and then "Foo".
  while (true) {
    size_t before = type.size();
    while (!type.empty() && base::IsAsciiSpace(type.back())) type.remove_suffix(1);
    if (!type.empty() && type.back() == '&') type.remove_suffix(1);
    if (type.ends_with(kVariadicMarker)) type.remove_suffix(kVariadicMarker.size());
    if (type.size() == before) return type;
  }
}

std::optional<TypeAndVariable> SplitTypeAndVariable(std::string_view text) {
  base::TypeTextBrackets scan;
  size_t dollar = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    // In "callable(int $a): bool $cb" the "$" of the inner parameter is passed over and the name
    // is "cb".
    if (text[i] == '$' && scan.AtTop()) {
      dollar = i;
      break;
    }
    scan.Step(text[i]);
  }
  if (dollar == std::string_view::npos) return std::nullopt;
  std::string_view name = IdentifierRun(text.substr(dollar + 1));
  if (name.empty()) return std::nullopt;
  std::string_view type = StripVariableMarks(base::TrimAsciiSpace(text.substr(0, dollar)));
  type = base::TrimAsciiSpace(type);
  // Text that starts with the variable, such as "$x", has no type part and gives no result.
  if (type.empty()) return std::nullopt;
  return TypeAndVariable{std::string(type), std::string(name)};
}

std::string_view IdentifierRun(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && IsIdentifierByte(text[n])) ++n;
  return text.substr(0, n);
}

std::string_view VariableName(std::string_view text) {
  text = base::TrimAsciiSpace(text);
  if (text.starts_with(kVariadicMarker))
    text = base::TrimAsciiSpace(text.substr(kVariadicMarker.size()));
  if (text.starts_with('&')) text = base::TrimAsciiSpace(text.substr(1));
  // The "$" is optional: "...&$args = []" and "args" both give "args".
  if (text.starts_with('$')) text.remove_prefix(1);
  return IdentifierRun(text);
}

std::vector<std::string_view> SplitAtAngleDepthZero(std::string_view text, char sep) {
  std::vector<std::string_view> pieces;
  long depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      if (depth > 0) --depth;
    } else if (c == sep && depth == 0) {
      pieces.push_back(base::TrimAsciiSpace(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The rest after the last separator is added even when empty, so there is always at least one
  // piece: "" gives one empty piece and "a," gives "a" and "".
  pieces.push_back(base::TrimAsciiSpace(text.substr(start)));
  return pieces;
}

std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && base::IsAsciiSpace(text[i])) ++i;
    size_t b = i;
    while (i < text.size() && !base::IsAsciiSpace(text[i])) ++i;
    // Trailing blanks leave i equal to b, so no empty field is added.
    if (i > b) out.push_back(text.substr(b, i - b));
  }
  return out;
}

}  // namespace phpq::phpdoc
