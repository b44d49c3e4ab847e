/*
 * Checks the markup parser on literal texts with known offsets, then the failures that bad marks
 * and lookups report. Those last cases catch the expected failure through gtest-spi, so it does
 * not fail the test itself.
 */
#include "annotations.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace phpq::test {
namespace {

TEST(AnnotationsTest, MarksComeOutAndGiveOffsetsOfTheRemainingText) {
  Annotations a("<?php $a = ^[[$b$end^]]; $r[[f($x[1])]]; [[$y[1]]];\n^$c[[x[[y]]]]");
  EXPECT_EQ(a.text(), "<?php $a = $b; f($x[1]); $y[1];\nxy");
  ASSERT_EQ(a.points().size(), 2u);
  EXPECT_EQ(a.points()[0].offset, 11);
  // `^` and `$c[[` mark the same offset: 31 bytes precede the newline, so the second line starts
  // at 32.
  EXPECT_EQ(a.points()[1].offset, 32);
  EXPECT_EQ(a.point("end").offset, 13);
  EXPECT_EQ(a.range("r").bytes(), (ByteRange{15, 23}));
  ASSERT_EQ(a.ranges().size(), 3u);
  EXPECT_EQ(a.ranges()[0].bytes(), (ByteRange{11, 13}));
  EXPECT_EQ(a.ranges()[1].bytes(), (ByteRange{25, 30}));  // the last two of `]]]` close
  EXPECT_EQ(a.ranges()[2].bytes(), (ByteRange{33, 34}));  // nested in $c
  EXPECT_EQ(a.range("c").bytes(), (ByteRange{32, 34}));
}

TEST(AnnotationsTest, PlainDollarsCaretsOfOtherNamesAndStrayClosersStayText) {
  Annotations a("<?php $x = $y; $a[0]]; $ ^");
  EXPECT_EQ(a.text(), "<?php $x = $y; $a[0]]; $ ");
  // The lone `$` has no name before the space, so it stays text and the `^` is an unnamed point at
  // the end.
  EXPECT_EQ(a.point().offset, 25);
}

TEST(AnnotationsTest, LinesAndColumnsCountBytesAndUtf16Units) {
  // é is two bytes and one unit, 😀 four bytes and two units, 中 three and one.
  Annotations a("a\r\né😀^b\rx\n中^\n^");
  std::vector<Point> p = a.points();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], (Point{9, 2, 6, 3}));
  EXPECT_EQ(p[1], (Point{16, 4, 3, 1}));
  EXPECT_EQ(p[2], (Point{17, 5, 0, 0}));
  EXPECT_EQ(a.PointAt(1), (Point{1, 1, 1, 1}));    // the \r of \r\n ends line 1
  EXPECT_EQ(a.PointAt(11), (Point{11, 3, 0, 0}));  // after a lone \r
  EXPECT_EQ(Utf16Length("\x80"), 0);
}

TEST(AnnotationsTest, MalformedMarksAndMissingNamesFailTheTest) {
  EXPECT_NONFATAL_FAILURE(Annotations("<?php [[$a;"), "unclosed range [[ at offset 6");
  EXPECT_NONFATAL_FAILURE(Annotations("$n[[x"), "unclosed range $n[[");
  Annotations a("^x^");
  EXPECT_NONFATAL_FAILURE(a.point(), "2 points named \"\"");
  EXPECT_NONFATAL_FAILURE(a.range("r"), "0 ranges named \"r\"");
  // The text is `x`, so 0 and 1 are its valid offsets.
  EXPECT_NONFATAL_FAILURE(a.PointAt(3), "outside the text");
}

}  // namespace
}  // namespace phpq::test
