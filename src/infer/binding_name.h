#pragma once

#include <cstdint>
#include <string_view>

namespace phpq::infer {

// A variable name interned for the life of the process, held as a 4-byte
// number: a project's graphs hold hundreds of thousands of bindings over a
// few thousand names. Reads as the text it stands for; any thread may make
// and read names at once.
class BindingName {
 public:
  BindingName() = default;
  BindingName(std::string_view text) : id_(IdOf(text)) {}  // NOLINT: reads as a view
  BindingName& operator=(std::string_view text) {
    id_ = IdOf(text);
    return *this;
  }

  std::string_view View() const;
  operator std::string_view() const { return View(); }  // NOLINT
  const char* data() const { return View().data(); }
  size_t size() const { return View().size(); }
  bool empty() const { return id_ == 0; }
  bool starts_with(char c) const { return View().starts_with(c); }
  friend bool operator==(BindingName a, std::string_view b) { return a.View() == b; }

 private:
  // 0 is the empty name.
  static uint32_t IdOf(std::string_view text);
  uint32_t id_ = 0;
};

}  // namespace phpq::infer
