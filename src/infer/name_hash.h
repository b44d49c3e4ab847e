#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace phpq::infer::internal {

// A hash of a name read a word at a time: variable names are looked up at
// every mention, and a hash that takes a byte at a time costs more than the
// rest of such a lookup. Only for tables whose order nothing reads.
inline uint64_t NameHash(std::string_view s) {
  const char* p = s.data();
  const size_t n = s.size();
  uint64_t a;
  uint64_t b;
  if (n >= 8) {
    uint64_t h = n * 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&a, p + i, 8);
      h = (h ^ a) * 0xff51afd7ed558ccdull;
      h ^= h >> 32;
    }
    std::memcpy(&b, p + n - 8, 8);  // the last eight bytes, overlapping
    h = (h ^ b) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 29);
  }
  if (n >= 4) {
    uint32_t x;
    uint32_t y;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, p + n - 4, 4);
    a = x;
    b = y;
  } else if (n > 0) {
    a = static_cast<unsigned char>(p[0]) |
        static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8;
    b = static_cast<unsigned char>(p[n - 1]);
  } else {
    a = b = 0;
  }
  uint64_t h = ((a << 32 | b) ^ (n * 0x9E3779B97F4A7C15ull)) * 0xff51afd7ed558ccdull;
  return h ^ (h >> 31);
}

}  // namespace phpq::infer::internal
