#pragma once

#include <cstdint>

namespace phpq::lexer {

// A list carved out of pool or arena storage: a start, a length and a
// capacity. It owns nothing and is trivially destructible, so records that
// hold one can live in rewindable blocks. A zero value is the empty list.
template <typename T>
struct ListView {
  T* data = nullptr;
  uint32_t len = 0;
  uint32_t cap = 0;

  uint32_t size() const { return len; }
  bool empty() const { return len == 0; }
  T* begin() const { return data; }
  T* end() const { return data + len; }
  T& operator[](uint32_t i) const { return data[i]; }
  T& front() const { return data[0]; }
  T& back() const { return data[len - 1]; }
};

}  // namespace phpq::lexer
