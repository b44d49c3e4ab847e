#pragma once

#include <cstddef>
#include <string_view>

namespace phpq::containers {

// The read-only searches and tests of std::string_view, for a text type
// that has `view()`: one-pointer texts read like the standard ones.
template <class TextType>
class TextReads {
 public:
  bool starts_with(std::string_view s) const { return View().starts_with(s); }
  bool starts_with(char c) const { return View().starts_with(c); }
  bool ends_with(std::string_view s) const { return View().ends_with(s); }
  bool ends_with(char c) const { return View().ends_with(c); }
  bool contains(std::string_view s) const { return View().find(s) != std::string_view::npos; }
  bool contains(char c) const { return View().find(c) != std::string_view::npos; }
  size_t find(std::string_view s, size_t pos = 0) const { return View().find(s, pos); }
  size_t find(char c, size_t pos = 0) const { return View().find(c, pos); }
  size_t rfind(std::string_view s, size_t pos = std::string_view::npos) const {
    return View().rfind(s, pos);
  }
  size_t rfind(char c, size_t pos = std::string_view::npos) const { return View().rfind(c, pos); }
  int compare(std::string_view s) const { return View().compare(s); }

 private:
  std::string_view View() const { return static_cast<const TextType&>(*this).view(); }
};

}  // namespace phpq::containers
