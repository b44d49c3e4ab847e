#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace phpq::test {

// A place in a text: the byte offset, the line (from 1, as node positions
// count), and the byte and UTF-16 columns (from 0). Lines end at \n, \r\n or
// a lone \r, as the parser's line table has them.
struct Point {
  int32_t offset = 0;
  int32_t line = 0;
  int32_t column = 0;
  int32_t utf16_column = 0;

  bool operator==(const Point&) const = default;
};

// A byte range, end exclusive, as node and token positions hold it; prints as
// "start..end" in test failures.
struct ByteRange {
  int32_t start = 0;
  int32_t end = 0;

  bool operator==(const ByteRange&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ByteRange& r);

struct Range {
  Point start;
  Point end;

  ByteRange bytes() const { return {start.offset, end.offset}; }
};

// Marked-up PHP text for position tests, so that no test counts offsets:
//
//   ^            a point          $name^           a named point
//   [[ ... ]]    a range          $name[[ ... ]]   a named range
//
// The marks are taken out of the text and give the offsets of the text that
// remains. Ranges nest; `]]` closes the innermost open range and is plain
// text while none is open; in a run of `]` the last pairs close, so
// `[[$a[1]]]` marks `$a[1]`. `$name` directly before `^` or `[[` is always a
// mark, so a point right after a variable is written as a named one:
// `$foo$end^` is the text `$foo` with the point `end` after it. A text that
// needs `^` or `[[` of its own cannot be marked up. Malformed marks (an
// unclosed range) and asking for a missing or repeated name fail the test.
class Annotations {
 public:
  explicit Annotations(std::string_view marked);

  // The text without its marks.
  const std::string& text() const { return text_; }

  // The one point (range) of the name; "" is the unnamed one.
  Point point(std::string_view name = "") const;
  Range range(std::string_view name = "") const;
  // Every point (range) of the name, in text order (ranges by their start).
  std::vector<Point> points(std::string_view name = "") const;
  std::vector<Range> ranges(std::string_view name = "") const;

  // Any offset of the text, from 0 to its size, as a point.
  Point PointAt(int32_t offset) const;

 private:
  std::string text_;
  std::vector<int32_t> line_starts_;  // where each line begins, line 1 first
  std::vector<std::pair<std::string, int32_t>> points_;
  std::vector<std::pair<std::string, ByteRange>> ranges_;
};

// The UTF-16 code units that UTF-8 bytes decode to: one per code point below
// U+10000, two above; a stray continuation byte counts for nothing.
int32_t Utf16Length(std::string_view utf8);

}  // namespace phpq::test
