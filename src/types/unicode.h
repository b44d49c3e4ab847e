#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace phpq::types {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes one code point at the start of text (which must not be empty).
// An invalid or truncated sequence reads as U+FFFD of length one, so every
// byte string decodes and the scan always advances.
char32_t DecodeRune(std::string_view text, size_t* length);

// Appends the UTF-8 form of cp; values outside Unicode are written as U+FFFD.
void AppendRune(std::string& out, char32_t cp);

// Unicode simple lower-case mapping.
char32_t LowerRune(char32_t cp);

// Unicode simple case folding: two code points fold equal exactly when they
// match without regard to case.
char32_t FoldRune(char32_t cp);

// White space as Unicode defines it (ASCII blanks, U+0085, U+00A0 and the
// separators of category Z).
bool IsSpaceRune(char32_t cp);

// The text without leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view text);

}  // namespace phpq::types
