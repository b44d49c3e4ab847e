/*
 * Pins ReformatComments, which takes the text of a gap and an indentation and gives back the
 * comment lines, newly indented, with an ok flag. The first test compares whole results; the
 * second checks that a gap without comments, or with code beside them, is refused.
 */
#include "format/php/comments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phpq::format::php {
namespace {

using Lines = std::vector<std::string>;

TEST(CommentsTest, ReformatGoldenCases) {
  struct Case {
    const char* name;
    const char* gap;
    Lines want;
  };
  // An empty string in want is a blank line, and the lines carry no line breaks. Inner indentation
  // is measured against what the lines share: "deeper" stands two blanks further in than "first"
  // and keeps just those two behind the tab.
  const Case cases[] = {
      {"doc block: the stars one column in",
       "\n    /**\n     * Sums.\n     *\n     * @param int $a\n     */\n    ",
       {"\t/**", "\t * Sums.", "\t *", "\t * @param int $a", "\t */"}},
      {"doc block written flush with the opener", "\n/**\n* a\n*/\n", {"\t/**", "\t* a", "\t */"}},
      {"stars under an indented opener's slash stay under it",
       "\n    /*\n    * a\n    */\n",
       {"\t/*", "\t* a", "\t */"}},
      {"stars deeper than one column in go one column in",
       "\n/**\n    * a\n    */\n",
       {"\t/**", "\t * a", "\t */"}},
      {"free text keeps its inner indentation; the closer alone goes to the indentation",
       "\n  /* Notes:\n       first\n         deeper\n  */\n",
       {"\t/* Notes:", "\tfirst", "\t  deeper", "\t*/"}},
      {"free text with tabs keeps its own bytes beyond the common column",
       "\n/* a\n\t  b\n\t\tc */\n",
       {"\t/* a", "\t b", "\tc */"}},
      {"three blank lines between comments become one",
       "\n// one\n\n\n\n# two\n",
       {"\t// one", "", "\t# two"}},
      {"a blank line before the first comment stays as one entry",
       "\n\n\n   // c\n",
       {"", "\t// c"}},
      {"blank lines inside a block of free text become one",
       "\n/*\n a\n\n\n b\n */\n",
       {"\t/*", "\ta", "", "\tb", "\t*/"}},
      {"a block comment never closed is flushed at the end",
       "\n/**\n * open\n",
       {"\t/**", "\t * open", ""}},
      {"a lone closer after a one-line block comment gets one blank",
       "\n/* a */\n*/\n",
       {"\t/* a */", "\t */"}},
      {"a one-line opener that only looks closed stays open",
       "\n/*/ x\n y */\n",
       {"\t/*/ x", "\ty */"}},
      {"blank pieces at the gap's ends are dropped", "  // a  \n  ", {"\t// a"}},
      {"trailing blank lines keep one", "\n// a\n\n\n\n", {"\t// a", ""}},
  };
  for (const Case& c : cases) {
    // A tab as the new indentation is easy to tell from blanks left over from the source.
    const CommentLines got = ReformatComments(c.gap, "\t");
    EXPECT_TRUE(got.ok) << c.name;
    EXPECT_EQ(got.lines, c.want) << c.name;
  }
}

TEST(CommentsTest, RefusesGapsWithoutOnlyComments) {
  const char* gaps[] = {"", "  \n\t\n", "\n// c\n$a = 1;\n", "\nfoo // c\n", "\n\n"};
  for (const char* gap : gaps) {
    const CommentLines got = ReformatComments(gap, "    ");
    EXPECT_FALSE(got.ok) << gap;
    // A refusal leaves no partial result: the gap with "// c" before "$a = 1;" starts with a good
    // comment, yet lines must be empty.
    EXPECT_TRUE(got.lines.empty()) << gap;
  }
}

}  // namespace
}  // namespace phpq::format::php
