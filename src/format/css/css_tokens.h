#pragma once

// The CSS formatter's tokens: one flat pass over the bytes, with the PHP
// segments put back where they stood.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "format/css/css_format.h"

namespace phpq::format::css {

enum class CssTokenKind : uint8_t {
  OpenBrace,   // "{"
  CloseBrace,  // "}"
  Colon,
  Semicolon,
  AtKeyword,  // "@" and the name after it
  String,     // quotes included; may be a piece cut by a segment
  Comment,    // markers included; may be a piece cut by a segment
  UrlRun,     // a URL function or a piece of one
  Segment,    // empty text; the code is in Code
  Blank,      // spaces, tabs and carriage returns
  Newline,
  Word,   // name bytes and digits
  Other,  // any other single byte
  End,    // always last
};

// Texts are views into the CSS text (Code into the segment), valid while
// both live.
struct CssToken {
  CssTokenKind Kind = CssTokenKind::End;
  std::string_view Text;
  std::string_view Code;
  int64_t IndentBefore = 0;
  int64_t IndentAfter = 0;
  int64_t CodeIndent = 0;
  // The token goes on from a piece of the same token that a segment cut.
  bool Rest = false;
};

bool IsCssNameByte(unsigned char byte);

// Appends the tokens of css to `into` and returns it. A segment whose
// position falls inside a token cuts the token there: both pieces keep the
// token's kind, and the second goes on as the first would have (a string or
// comment stays open), but for a word, after which scanning starts afresh.
std::vector<CssToken>& TokenizeCss(std::string_view css, std::span<const EmbeddedSegment> segments,
                                   std::span<const int64_t> positions, std::vector<CssToken>& into);

}  // namespace phpq::format::css
