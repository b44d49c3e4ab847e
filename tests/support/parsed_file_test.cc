// A parsed file keeps its text and line table, and together they map an
// offset to what the editor shows: line, byte column and UTF-16 column, in a
// file with CRLF line ends and multi-byte characters.
#include <gtest/gtest.h>

#include "annotations.h"
#include "parse_for_test.h"

namespace phpq::test {
namespace {

TEST(ParsedFileTest, GivesBackItsTextAndMapsOffsetsToLinesAndColumns) {
  Annotations a("<?php\r\n$s = 'ü😀';\r\necho \"中\" . $s$at^;\r\n");
  parsecache::ParsedFilePtr file = ParseForTest(a.text());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ErrorText(*file), "");
  ASSERT_NE(file->text, nullptr);
  EXPECT_EQ(*file->text, a.text());

  Point want = a.point("at");
  EXPECT_EQ(want, (Point{38, 3, 15, 13}));  // 中 is 3 bytes and 1 unit
  int32_t line = file->lines.LineOf(want.offset);
  int32_t line_start = line == 1 ? 0 : file->lines.Data[line - 2];
  int32_t column = want.offset - line_start;
  EXPECT_EQ(line, want.line);
  EXPECT_EQ(column, want.column);
  EXPECT_EQ(Utf16Length(std::string_view(*file->text).substr(line_start, column)),
            want.utf16_column);
  // Every offset agrees, the \r\n pairs and the end of the text included.
  for (int32_t off = 0; off <= static_cast<int32_t>(a.text().size()); ++off) {
    EXPECT_EQ(file->lines.LineOf(off), a.PointAt(off).line) << off;
  }
}

}  // namespace
}  // namespace phpq::test
