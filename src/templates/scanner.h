#pragma once

// Splits the text inside a template delimiter pair into a flat list of
// tokens: names, member paths, reserved words, literals, operators and
// punctuation. It knows no grammar; it never fails.

#include <cstdint>
#include <string_view>
#include <vector>

namespace phpq::templates {

enum class TemplateTokenKind : int8_t {
  kOther = 0,
  kEnd = 1,
  kSpace = 2,
  kIdentifier = 3,
  kPath = 4,
  kReservedWord = 5,
  kString = 6,
  kNumber = 7,
  kOperator = 8,
  kPunctuation = 9,
  kAtName = 10,
};

// "Path", "ReservedWord", ...: the names the dumps print.
std::string_view TemplateTokenKindName(TemplateTokenKind kind);

// One token. Text is a view into the scanned text, which must outlive the
// token; Start and End are byte offsets into it.
struct TemplateToken {
  TemplateTokenKind Kind = TemplateTokenKind::kOther;
  std::string_view Text;
  int64_t Start = 0;
  int64_t End = 0;
};

// The tokens of text, tiling it in order, the last one End (empty, at the
// text's length).
std::vector<TemplateToken> ScanTemplateExpression(std::string_view text);
// The same into *out (cleared first), so a caller can reuse its buffer.
void ScanTemplateExpression(std::string_view text, std::vector<TemplateToken>* out);

}  // namespace phpq::templates
