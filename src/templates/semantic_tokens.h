#pragma once

// Semantic tokens of a template: the delimiters and expression tokens of
// every tag and print, and the comment annotations, each span with the
// index of its type in the server's legend.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace phpq::templates {

// The server's semantic-token legend, in the order it announces it.
enum class SemanticTokenType : uint32_t {
  kKeyword = 0,
  kType = 1,
  kVariable = 2,
  kMethod = 3,
  kParameter = 4,
  kOperator = 5,
  kModifier = 6,
  kTypeParameter = 7,
  kString = 8,
  kProperty = 9,
  kMacro = 10,
  kNumber = 11,
};

// The legend's names, indexed by SemanticTokenType.
std::span<const std::string_view> SemanticTokenLegend();

// Zero-based line (line feeds before it), UTF-16 start column and length.
struct TemplateTokenSpan {
  int64_t Line = 0;
  int64_t Character = 0;
  int64_t Length = 0;
  uint32_t Kind = 0;
};

// Sorted by line, then character; equal positions keep the order in which
// they were made. Never fails.
std::vector<TemplateTokenSpan> TemplateSemanticTokens(std::string_view text);

}  // namespace phpq::templates
