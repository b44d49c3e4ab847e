/*
 * Pins how suppression comments in PHP sources become line ranges with codes. A comment is sorted
 * into a kind by its tag, in any letter case, while its codes are read only from tags spelled
 * exactly and are then resolved through aliases and groups. BuildSuppressions does this for a
 * whole tree, picks the covered lines from the kind and the place of the comment, and returns the
 * ranges in order. Its results are shared objects that may be used again once nobody holds them.
 */
#include "inspect/suppression.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "parse_for_test.h"

namespace phpq::inspect {
namespace {

TEST(SuppressionTest, TagWords) {
  // The tag has to be followed by the end of the text, a blank or a tab. A hyphen continues the
  // word, so the short tag is not found inside the longer one, and a vertical tab does not end it
  // either.
  EXPECT_TRUE(HasTagWord("@phpstan-ignore", "@phpstan-ignore"));
  EXPECT_TRUE(HasTagWord("x @phpstan-ignore\tA", "@phpstan-ignore"));
  EXPECT_FALSE(HasTagWord("@phpstan-ignore-line", "@phpstan-ignore"));
  EXPECT_FALSE(HasTagWord("@phpstan-ignore\v", "@phpstan-ignore"));
  // A later occurrence may qualify where the first does not.
  EXPECT_TRUE(HasTagWord("@phpstan-ignore-line @phpstan-ignore x", "@phpstan-ignore"));
  EXPECT_FALSE(HasTagWord("@phpstan-ignore-linex", "@phpstan-ignore-line"));
  // An empty tag is never found.
  EXPECT_FALSE(HasTagWord("abc", ""));
}

TEST(SuppressionTest, KindOrder) {
  struct Case {
    const char* text;
    SuppressionKind kind;
  };
  const Case cases[] = {
      {"// @phpstan-ignore-next-line", SuppressionKind::kPhpstanIgnoreNextLine},
      {"// @phpstan-ignore-line @phpstan-ignore-next-line",
       SuppressionKind::kPhpstanIgnoreNextLine},
      {"// @PHPStan-Ignore-Line", SuppressionKind::kPhpstanIgnoreLine},
      {"// @phpstan-ignore x", SuppressionKind::kPhpstanIgnore},
      {"/** @psalm-suppress X @phpstan-ignore Y */", SuppressionKind::kPhpstanIgnore},
      {"/** @psalm-suppress X */", SuppressionKind::kPsalmSuppress},
      {"/** @noinspection PhpUnused */", SuppressionKind::kNoInspection},
      {"//noinspection PhpUnused", SuppressionKind::kNoInspection},
      {"noinspection PhpUnused", SuppressionKind::kNoInspection},
      {"// noinspectionX", SuppressionKind::kNone},
      {"// @phpstan-ignore-linex", SuppressionKind::kNone},
      {"// nothing here", SuppressionKind::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(SuppressionKindOf(c.text), c.kind) << c.text;
}

std::string Describe(const ResolvedCodes& r) {
  // The flag is looked at first, so a list beside it does not show.
  if (r.all_codes) return "all";
  std::string out;
  if (r.codes != nullptr) {
    // The codes sit in an ordered set, so they print alphabetically whatever their order in the
    // comment.
    for (const std::string& c : *r.codes) out += (out.empty() ? "" : ",") + c;
  }
  return out;
}

TEST(SuppressionTest, ParseAndResolve) {
  struct Case {
    const char* text;
    const char* codes;  // as resolved
  };
  // Codes are separated by commas, a trailing comma adds nothing, and text in parentheses or after
  // a double dash is a reason and not a code. The word all, in any case and anywhere in the list,
  // makes the comment cover every code, and so does a tag without codes. A code without an alias
  // keeps its spelling.
  const Case cases[] = {
      {"// @phpstan-ignore-line variable.undefined", "UndefinedVariable"},
      {"// @phpstan-ignore-next-line PhpUnused",
       "UnusedParameter,UnusedPrivateMember,UnusedTopLevelSymbol,UnusedVariable"},
      {"// @phpstan-ignore CLASS.NOTFOUND", "UndefinedClass"},
      {"// @phpstan-ignore undefinedclass", "UndefinedClass"},
      {"// @phpstan-ignore arrayShapeKey", "arrayShapeKey"},
      {"/** @psalm-suppress A, B */", "A,B"},
      {"/** @psalm-suppress A, */", "A"},
      {"/** @psalm-suppress A (reasons, more) */", "A"},
      {"/** @psalm-suppress A -- because */", "A"},
      {"/** @psalm-suppress\tA */", "A"},
      {"/** @psalm-suppress all */", "all"},
      {"/** @psalm-suppress A, ALL, B */", "all"},
      {"// @phpstan-ignore", "all"},
      // The tag line must match exactly: capitals make it all codes.
      {"// @PHPSTAN-IGNORE-LINE X", "all"},
      {"/**\n * @psalm-suppress A\n * @phpstan-ignore B\n */", "A,B"},
      {"/** @noinspection PhpUndefinedClassInspection */", "UndefinedClass"},
      {"//noinspection PhpUnusedLocalVariableInspection", "UnusedVariable"},
      {"# @phpstan-ignore-line X", "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedSuppression p = ParseSuppression(c.text);
    EXPECT_TRUE(p.is_suppression);
    EXPECT_EQ(Describe(ResolveSuppressedCodes(p.codes)), c.codes);
  }
  EXPECT_FALSE(ParseSuppression("// plain").is_suppression);
  EXPECT_TRUE(MentionsSuppressionTag("x noinspection"));
  EXPECT_FALSE(MentionsSuppressionTag("@PSALM-SUPPRESS"));
}

// The ranges of a file as "first-last codes", in order.
std::vector<std::string> RangesOf(const std::string& text) {
  auto file = test::ParseForTest(text);
  EXPECT_EQ(test::ErrorText(*file), "");
  auto set = BuildSuppressions(file->root, *file->text);
  std::vector<std::string> out;
  // No set and a set without ranges give the same empty list here.
  if (set == nullptr) return out;
  // A range that reaches to the end of the file has INT32_MAX as its last line and prints "end"
  // for it.
  for (const SuppressionRange& r : set->Ranges) {
    ResolvedCodes codes{r.AllCodes, r.Codes};
    out.push_back(std::to_string(r.FirstLine) + "-" +
                  (r.LastLine == INT32_MAX ? std::string("end") : std::to_string(r.LastLine)) +
                  " " + Describe(codes));
  }
  return out;
}

TEST(SuppressionTest, LineRanges) {
  struct Case {
    const char* text;
    std::vector<std::string> ranges;
  };
  const Case cases[] = {
      // Next line: the line after the comment's last line.
      {"<?php\n$a = 1;\n/**\n * @phpstan-ignore-next-line\n */\n$b = 2;\n", {"6-6 all"}},
      {"<?php\n$a = 1;\n// @phpstan-ignore-next-line X\n$b = 2;\n", {"4-4 X"}},
      // Own line of the comment.
      {"<?php\n$a = 1;\necho $x; // @phpstan-ignore-line variable.undefined\n$b = 2;\n",
       {"3-3 UndefinedVariable"}},
      // @phpstan-ignore: the statement below, or the line it trails.
      {"<?php\n$a = 1;\n// @phpstan-ignore X\n$b = 2;\n", {"4-4 X"}},
      {"<?php\n$a = 1;\n$b = f(); // @phpstan-ignore X\n$c = 2;\n", {"3-3 X"}},
      // A doc comment in front of a method covers the method.
      {"<?php\nclass A {\n  /** @psalm-suppress X */\n  function f() {\n    g();\n  }\n}\n",
       {"4-6 X"}},
      {"<?php\nclass A {\n  /** @psalm-suppress X */\n  public function f() {\n    g();\n  }\n}\n",
       {"4-6 X"}},
      // Before the first statement that is no declaration: the rest.
      {"<?php\n/** @psalm-suppress X */\n$a = 1;\n$b = 2;\n", {"3-end X"}},
      // On the first declaration: that declaration only.
      {"<?php\n/** @psalm-suppress X */\nclass A {\n}\n$b = 2;\n", {"3-4 X"}},
      {"<?php\n/** @noinspection X */\nfinal class A {\n}\n$b = 2;\n", {"3-4 X"}},
      {"<?php\n/** @psalm-suppress X */\nfunction f() {\n}\n$b = 2;\n", {"3-4 X"}},
      // A line comment just above a statement: its first line.
      {"<?php\nfunction f() {\n  $a = 1;\n  // @psalm-suppress X\n  $b = g(\n    1);\n}\n",
       {"5-5 X"}},
      {"<?php\nfunction f() {\n  $a = 1;\n  //noinspection X\n  $b = 2;\n}\n", {"5-5 X"}},
      // A tag in capitals: the kind still, and no codes written exactly, so all.
      {"<?php\n$a = 1;\n// @PHPSTAN-IGNORE-NEXT-LINE UndefinedClass\n$b = 2;\n", {"4-4 all"}},
      {"<?php\n$a = 1;\n/** @Psalm-Suppress X */\n$b = 2;\n", {"4-4 all"}},
      {"<?php\n$a = 1;\n//NoInspection X\n$b = 2;\n", {"4-4 all"}},
      {"<?php\n$a = 1;\n// plain comment\n$b = 2;\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RangesOf(c.text), c.ranges);
  }
}

TEST(SuppressionTest, RangesAreSorted) {
  EXPECT_EQ(
      RangesOf("<?php\n$a = 1; // @phpstan-ignore-line B\n"
               "// @phpstan-ignore-next-line A\n$b = 2;\n$c = 3; // @phpstan-ignore-line C\n"),
      (std::vector<std::string>{"2-2 B", "4-4 A", "5-5 C"}));
  // Without a tree there is no set at all, so a caller has to check for null before it reads the
  // ranges.
  EXPECT_EQ(BuildSuppressions(nullptr, ""), nullptr);
}

// Results are reused once no caller holds them: one still held keeps its
// ranges while later scans fill others, and a reused one holds only the
// ranges of its new file.
TEST(SuppressionTest, HeldResultsKeepTheirRanges) {
  auto many = test::ParseForTest(
      "<?php\n$a = 1; // @phpstan-ignore-line A\n$b = 2; // @phpstan-ignore-line B\n");
  auto one = test::ParseForTest("<?php\n$c = 3; // @phpstan-ignore-line C\n");
  auto held = BuildSuppressions(many->root, *many->text);
  ASSERT_NE(held, nullptr);
  // Each result is dropped at the end of its turn and may come back in the next one, while the
  // held one must never be handed out again.
  for (int i = 0; i < 20; ++i) {
    auto other = BuildSuppressions(one->root, *one->text);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, held);
    ASSERT_EQ(other->Ranges.size(), 1u);
    EXPECT_EQ(other->Ranges[0].FirstLine, 2);
    ASSERT_NE(other->Ranges[0].Codes, nullptr);
    // Exactly C: nothing may be left over from what the object held before.
    EXPECT_EQ(*other->Ranges[0].Codes, (std::set<std::string>{"C"}));
  }
  // The first file's two ranges are still there after twenty scans of the other file.
  ASSERT_EQ(held->Ranges.size(), 2u);
  EXPECT_EQ(*held->Ranges[0].Codes, (std::set<std::string>{"A"}));
  EXPECT_EQ(*held->Ranges[1].Codes, (std::set<std::string>{"B"}));
  std::vector<std::shared_ptr<const SuppressionSet>> all;  // more than are kept for reuse
  for (int i = 0; i < 20; ++i) all.push_back(BuildSuppressions(one->root, *one->text));
  // The set compares pointers, so equal sizes mean that twenty results held at once are twenty
  // separate objects.
  EXPECT_EQ(std::set<std::shared_ptr<const SuppressionSet>>(all.begin(), all.end()).size(),
            all.size());
  for (const auto& s : all) EXPECT_EQ(s->Ranges.size(), 1u);
}

}  // namespace
}  // namespace phpq::inspect
