#pragma once

// What is typed right before a completion cursor, read backwards over the
// raw bytes so that half-typed code works: the word, the member-access
// operator in front of it and the receiver in front of that.

#include <cstdint>
#include <string>
#include <string_view>

namespace phpq::lsp::completion {

// Byte offsets into the text.
struct CursorContext {
  std::string word;  // name characters, with one "$" in front when it stands there
  int64_t word_start = 0;
  std::string op;  // "->" or "::", else empty
  int64_t operator_start = 0;
  int64_t receiver_end = -1;  // the last non-blank byte before the operator
  std::string receiver;       // the name characters ending at receiver_end, that byte included
  bool operator==(const CursorContext&) const = default;
};

inline constexpr std::string_view kInstanceAccess = "->";
inline constexpr std::string_view kStaticAccess = "::";

CursorContext ScanCursorContext(std::string_view text, int64_t offset);

}  // namespace phpq::lsp::completion
