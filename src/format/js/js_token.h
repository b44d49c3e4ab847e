// One token of a script: the contract between the JavaScript tokenizer and
// the token printer. The list keeps every byte of the script, so printing
// can keep whatever it does not change.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/php/code_region.h"

namespace phpq::format::js {

// The values are fixed: callers and tests name kinds by number.
enum JsTokenKind : int64_t {
  KindOpenBrace = 0,
  KindCloseBrace = 1,
  KindOpenParen = 2,
  KindCloseParen = 3,
  KindOpenBracket = 4,
  KindCloseBracket = 5,
  KindSemicolon = 6,
  KindComma = 7,
  KindDot = 8,
  KindColon = 9,
  KindQuestion = 10,
  KindIncDec = 11,
  KindArrow = 12,
  KindOperator = 13,
  KindString = 14,
  KindTemplate = 15,
  KindRegExp = 16,
  KindLineComment = 17,
  KindBlockComment = 18,
  KindKeyword = 19,
  KindIdentifier = 20,
  KindNewline = 21,
  KindWhitespace = 22,
  KindRegion = 23,
  KindOther = 24,
};

struct JsToken {
  JsTokenKind Kind = KindOther;
  // A view of the script (valid while the script is) or of the fixed arrow
  // text; empty for a region marker.
  std::string_view Text;
  // Region markers only: the island's region, whose code and indentation
  // figures the accessors read. Kept as one pointer, so that a big script's
  // list takes half the memory it would with the figures copied in.
  const php::CodeRegion* Region = nullptr;

  std::string_view RegionText() const { return Region ? std::string_view(Region->Text) : ""; }
  int64_t PreDelta() const { return Region ? Region->PreDelta : 0; }
  int64_t NetDelta() const { return Region ? Region->NetDelta : 0; }
  int64_t BaseLevel() const { return Region ? Region->BaseLevel : 0; }
};

// The kind's name as the enum spells it ("KindOpenBrace"), or "Kind<N>" for a
// value outside the table; for dumps and test messages.
std::string_view JsTokenKindName(JsTokenKind kind);

}  // namespace phpq::format::js
