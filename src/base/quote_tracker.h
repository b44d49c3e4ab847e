#pragma once

namespace phpq::base {

// Follows quoted parts ('…' or "…", with backslash escapes) of a text byte
// by byte, so scanners can skip brackets and separators inside strings.
class QuoteTracker {
 public:
  // Whether c belongs to a quoted part; the quote characters themselves do.
  bool Inside(char c) {
    if (quote_ != 0) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == quote_) {
        quote_ = 0;
      }
      return true;
    }
    if (c == '\'' || c == '"') {
      quote_ = c;
      return true;
    }
    return false;
  }
  bool Open() const { return quote_ != 0; }
  void Reset() { *this = QuoteTracker(); }

 private:
  char quote_ = 0;
  bool escaped_ = false;
};

}  // namespace phpq::base
