/*
 * Pins the text helpers for templates to exact results, with most of the weight on edge cases such
 * as blanks, missing separators, glued words and mixed case. The tests share no state and can run
 * in any order. The search helpers return byte offsets into the text they were given, with -1 for
 * no match, while the name helpers return an empty string or list when there is nothing to read.
 */
#include "templates/text_utils.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace phpq::templates {
namespace {

using Names = std::vector<std::string_view>;

// The set folds repeated words, so its size shows that all 64 differ. Case counts: "TRUE" is a
// listed word, but "True" and "NOT" are not matched to another spelling.
TEST(ReservedWordsTest, SixtyFourDistinctWordsMatchedAsWritten) {
  const auto words = ReservedWords();
  EXPECT_EQ(words.size(), 64u);
  EXPECT_EQ(std::set<std::string_view>(words.begin(), words.end()).size(), 64u);
  for (std::string_view w : words) EXPECT_TRUE(IsReservedWord(w)) << w;
  EXPECT_TRUE(IsReservedWord("TRUE"));
  EXPECT_FALSE(IsReservedWord("True"));
  EXPECT_FALSE(IsReservedWord("NOT"));
  EXPECT_FALSE(IsReservedWord("user"));
}

// The rows are compared as a set, so their order is free. The count is asserted first because the
// set would hide a repeated row.
TEST(RegistrationMethodKindsTest, FourRows) {
  const auto rows = RegistrationMethodKinds();
  ASSERT_EQ(rows.size(), 4u);
  std::set<std::pair<std::string_view, std::string_view>> got;
  for (const auto& r : rows) got.insert({r.method, r.kind});
  EXPECT_EQ(got, (std::set<std::pair<std::string_view, std::string_view>>{
                     {"addfilter", "filter"},
                     {"addfunction", "function"},
                     {"addblock", "block"},
                     {"addinlinefilter", "filter"}}));
}

TEST(TextUtilsTest, FirstWord) {
  EXPECT_EQ(FirstWord("  endfor  "), "endfor");
  EXPECT_EQ(FirstWord(""), "");
  EXPECT_EQ(FirstWord(" \t\n "), "");
  EXPECT_EQ(FirstWord("if\tx"), "if");
  // The two bytes are a no-break space in UTF-8. The literal is split after them because "b" is a
  // hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(FirstWord("\xC2\xA0"
                      "block a"),
            "block");  // Unicode blank trimmed
}

// The name runs to the "=" or, without one, to the end of the text; blanks around it are trimmed.
TEST(TextUtilsTest, LeadingVariableName) {
  EXPECT_EQ(LeadingVariableName("$total = 1"), "total");
  EXPECT_EQ(LeadingVariableName("total=1"), "total");
  EXPECT_EQ(LeadingVariableName("$$x = 1"), "$x");  // only one "$" goes
  EXPECT_EQ(LeadingVariableName("= 1"), "");
  EXPECT_EQ(LeadingVariableName("name"), "name");
}

// The part before a whole-word "in" of either case is split at commas, and empty pieces are
// dropped. Without that word, as in "item of items", there are no names at all.
TEST(TextUtilsTest, LoopVariableNames) {
  EXPECT_EQ(LoopVariableNames("key, value in items"), (Names{"key", "value"}));
  EXPECT_EQ(LoopVariableNames("$item in items"), (Names{"item"}));
  EXPECT_EQ(LoopVariableNames("item IN items"), (Names{"item"}));
  EXPECT_EQ(LoopVariableNames("in items"), Names{});
  EXPECT_EQ(LoopVariableNames("item of items"), Names{});
  EXPECT_EQ(LoopVariableNames("a, , b in x"), (Names{"a", "b"}));
}

// Parameters are the comma-separated pieces between the parentheses, each cut at its "=" and
// stripped of one "$". A missing parenthesis on either side gives no names, rather than a partial
// list.
TEST(TextUtilsTest, MacroParameterNames) {
  EXPECT_EQ(MacroParameterNames("@card(title, size = 2, $extra)"),
            (Names{"title", "size", "extra"}));
  EXPECT_EQ(MacroParameterNames("@card()"), Names{});
  EXPECT_EQ(MacroParameterNames("@card( )"), Names{});
  EXPECT_EQ(MacroParameterNames("@card"), Names{});
  EXPECT_EQ(MacroParameterNames("@card(a"), Names{});
  // The list read here is "a = f(1", so "b" is lost and only "a" remains.
  EXPECT_EQ(MacroParameterNames("@card(a = f(1), b)"), (Names{"a"}));  // the first ")" ends it
}

// Case is ignored and both neighbours of a match must not be word characters. A glued match is
// skipped and the search goes on: in "index in items" the hit at 0 fails and the one at 6 is
// returned. An empty word is never found.
TEST(TextUtilsTest, IndexWholeWord) {
  EXPECT_EQ(IndexWholeWord("item in items", "IN"), 5);
  EXPECT_EQ(IndexWholeWord("x IN y", "in"), 2);
  EXPECT_EQ(IndexWholeWord("index in items", "in"), 6);  // "in" of index is glued
  EXPECT_EQ(IndexWholeWord("index inside", "in"), -1);
  EXPECT_EQ(IndexWholeWord("in", "in"), 0);
  EXPECT_EQ(IndexWholeWord("a\tin\nb", "in"), 2);
  EXPECT_EQ(IndexWholeWord("abc", ""), -1);
}

// The offset counts the text as written: "İ" lower-cases to three bytes,
// which would shift every later offset.
TEST(TextUtilsTest, IndexWholeWordCountsTheTextAsWritten) {
  EXPECT_EQ(IndexWholeWord("\xC4\xB0 in x", "in"), 3);
  // The two-byte letter, the "N" and the blank come first, so the match starts at byte 4.
  EXPECT_EQ(IndexWholeWord("\xC4\xB0N in x", "in"), 4);
}

TEST(TextUtilsTest, IndexFrom) {
  EXPECT_EQ(IndexFrom("a %} b %}", 0, "%}"), 2);
  EXPECT_EQ(IndexFrom("a %} b %}", 3, "%}"), 7);
  // A start at the end of the text finds nothing, even for an empty needle; one inside the text
  // finds the empty needle right there, as the next check shows.
  EXPECT_EQ(IndexFrom("abc", 3, ""), -1);
  EXPECT_EQ(IndexFrom("abc", 1, ""), 1);
  EXPECT_EQ(IndexFrom("abc", 9, "c"), -1);
  EXPECT_EQ(IndexFrom("abc", 0, "x"), -1);
}

// A backslash separates folders only when the path has no "/"; otherwise it stays part of the
// name, as in "c\d.tpl". A trailing separator leaves an empty name.
TEST(TextUtilsTest, BaseName) {
  EXPECT_EQ(BaseName(""), "");
  EXPECT_EQ(BaseName("a/b/c.tpl"), "c.tpl");
  EXPECT_EQ(BaseName("a\\b\\c.tpl"), "c.tpl");
  EXPECT_EQ(BaseName("a\\b/c\\d.tpl"), "c\\d.tpl");
  EXPECT_EQ(BaseName("a/"), "");
  EXPECT_EQ(BaseName("plain"), "plain");
}

// The prefix is cut at the first "::" only, so "a::b::c" keeps "b::c". Leading slashes go after
// that cut, otherwise "App::/Emails/Welcome" would keep its slash.
TEST(TextUtilsTest, NormalizeTemplateName) {
  EXPECT_EQ(NormalizeTemplateName("  //Emails/Welcome "), "emails/welcome");
  EXPECT_EQ(NormalizeTemplateName("App::/Emails/Welcome"), "emails/welcome");
  EXPECT_EQ(NormalizeTemplateName("a::b::c"), "b::c");
  EXPECT_EQ(NormalizeTemplateName("   "), "");
  EXPECT_EQ(NormalizeTemplateName("emails/welcome"), NormalizeTemplateName("/EMAILS/Welcome"));
}

}  // namespace
}  // namespace phpq::templates
