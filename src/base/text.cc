/*
 * Compares, tests and trims text byte by byte without regard to locale or encoding. The
 * case-insensitive prefix and suffix tests cut a slice and pass it to EqualsAsciiFold, and the
 * byte-set trims build on the left and right ones. Trims return views into the caller's text, so
 * that text must outlive them.
 */
#include "base/text.h"

namespace phpq::base {

std::string AsciiLowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool HasAsciiUpper(std::string_view text) {
  for (char c : text)
    if (IsAsciiUpper(c)) return true;
  return false;
}

bool EqualsAsciiFold(std::string_view a, std::string_view b) {
  // Folding never changes a length, so different sizes cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool StartsWithAsciiFold(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsAsciiFold(text.substr(0, prefix.size()), prefix);
}

bool EndsWithAsciiFold(std::string_view text, std::string_view suffix) {
  // The size test must come first: with a longer suffix the subtraction would wrap and substr
  // would throw.
  return text.size() >= suffix.size() &&
         EqualsAsciiFold(text.substr(text.size() - suffix.size()), suffix);
}

bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes)
    if (text.starts_with(p)) return true;
  return false;
}

bool ConsumePrefix(std::string_view* text, std::string_view prefix) {
  // On a mismatch *text stays as it was; an empty prefix succeeds and removes nothing.
  if (!text->starts_with(prefix)) return false;
  text->remove_prefix(prefix.size());
  return true;
}

std::string_view TrimAsciiSpace(std::string_view text) {
  while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimLeftBytes(std::string_view text, std::string_view bytes) {
  const size_t at = text.find_first_not_of(bytes);
  // When no byte is left, the result is a default view with null data, not a position inside text.
  return at == std::string_view::npos ? std::string_view() : text.substr(at);
}

std::string_view TrimRightBytes(std::string_view text, std::string_view bytes) {
  const size_t at = text.find_last_not_of(bytes);
  return at == std::string_view::npos ? std::string_view() : text.substr(0, at + 1);
}

std::string_view TrimJsonSpace(std::string_view text) { return TrimBytes(text, " \t\r\n"); }

std::string_view TrimBytes(std::string_view text, std::string_view bytes) {
  return TrimRightBytes(TrimLeftBytes(text, bytes), bytes);
}

}  // namespace phpq::base
