#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace phpq::format {

// The formatter's growable output buffer; one task uses it at a time.
class TextBuffer {
 public:
  TextBuffer() = default;
  explicit TextBuffer(size_t capacity) { data_.reserve(capacity); }

  size_t Write(std::string_view bytes) {
    data_.append(bytes);
    return bytes.size();
  }
  size_t WriteString(std::string_view text) { return Write(text); }
  void WriteByte(char byte) { data_.push_back(byte); }

  // Shares the buffer's storage: valid until the next change.
  std::string_view Bytes() const { return data_; }
  std::string String() const { return data_; }
  void Reset() { data_.clear(); }
  size_t Len() const { return data_.size(); }
  size_t Capacity() const { return data_.capacity(); }
  // Shortens the content to n bytes (below 0 counts as 0); a length beyond
  // the content changes nothing.
  void Truncate(int64_t n) {
    if (n < 0) n = 0;
    if (static_cast<uint64_t>(n) < data_.size()) data_.resize(static_cast<size_t>(n));
  }

 private:
  std::string data_;
};

inline TextBuffer NewTextBuffer(size_t capacity) { return TextBuffer(capacity); }

}  // namespace phpq::format
