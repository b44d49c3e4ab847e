#pragma once

#include <array>
#include <cstdint>

namespace phpq::lexer {

// Byte classes of PHP source text; bytes 128 to 255 count as letters so that
// UTF-8 names need no decoding. One table lookup per question: the scanner
// asks them for nearly every byte.
enum CharClassBit : uint8_t {
  kNameStartBit = 1,
  kDigitBit = 2,
  kBlankBit = 4,
  kLineBreakBit = 8,
  kHexDigitBit = 16,
  kBadByteBit = 32,
};

inline constexpr std::array<uint8_t, 256> kCharClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    uint8_t bits = 0;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80) {
      bits |= kNameStartBit;
    }
    if (c >= '0' && c <= '9') bits |= kDigitBit | kHexDigitBit;
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) bits |= kHexDigitBit;
    if (c == ' ' || c == '\t' || c == '\v' || c == '\f') bits |= kBlankBit;
    if (c == '\n' || c == '\r') bits |= kLineBreakBit;
    if (c <= 8 || (c >= 14 && c <= 31) || c == 127) bits |= kBadByteBit;
    t[c] = bits;
  }
  return t;
}();

inline bool IsNameStart(uint8_t c) { return (kCharClass[c] & kNameStartBit) != 0; }
inline bool IsDigit(uint8_t c) { return (kCharClass[c] & kDigitBit) != 0; }
inline bool IsNameByte(uint8_t c) { return (kCharClass[c] & (kNameStartBit | kDigitBit)) != 0; }
inline bool IsHexDigit(uint8_t c) { return (kCharClass[c] & kHexDigitBit) != 0; }
inline bool IsBlank(uint8_t c) { return (kCharClass[c] & kBlankBit) != 0; }
inline bool IsLineBreak(uint8_t c) { return (kCharClass[c] & kLineBreakBit) != 0; }
inline bool IsWhiteSpace(uint8_t c) { return (kCharClass[c] & (kBlankBit | kLineBreakBit)) != 0; }
inline bool IsBadByte(uint8_t c) { return (kCharClass[c] & kBadByteBit) != 0; }

}  // namespace phpq::lexer
