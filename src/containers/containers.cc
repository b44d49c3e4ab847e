/*
 * Hashes and compares text without regard to case, stops the program on fatal errors, and hands
 * out pool ids and process-wide pools. FoldHash and FoldEqual must fold alike, or keys that match
 * could start probing at different slots and be stored twice.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"
#include "containers/fold_map.h"
#include "containers/pools.h"

namespace phpq::containers {

void Fatal(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

namespace {

// Next folded code point of text from *i; ASCII without decoding.
char32_t NextFolded(std::string_view text, size_t* i) {
  const unsigned char b = static_cast<unsigned char>(text[*i]);
  if (b < 0x80) {
    ++*i;
    return (b >= 'A' && b <= 'Z') ? b + 32 : b;
  }
  size_t len;
  const char32_t cp = base::DecodeRune(text.substr(*i), &len);
  *i += len;
  return base::FoldRune(cp);
}

}  // namespace

uint64_t FoldHash(std::string_view key) {
  uint64_t h = kKeySeed;
  for (size_t i = 0; i < key.size();) {
    // ASCII, nearly every byte of a name, without a call per byte.
    const auto b = static_cast<unsigned char>(key[i]);
    if (b < 0x80) {
      h = (h ^ static_cast<uint64_t>(b >= 'A' && b <= 'Z' ? b + 32 : b)) * kKeyPrime;
      ++i;
    } else {
      // Mixes in one whole folded code point, however many bytes it took; NextFolded moves i past
      // them.
      h = (h ^ NextFolded(key, &i)) * kKeyPrime;
    }
  }
  return h;
}

bool FoldEqual(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[j]);
    // The OR is below 0x80 only when both bytes are ASCII. A mixed pair is decoded, since U+212A
    // (Kelvin sign) folds to k.
    if ((x | y) < 0x80) {
      if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
      ++i;
      ++j;
    } else if (NextFolded(a, &i) != NextFolded(b, &j)) {
      return false;
    }
  }
  // Both must be used up: "ab" against "ABC" stops with j at 2 of 3, so false.
  return i == a.size() && j == b.size();
}

namespace internal {
size_t NewPoolId() {
  static std::atomic<size_t> next{0};
  // Relaxed order is enough: ids need only be distinct, and they publish no other data.
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace internal

// Built on the first call and never destroyed, so it stays usable during exit.
MapPool<std::string_view, Empty>& SmallStringSets() {
  static auto* pool = new MapPool<std::string_view, Empty>(16);
  return *pool;
}
MapPool<std::string_view, Empty>& LargeStringSets() {
  static auto* pool = new MapPool<std::string_view, Empty>(128);
  return *pool;
}
MapPool<std::string_view, int64_t>& StringCounters() {
  static auto* pool = new MapPool<std::string_view, int64_t>(8);
  return *pool;
}
FoldMapPool<Empty, std::string_view>& FoldStringSets() {
  static auto* pool = new FoldMapPool<Empty, std::string_view>(8);
  return *pool;
}

}  // namespace phpq::containers
