#pragma once

// The hash of texts for the process's own hash tables.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace phpq::containers {

namespace internal {

inline uint64_t HashMix(uint64_t a, uint64_t b) {
  const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
}

inline uint64_t Load64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

inline uint64_t Load32(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace internal

// A text's hash, inline and eight bytes a step: names and paths run to
// dozens of bytes, and std::hash's out-of-line byte loop showed in profiles
// of every intern table and name lookup. Callers may take high bits (shards,
// tags) and low bits (slots): the multiply-fold mixes both ways. Only for
// tables whose order nothing reads.
inline uint64_t TextHash(std::string_view s) {
  constexpr uint64_t kA = 0x9e3779b97f4a7c15ULL;
  constexpr uint64_t kB = 0xd6e8feb86659fd93ULL;
  const char* p = s.data();
  size_t n = s.size();
  uint64_t h = kA ^ n;
  for (; n > 8; p += 8, n -= 8) h = internal::HashMix(h ^ internal::Load64(p), kB);
  // The last one to eight bytes, read as overlapping words.
  uint64_t last;
  if (n >= 4) {
    last = internal::Load32(p) | internal::Load32(p + n - 4) << 32;
  } else if (n > 0) {
    const auto b = [&](size_t i) {
      return static_cast<uint64_t>(static_cast<unsigned char>(p[i]));
    };
    last = b(0) | b(n / 2) << 8 | b(n - 1) << 16;
  } else {
    last = 0;
  }
  return internal::HashMix(h ^ last, kA) ^ h;
}

}  // namespace phpq::containers
