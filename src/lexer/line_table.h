#pragma once

#include <cstdint>
#include <vector>

namespace phpq::lexer {

// Offsets at which lines begin: entry i is where line i + 2 begins (line 1
// begins at 0 and has no entry). Kept ascending; storage survives Clear.
struct LineTable {
  std::vector<int32_t> Data;

  void Clear() {
    if (Data.capacity() == 0) Data.reserve(128);
    Data.clear();
  }
  // 1 plus the number of entries at or below `offset`; asked near the end of
  // the table, so the walk goes backwards.
  int32_t LineOf(int32_t offset) const {
    size_t n = Data.size();
    while (n > 0 && Data[n - 1] > offset) --n;
    return static_cast<int32_t>(n) + 1;
  }
};

}  // namespace phpq::lexer
