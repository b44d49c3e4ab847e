/*
 * Splits CSS text into tokens from left to right and weaves the PHP segments in at their byte
 * positions. TokenizeCss asks Scan for the kind and end of the token at the current byte, then
 * cuts that token wherever a segment stands inside it. One index walks segments and positions
 * together, so positions must be in ascending order. The Skip helpers return the index one past
 * what they took and never go beyond the end of the text, even when a string, URL or comment is
 * left open.
 */
#include "format/css/css_tokens.h"

#include <algorithm>
#include <array>

#include "format/css/css_texts.h"

namespace phpq::format::css {
namespace {

// Digits are left out on purpose of this table: SkipNameRun accepts them inside a run, but Scan
// starts a word only on a byte set here. So "a12" is one Word, while "12px" gives Other "1", Other
// "2" and Word "px".
constexpr std::array<bool, 256> kNameBytes = [] {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  for (unsigned char c : std::string_view("_-#.*!$%&()+/=>[]^|~")) t[c] = true;
  for (int c = 0x80; c < 256; ++c) t[c] = true;
  return t;
}();

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// One past a quoted string that starts at `i`; a backslash takes the next
// byte along, and an unterminated string runs to the end.
size_t SkipString(std::string_view css, size_t i) {
  const char quote = css[i];
  for (++i; i < css.size(); ++i) {
    if (css[i] == '\\') {
      ++i;
      continue;
    }
    if (css[i] == quote) return i + 1;
  }
  // Not `i`: a backslash as the last byte moves it past the end.
  return css.size();
}

size_t SkipNameRun(std::string_view css, size_t i) {
  while (i < css.size()) {
    const auto c = static_cast<unsigned char>(css[i]);
    if (!kNameBytes[c] && !IsDigit(c)) break;
    ++i;
  }
  return i;
}

bool StartsUrl(std::string_view css, size_t j) {
  if (css.size() - j < kUrlOpener.size()) return false;
  for (size_t i = 0; i < kUrlOpener.size(); ++i) {
    char c = css[j + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kUrlOpener[i]) return false;
  }
  return true;
}

size_t SkipUrl(std::string_view css, size_t j) {
  size_t i = j + kUrlOpener.size();
  while (i < css.size() && IsSpaceOrTab(css[i])) ++i;
  // A quoted address is skipped as a string, so a ")" inside the quotes does not end the run:
  // url("a)b") is one token. An unquoted one stops at the first ")" or before a line feed, which
  // then becomes a Newline token.
  if (i < css.size() && (css[i] == '"' || css[i] == '\'')) {
    i = SkipString(css, i);
    while (i < css.size() && IsSpaceOrTab(css[i])) ++i;
    if (i < css.size() && css[i] == ')') ++i;
    return i;
  }
  while (i < css.size() && css[i] != ')' && css[i] != '\n') ++i;
  if (i < css.size() && css[i] == ')') ++i;
  return i;
}

// The kind and end of the token at j (j is before the end).
CssTokenKind Scan(std::string_view css, size_t j, size_t* end) {
  const auto c = static_cast<unsigned char>(css[j]);
  if (c == '\n') {
    *end = j + 1;
    return CssTokenKind::Newline;
  }
  if (c == ' ' || c == '\t' || c == '\r') {
    size_t i = j + 1;
    while (i < css.size() && (css[i] == ' ' || css[i] == '\t' || css[i] == '\r')) ++i;
    *end = i;
    return CssTokenKind::Blank;
  }
  // Comments and URLs must be tested before name bytes, because "/", "*" and "u" are name bytes
  // too and would start a Word.
  if (c == '/' && j + 1 < css.size() && css[j + 1] == '*') {
    const size_t close = css.find("*/", j + 2);
    *end = close == std::string_view::npos ? css.size() : close + 2;
    return CssTokenKind::Comment;
  }
  if (c == '"' || c == '\'') {
    *end = SkipString(css, j);
    return CssTokenKind::String;
  }
  if (StartsUrl(css, j)) {
    *end = SkipUrl(css, j);
    return CssTokenKind::UrlRun;
  }
  *end = j + 1;
  switch (c) {
    case ':':
      return CssTokenKind::Colon;
    case ';':
      return CssTokenKind::Semicolon;
    case '{':
      return CssTokenKind::OpenBrace;
    case '}':
      return CssTokenKind::CloseBrace;
    case '@':
      *end = SkipNameRun(css, j + 1);
      return CssTokenKind::AtKeyword;
    default:
      break;
  }
  if (kNameBytes[c]) {
    *end = SkipNameRun(css, j + 1);
    return CssTokenKind::Word;
  }
  return CssTokenKind::Other;
}

CssToken TextToken(CssTokenKind kind, std::string_view text, bool rest) {
  CssToken t;
  t.Kind = kind;
  t.Text = text;
  t.Rest = rest;
  return t;
}

CssToken SegmentToken(const EmbeddedSegment& s) {
  CssToken t;
  t.Kind = CssTokenKind::Segment;
  t.Code = s.Code;
  t.IndentBefore = s.IndentBefore;
  t.IndentAfter = s.IndentAfter;
  t.CodeIndent = s.CodeIndent;
  return t;
}

}  // namespace

bool IsCssNameByte(unsigned char byte) { return kNameBytes[byte]; }

std::vector<CssToken>& TokenizeCss(std::string_view css, std::span<const EmbeddedSegment> segments,
                                   std::span<const int64_t> positions,
                                   std::vector<CssToken>& into) {
  const size_t count = std::min(segments.size(), positions.size());
  size_t k = 0;
  size_t j = 0;
  while (j < css.size()) {
    // Segments at or before this byte go first, in list order. After this loop the next position
    // lies beyond j, so a word shortened below still has at least one byte and the outer loop
    // advances.
    while (k < count && positions[k] <= static_cast<int64_t>(j))
      into.push_back(SegmentToken(segments[k++]));
    size_t end = j;
    const CssTokenKind kind = Scan(css, j, &end);
    // A word ends where a segment stands; what follows is scanned afresh,
    // as it is once the segment is back in the text (a comment behind it
    // is a comment, not part of the word).
    if ((kind == CssTokenKind::Word || kind == CssTokenKind::AtKeyword) && k < count &&
        positions[k] < static_cast<int64_t>(end)) {
      end = static_cast<size_t>(positions[k]);
    }
    // Segments inside the token cut it; the pieces keep its kind.
    bool cut = false;
    // With a segment at 3, the string "abcd" (6 bytes with its quotes, from 0) gives the piece "ab
    // with its opening quote, the segment, then cd with the closing quote and Rest set. Two
    // segments at the same position leave no empty piece between them.
    while (k < count && positions[k] < static_cast<int64_t>(end)) {
      const auto at = static_cast<size_t>(std::max<int64_t>(positions[k], static_cast<int64_t>(j)));
      if (at > j) {
        into.push_back(TextToken(kind, css.substr(j, at - j), cut));
        j = at;
        cut = true;
      }
      into.push_back(SegmentToken(segments[k++]));
    }
    into.push_back(TextToken(kind, css.substr(j, end - j), cut));
    j = end;
  }
  // Left over here are segments at the very end of the text, or all of them when the text is
  // empty; positions past the end are dropped.
  for (; k < count; ++k) {
    if (positions[k] <= static_cast<int64_t>(css.size())) into.push_back(SegmentToken(segments[k]));
  }
  into.push_back(TextToken(CssTokenKind::End, {}, false));
  return into;
}

}  // namespace phpq::format::css
