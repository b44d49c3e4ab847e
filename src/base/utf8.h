#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace phpq::base {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes one code point at the start of text (which must not be empty).
// An invalid or truncated sequence reads as U+FFFD of length one, so every
// byte string decodes and the scan always advances.
char32_t DecodeRune(std::string_view text, size_t* length);

// Appends the UTF-8 form of cp; values outside Unicode are written as U+FFFD.
void AppendRune(std::string& out, char32_t cp);

// Unicode simple lower-case mapping.
char32_t LowerRune(char32_t cp);
// Unicode simple upper-case mapping.
char32_t UpperRune(char32_t cp);

// Unicode simple case folding: two code points fold equal exactly when they
// match without regard to case.
char32_t FoldRune(char32_t cp);

// White space as Unicode defines it (ASCII blanks, U+0085, U+00A0 and the
// separators of category Z).
bool IsSpaceRune(char32_t cp);

// The text without leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view text);

// The number of UTF-16 code units the text takes (as editors count columns);
// an invalid byte counts one.
int32_t Utf16Length(std::string_view text);

// Length of the valid UTF-8 sequence at text[i], 0 when none starts there.
size_t ValidRuneLength(std::string_view text, size_t i);

// Appends the text in double quotes as the dumps and messages show it:
// quote, backslash, line feed, carriage return and tab as backslash escapes;
// other control bytes, DEL and bytes outside valid UTF-8 as \xNN; valid
// UTF-8 as it is.
void AppendQuotedText(std::string& out, std::string_view text);
std::string QuotedText(std::string_view text);

// Whether a and b are equal under Unicode simple case folding.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace phpq::base
