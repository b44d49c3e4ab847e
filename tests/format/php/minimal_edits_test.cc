#include "format/php/minimal_edits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace phpq::format::php {
namespace {

// The edits applied as an editor applies line edits to the old text.
std::string Apply(std::string_view old_text, const std::vector<FormatEdit>& edits) {
  if (edits.size() == 1 && edits[0].ToLine == -1) return edits[0].NewText;
  const std::vector<TextLine> lines = SplitLines(old_text);
  std::string out;
  int64_t line = 0;
  auto copy_to = [&](int64_t to) {
    for (; line < to && line < static_cast<int64_t>(lines.size()); ++line) {
      out += lines[static_cast<size_t>(line)].text;
      out += lines[static_cast<size_t>(line)].brk;
    }
  };
  for (const FormatEdit& e : edits) {
    copy_to(e.FromLine);
    out += e.NewText;
    line = std::max(line, e.ToLine);
  }
  copy_to(static_cast<int64_t>(lines.size()));
  return out;
}

TEST(SplitLines, ProtocolBreaks) {
  const std::vector<TextLine> lines = SplitLines("a\r\nb\rc\nd");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "a");
  EXPECT_EQ(lines[0].brk, "\r\n");
  EXPECT_EQ(lines[1].brk, "\r");
  EXPECT_EQ(lines[3].brk, "");
  EXPECT_TRUE(SplitLines("").empty());
  EXPECT_TRUE(SplitLines("\n").empty() == false);  // one empty line ended by its break
  EXPECT_EQ(SplitLines("\n").size(), 1u);
  EXPECT_EQ(SplitLines("a\n").size(), 1u);
}

TEST(StripSpacingOutsideStrings, Table) {
  EXPECT_EQ(StripSpacingOutsideStrings("  $a = 'x  y' ;\r"), "$a='x  y';");
  EXPECT_EQ(StripSpacingOutsideStrings("f( \"a\\\" b\" , 1 )"), "f(\"a\\\" b\",1)");
  EXPECT_EQ(StripSpacingOutsideStrings(""), "");
  EXPECT_EQ(DropLeadingBlankLine("  \nx\n"), "x\n");
  EXPECT_EQ(DropLeadingBlankLine("  "), "");
  EXPECT_EQ(DropLeadingBlankLine("x\n"), "x\n");
}

TEST(Edits, EdgeList) {
  // Line breaks alone differ: nothing to do.
  EXPECT_TRUE(DiffToEdits("a\r\nb\r\n", "a\nb\n", 0, 1).empty());
  EXPECT_TRUE(ChangedLineEdits("a\r\nb\r\n", "a\nb\n").empty());
  EXPECT_TRUE(ComputeEdits("a\r\nb\r\n", "a\nb\n", 0, 1).empty());
  // A change outside the range, or of the line count: the whole text.
  EXPECT_EQ(ComputeEdits("a\nb\nc\n", "a\nB\nC\n", 0, 1),
            (std::vector<FormatEdit>{{0, -1, "a\nB\nC\n"}}));
  EXPECT_EQ(ComputeEdits("a\nb\n", "a\nb\nc\n", 0, 1),
            (std::vector<FormatEdit>{{0, -1, "a\nb\nc\n"}}));
  EXPECT_EQ(ComputeEdits("a\nb\nc\n", "a\nB\nc\n", 1, 1), (std::vector<FormatEdit>{{1, 2, "B\n"}}));
  // Changed lines.
  std::string ten, ten5, ten27;
  for (int i = 0; i < 10; ++i) {
    ten += "l" + std::to_string(i) + "\n";
    ten5 += (i == 5 ? "X" : "l" + std::to_string(i)) + "\n";
    ten27 += (i == 2 || i == 7 ? "X" : "l" + std::to_string(i)) + "\n";
  }
  EXPECT_EQ(ChangedLineEdits(ten, ten5), (std::vector<FormatEdit>{{5, 6, "X\n"}}));
  EXPECT_EQ(ChangedLineEdits(ten, ten27),
            (std::vector<FormatEdit>{{2, 8, "X\nl3\nl4\nl5\nl6\nX\n"}}));
  // Only white space and semicolons over code: no edit.
  EXPECT_TRUE(DiffToEdits("a\n$b = 1;\nc\n", "a\n;\nc\n", 1, 1).empty());
  // Empty texts.
  EXPECT_TRUE(DiffToEdits("", "", 0, 0).empty());
  EXPECT_TRUE(ChangedLineEdits("", "").empty());
  // A lone-CR document keeps its lines.
  EXPECT_EQ(DiffToEdits("a\rif(x){\rc\r", "a\nif (x) {\nc\n", 1, 1),
            (std::vector<FormatEdit>{{1, 2, "if (x) {\n"}}));
  // A range start past the old lines finds no line to read.
  EXPECT_EQ(Apply("a\n", DiffToEdits("a\n", "a\nb\nc\n", 5, 6)), "a\n");
  // A range end past the old lines, however far, ends at them.
  EXPECT_EQ(DiffToEdits("a\nif(x){\nc\n", "a\nif (x) {\nc\n", 0, INT64_MAX),
            DiffToEdits("a\nif(x){\nc\n", "a\nif (x) {\nc\n", 0, 2));
  EXPECT_EQ(ComputeEdits("a\nif(x){\nc\n", "a\nif (x) {\nc\n", 0, INT64_MAX),
            ComputeEdits("a\nif(x){\nc\n", "a\nif (x) {\nc\n", 0, 2));
}

TEST(FindNearestMatch, WindowOf128) {
  std::string old_text = "moved\n", near_text, far_text;
  for (int i = 0; i < 120; ++i) near_text += "n" + std::to_string(i) + "\n";
  for (int i = 0; i < 140; ++i) far_text += "f" + std::to_string(i) + "\n";
  for (int i = 0; i < 5; ++i) old_text += "o" + std::to_string(i) + "\n";
  const LineMatch near = FindNearestMatch(old_text, "x\n" + near_text + "moved\n", 0, 0);
  EXPECT_TRUE(near.found);
  EXPECT_EQ(near.new_line, 121);
  EXPECT_FALSE(FindNearestMatch(old_text, "x\n" + far_text + "moved\n", 0, 0).found);
}

// Random line lists: the range diff touches only lines in the range (every
// edit starts inside it and the old lines outside the edits stay), and the
// changed-line edit rebuilds the new text exactly.
TEST(Edits, RandomLineLists) {
  std::mt19937 rng(91);
  const std::vector<std::string> pool = {"a",  "b", "  c", "c",      "$x = 1;", "",
                                         "  ", "}", "{",   "f( 1 )", "f(1)",    "'s  t'"};
  auto pick = [&](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += pool[rng() % pool.size()] + "\n";
    return text;
  };
  for (int round = 0; round < 2000; ++round) {
    const std::string old_text = pick(static_cast<int>(rng() % 12));
    std::string new_text;
    for (const TextLine& l : SplitLines(old_text)) {
      const unsigned roll = rng() % 10;
      if (roll == 0) continue;                                      // dropped
      if (roll == 1) new_text += pool[rng() % pool.size()] + "\n";  // inserted
      new_text += (roll == 2 ? pool[rng() % pool.size()] : std::string(l.text)) + "\n";
    }
    SCOPED_TRACE("old [" + old_text + "] new [" + new_text + "]");
    const std::vector<FormatEdit> changed = ChangedLineEdits(old_text, new_text);
    const std::string rebuilt = Apply(old_text, changed);
    EXPECT_EQ(SplitLines(rebuilt).size(), SplitLines(new_text).size());
    if (SplitLines(old_text).size() == SplitLines(new_text).size()) {
      EXPECT_EQ(rebuilt, new_text);
    }
    const int64_t n = static_cast<int64_t>(SplitLines(old_text).size());
    const int64_t f = n == 0 ? 0 : static_cast<int64_t>(rng() % n);
    const int64_t t = f + static_cast<int64_t>(rng() % 3);
    const std::vector<FormatEdit> ranged = DiffToEdits(old_text, new_text, f, t);
    int64_t last_to = 0;
    for (const FormatEdit& e : ranged) {
      EXPECT_GE(e.FromLine, last_to);
      EXPECT_LE(e.FromLine, e.ToLine);
      EXPECT_GE(e.FromLine, std::min(f, n));
      EXPECT_LE(e.FromLine, t);
      last_to = e.ToLine;
    }
    // Lines before the range stay as they were.
    const std::string applied = Apply(old_text, ranged);
    const std::vector<TextLine> before = SplitLines(old_text), after = SplitLines(applied);
    for (int64_t i = 0; i < f && i < static_cast<int64_t>(after.size()); ++i) {
      EXPECT_EQ(after[static_cast<size_t>(i)].text, before[static_cast<size_t>(i)].text);
    }
  }
}

}  // namespace
}  // namespace phpq::format::php
