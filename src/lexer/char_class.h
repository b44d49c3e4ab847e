#pragma once

#include <cstdint>

namespace phpq::lexer {

// Byte classes of PHP source text; bytes 128 to 255 count as letters so that
// UTF-8 names need no decoding.
inline bool IsNameStart(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
inline bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
inline bool IsNameByte(uint8_t c) { return IsNameStart(c) || IsDigit(c); }
inline bool IsHexDigit(uint8_t c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
inline bool IsLineBreak(uint8_t c) { return c == '\n' || c == '\r'; }
inline bool IsWhiteSpace(uint8_t c) { return IsBlank(c) || IsLineBreak(c); }
inline bool IsBadByte(uint8_t c) { return c <= 8 || (c >= 14 && c <= 31) || c == 127; }
inline uint8_t ToLower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

}  // namespace phpq::lexer
