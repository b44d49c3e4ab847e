#include "base/line_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace phpq::base {
namespace {

TEST(LineTableTest, LocatesOffsetsInCrlfAndMultiByteText) {
  // Line 2 holds "ä€😀x" after a CRLF; line 3 follows a lone CR.
  const std::string text = "ab\r\n\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80x\rz";
  const LineTable t = LineTableOf(text);
  ASSERT_EQ(t.LineCount(), 3);
  struct Case {
    int32_t offset;
    LineColumn want;
  };
  const Case cases[] = {
      {0, {1, 0, 0}},  {2, {1, 2, 2}},   {3, {1, 3, 3}},   // the "\n" of CRLF is on line 1
      {4, {2, 0, 0}},  {6, {2, 2, 1}},   {9, {2, 5, 2}},   // after ä, after €
      {13, {2, 9, 4}}, {14, {2, 10, 5}}, {15, {3, 0, 0}},  // after 😀, the CR, line 3
      {16, {3, 1, 1}}, {99, {3, 1, 1}},                    // end of text, past it
  };
  for (const Case& c : cases) EXPECT_EQ(t.Locate(text, c.offset), c.want) << c.offset;
  for (const Case& c : cases) {
    // Past the end, and inside a line break, there is no column to go back to.
    if (c.offset > static_cast<int32_t>(text.size()) || c.offset == 3) continue;
    EXPECT_EQ(t.OffsetAt(text, c.want.line, c.want.utf16_column), c.offset) << c.offset;
  }
  EXPECT_EQ(t.OffsetAt(text, 1, 50), 2);  // a column past the line's end stops before the break
  EXPECT_EQ(t.OffsetAt(text, 9, 0), 16);  // a line past the end is the end
  EXPECT_EQ(t.LineOf(5), t.LineAt(5));
}

TEST(LineTableTest, EmptyTextHasOneLine) {
  const LineTable t = LineTableOf("");
  EXPECT_EQ(t.LineCount(), 1);
  EXPECT_EQ(t.Locate("", 0), (LineColumn{1, 0, 0}));
  EXPECT_EQ(t.LineStart(5), 0);
}

// The one-off walk back to a line start, against a byte-by-byte walk, at
// every offset of texts with every kind of break, a "\r\n" pair split by the
// offset, and no break at all.
TEST(LineTableTest, LineStartAtMatchesAByteWalkAtEveryOffset) {
  const auto byte_walk = [](std::string_view text, int64_t offset) {
    int64_t start = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
    while (start > 0 && !LineBreakBefore(text, start)) --start;
    return start;
  };
  for (std::string_view text :
       {"", "x", "\n", "\r", "\r\n", "\n\n", "\r\r", "\n\r", "ab\ncd", "ab\r\ncd\r\n", "a\rb\rc",
        "a\r\n\r\nb", "\r\n\n\r\r\nx\r", "no break at all"}) {
    for (int64_t offset = -1; offset <= static_cast<int64_t>(text.size()) + 1; ++offset) {
      EXPECT_EQ(LineStartAt(text, offset), byte_walk(text, offset))
          << "offset " << offset << " of \"" << text << "\"";
    }
  }
}

}  // namespace
}  // namespace phpq::base
