#pragma once

// Zero-based line and UTF-16 column of byte offsets of one template text.
// Lines count line feeds only. Offsets asked in increasing order are
// counted on from the last one, so a pass costs one walk over the text.

#include <cstdint>
#include <string_view>
#include <vector>

namespace phpq::templates {

struct LineColumn {
  int32_t line = 0;
  int32_t character = 0;
};

class LineCursor {
 public:
  // The text must outlive the cursor.
  explicit LineCursor(std::string_view text) : text_(text) {}

  // The position of offset (clipped to the text). Offsets should fall on
  // character boundaries, as token starts and ends do.
  LineColumn Locate(int64_t offset);

 private:
  void BuildLineStarts();

  std::string_view text_;
  std::vector<int64_t> line_starts_;  // built on first use
  bool built_ = false;
  // The last answer: its offset, line, the end of that line and its column.
  int64_t last_offset_ = -1;
  int32_t last_line_ = 0;
  int64_t last_line_end_ = 0;
  int32_t last_character_ = 0;
};

}  // namespace phpq::templates
