/*
 * Turns byte offsets into lines and columns. The first Locate call tabulates the line starts; each
 * call then counts on from the previous answer or searches that table. Both ways save offset,
 * line, line end and column together, because the next forward step builds on them.
 */
#include "templates/line_cursor.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"

namespace phpq::templates {

void LineCursor::BuildLineStarts() {
  built_ = true;
  line_starts_.push_back(0);
  const char* data = text_.data();
  size_t at = 0;
  while (at < text_.size()) {
    const void* lf = std::memchr(data + at, '\n', text_.size() - at);
    if (lf == nullptr) break;
    at = static_cast<size_t>(static_cast<const char*>(lf) - data) + 1;
    line_starts_.push_back(static_cast<int64_t>(at));
  }
}

LineColumn LineCursor::Locate(int64_t offset) {
  if (!built_) BuildLineStarts();
  offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text_.size()));
  if (last_offset_ >= 0 && offset >= last_offset_ && offset < last_line_end_) {
    last_character_ += base::Utf16Length(text_.substr(static_cast<size_t>(last_offset_),
                                                      static_cast<size_t>(offset - last_offset_)));
    last_offset_ = offset;
    return {last_line_, last_character_};
  }
  const auto next = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  const size_t line = static_cast<size_t>(next - line_starts_.begin()) - 1;
  const int64_t start = line_starts_[line];
  last_line_ = static_cast<int32_t>(line);
  // One past the text on the last line, so an offset equal to the text size still passes the
  // strict test above.
  last_line_end_ = next == line_starts_.end() ? static_cast<int64_t>(text_.size()) + 1 : *next;
  last_character_ = base::Utf16Length(
      text_.substr(static_cast<size_t>(start), static_cast<size_t>(offset - start)));
  last_offset_ = offset;
  return {last_line_, last_character_};
}

}  // namespace phpq::templates
