#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "containers/text_reads.h"

namespace phpq::containers {

// An interned lookup key in one pointer: it reads like a std::string_view
// (and converts to one), and every equal text is one process-lifetime copy,
// so equal keys compare by address and a record holding several keys stays
// small. Assigning a text interns it (never implicitly made from one, so a
// comparison with a text never interns it); safe from any thread.
class KeyText : public TextReads<KeyText> {
 public:
  KeyText() = default;
  explicit KeyText(std::string_view text) : p_(Intern(text)) {}
  KeyText& operator=(std::string_view text) {
    p_ = Intern(text);
    return *this;
  }
  KeyText& operator=(const std::string& text) { return *this = std::string_view(text); }
  KeyText& operator=(const char* text) { return *this = std::string_view(text); }

  std::string_view view() const { return {p_, size()}; }
  operator std::string_view() const { return view(); }  // NOLINT

  bool empty() const { return p_ == nullptr; }
  size_t size() const {
    if (p_ == nullptr) return 0;
    uint32_t n;
    std::memcpy(&n, p_ - sizeof n, sizeof n);
    return n;
  }
  size_t length() const { return size(); }
  const char* data() const { return p_; }
  const char* begin() const { return p_; }
  const char* end() const { return p_ + size(); }
  char operator[](size_t i) const { return p_[i]; }
  char front() const { return p_[0]; }
  char back() const { return p_[size() - 1]; }
  std::string_view substr(size_t pos = 0, size_t n = std::string_view::npos) const {
    return view().substr(pos, n);
  }

  friend bool operator==(const KeyText& a, const KeyText& b) { return a.p_ == b.p_; }
  friend bool operator==(const KeyText& a, std::string_view b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const KeyText& a, const KeyText& b) {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const KeyText& a, std::string_view b) {
    return a.view() <=> b;
  }
  friend std::ostream& operator<<(std::ostream& out, const KeyText& k) { return out << k.view(); }

 private:
  // The interned bytes, preceded by their length; null for the empty text.
  static const char* Intern(std::string_view text);

  const char* p_ = nullptr;
};

// The interned copy of text, as InternKey would store it.
inline std::string_view InternKey(std::string_view text) { return KeyText(text).view(); }

// The number of distinct keys interned.
size_t InternedKeyCount();

}  // namespace phpq::containers

template <>
struct std::hash<phpq::containers::KeyText> {
  size_t operator()(const phpq::containers::KeyText& k) const {
    return std::hash<std::string_view>()(k.view());
  }
};
