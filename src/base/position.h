#pragma once

#include <cstdint>

namespace phpq::base {

// Source range of a token or node. Offsets count bytes of the file text, the
// end offset is exclusive; lines count from 1.
struct Position {
  int32_t StartLine = 0;
  int32_t EndLine = 0;
  int32_t StartPos = 0;
  int32_t EndPos = 0;

  bool operator==(const Position&) const = default;
};

// A half-open range of byte offsets [start, end) of a text.
struct Range {
  int32_t start = 0;
  int32_t end = 0;

  int32_t Length() const { return end - start; }
  bool Contains(int32_t offset) const { return offset >= start && offset < end; }
  // Whether offset lies in the range or just after it: a cursor at the end
  // of a word is on the word.
  bool Touches(int32_t offset) const { return offset >= start && offset <= end; }
  bool operator==(const Range&) const = default;
};

inline Range RangeOf(const Position& p) { return Range{p.StartPos, p.EndPos}; }

}  // namespace phpq::base
