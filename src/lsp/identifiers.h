#pragma once

// The identifier or word around a byte offset of a document text.

#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/records.h"

namespace phpq::lsp {

inline constexpr std::string_view kObjectOperator = "->";
inline constexpr std::string_view kStaticOperator = "::";

struct IdentifierSpan {
  int64_t start = 0;
  int64_t end = 0;  // exclusive
  bool found = false;
  bool operator==(const IdentifierSpan&) const = default;
};

// The run of identifier bytes (ASCII letters, digits, _, \ and bytes from
// 0x80) at the offset, or ending right before it; on the $ of a variable,
// the name after it.
IdentifierSpan IdentifierSpanAt(std::string_view text, int64_t offset);
std::string IdentifierAt(std::string_view text, int64_t offset);

// Whether the identifier at the offset is called: "(" right after it, not a
// variable, not a member access, not after fn, function or new.
bool IsCallAt(std::string_view text, int64_t offset);

// The word (ASCII letters, digits, _) that ends before `index`, white space
// skipped, lower-cased.
std::string KeywordBefore(std::string_view text, int64_t index);

// The range of the word bytes around the offset on the caller's line.
Range WordRangeAt(std::string_view text, int64_t offset, int64_t line);

}  // namespace phpq::lsp
