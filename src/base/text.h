#pragma once

// Byte-level text helpers: ASCII case folding, trimming and prefix tests.
// Unicode-aware folding and white space live in base/utf8.h.

#include <initializer_list>
#include <string>
#include <string_view>

namespace phpq::base {

inline constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
inline constexpr unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
inline constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }

// The text with A-Z lowered; other bytes as they are.
std::string AsciiLowerText(std::string_view text);
// Whether the text holds a byte A-Z.
bool HasAsciiUpper(std::string_view text);

// Equal when A-Z and a-z are taken as the same; other bytes compare exactly.
bool EqualsAsciiFold(std::string_view a, std::string_view b);
// Whether text begins with `prefix`, A-Z and a-z taken as the same.
bool StartsWithAsciiFold(std::string_view text, std::string_view prefix);
bool EndsWithAsciiFold(std::string_view text, std::string_view suffix);
// Whether text begins with any of the prefixes (exact bytes).
bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes);
// The same over any array of prefixes.
template <class Prefixes>
bool StartsWithAny(std::string_view text, const Prefixes& prefixes) {
  for (std::string_view p : prefixes)
    if (text.starts_with(p)) return true;
  return false;
}
// Removes `prefix` from the front of *text when it is there.
bool ConsumePrefix(std::string_view* text, std::string_view prefix);

// ASCII white space: space, "\t", "\n", "\v", "\f", "\r".
inline constexpr bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// Space or tab.
inline constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// JSON's white space: space, tab, line feed, carriage return.
inline constexpr bool IsJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text without leading and trailing ASCII white space.
std::string_view TrimAsciiSpace(std::string_view text);
// The text without leading and trailing JSON white space: space, "\t",
// "\r", "\n".
std::string_view TrimJsonSpace(std::string_view text);
// The text without leading and trailing bytes of `bytes`.
std::string_view TrimBytes(std::string_view text, std::string_view bytes);
std::string_view TrimLeftBytes(std::string_view text, std::string_view bytes);
std::string_view TrimRightBytes(std::string_view text, std::string_view bytes);

}  // namespace phpq::base
