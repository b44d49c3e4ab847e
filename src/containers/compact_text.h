#pragma once

#include <compare>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "containers/text_reads.h"

namespace phpq::containers {

// The process-lifetime copy of `text` shared by every equal text: never
// freed, safe from any thread. The empty text is one shared empty string.
const std::string& InternText(std::string_view text);

// The number of distinct texts InternText holds.
size_t InternedTextCount();

namespace detail {
const std::string& EmptyString();
}  // namespace detail

// A text in one pointer: null while empty, so a record with many rarely
// filled texts stays small. It reads like a const std::string (and converts
// to one, and to std::string_view); it is written only by assigning a whole
// text. kInterned texts point at InternText's shared copy, so equal texts
// (paths, namespaces, type texts) are stored once and copied for free;
// other texts own a heap string of their own.
template <bool kInterned>
class BasicText : public TextReads<BasicText<kInterned>> {
 public:
  BasicText() = default;
  BasicText(std::string_view text) { Set(text); }  // NOLINT: reads as a string
  BasicText(const std::string& text) { Set(text); }
  BasicText(std::string&& text) { Set(std::move(text)); }
  BasicText(const char* text) { Set(std::string_view(text)); }
  BasicText(const BasicText& other) { CopyFrom(other); }
  BasicText(BasicText&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <bool kOther>
  requires(kOther != kInterned) BasicText(const BasicText<kOther>& other) { Set(other.view()); }
  ~BasicText() { Release(); }

  BasicText& operator=(const BasicText& other) {
    if (this != &other) {
      Release();
      CopyFrom(other);
    }
    return *this;
  }
  BasicText& operator=(BasicText&& other) noexcept {
    if (this != &other) {
      Release();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  BasicText& operator=(std::string_view text) {
    Reset(text);
    return *this;
  }
  BasicText& operator=(const std::string& text) {
    Reset(std::string_view(text));
    return *this;
  }
  BasicText& operator=(std::string&& text) {
    Release();
    Set(std::move(text));
    return *this;
  }
  BasicText& operator=(const char* text) {
    Reset(std::string_view(text));
    return *this;
  }
  template <bool kOther>
  requires(kOther != kInterned) BasicText& operator=(const BasicText<kOther>& other) {
    Reset(other.view());
    return *this;
  }

  const std::string& str() const { return p_ == nullptr ? detail::EmptyString() : *p_; }
  std::string_view view() const { return str(); }
  operator const std::string&() const { return str(); }  // NOLINT
  operator std::string_view() const { return str(); }    // NOLINT

  bool empty() const { return p_ == nullptr; }
  size_t size() const { return str().size(); }
  size_t length() const { return size(); }
  const char* data() const { return str().data(); }
  const char* c_str() const { return str().c_str(); }
  std::string::const_iterator begin() const { return str().begin(); }
  std::string::const_iterator end() const { return str().end(); }
  char operator[](size_t i) const { return str()[i]; }
  char front() const { return str().front(); }
  char back() const { return str().back(); }
  std::string substr(size_t pos = 0, size_t n = std::string::npos) const {
    return str().substr(pos, n);
  }

  void clear() { Release(); }
  void swap(BasicText& other) noexcept { std::swap(p_, other.p_); }

  friend bool operator==(const BasicText& a, const BasicText& b) { return a.view() == b.view(); }
  friend bool operator==(const BasicText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const BasicText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const BasicText& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const BasicText& a, const BasicText& b) {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const BasicText& a, std::string_view b) {
    return a.view() <=> b;
  }
  friend std::string operator+(const BasicText& a, std::string_view b) {
    std::string out(a.view());
    out.append(b);
    return out;
  }
  friend std::string operator+(std::string_view a, const BasicText& b) {
    std::string out(a);
    out.append(b.view());
    return out;
  }
  friend std::string operator+(const BasicText& a, char b) { return a.str() + b; }
  friend std::ostream& operator<<(std::ostream& out, const BasicText& t) { return out << t.str(); }
  friend std::string operator+(char a, const BasicText& b) { return a + b.str(); }

 private:
  void Set(std::string_view text) {
    if (text.empty()) return;
    if constexpr (kInterned) {
      p_ = &InternText(text);
    } else {
      p_ = new std::string(text);
    }
  }
  void Set(std::string&& text) {
    if (text.empty()) return;
    if constexpr (kInterned) {
      p_ = &InternText(text);
    } else {
      p_ = new std::string(std::move(text));
    }
  }
  void Reset(std::string_view text) {
    // The new text may be a view of the old one.
    const std::string* old = p_;
    p_ = nullptr;
    Set(text);
    if constexpr (!kInterned) delete old;
  }
  void CopyFrom(const BasicText& other) {
    if constexpr (kInterned) {
      p_ = other.p_;
    } else {
      Set(other.view());
    }
  }
  void Release() {
    if constexpr (!kInterned) delete p_;
    p_ = nullptr;
  }

  const std::string* p_ = nullptr;
};

template <class T>
struct IsCompactText : std::false_type {};
template <bool kInterned>
struct IsCompactText<BasicText<kInterned>> : std::true_type {};

// A rarely filled text of its own.
using Text = BasicText<false>;
// A text many records repeat.
using InternedText = BasicText<true>;

}  // namespace phpq::containers

template <bool kInterned>
struct std::hash<phpq::containers::BasicText<kInterned>> {
  size_t operator()(const phpq::containers::BasicText<kInterned>& t) const {
    return std::hash<std::string_view>()(t.view());
  }
};
