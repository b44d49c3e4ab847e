#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "format/postpass/lexer_regions.h"
#include "format/postpass/line_frame.h"
#include "format/postpass/post_pass.h"
#include "format/postpass/postpass_steps.h"
#include "format/postpass/postpass_texts.h"

namespace phpq::format {
namespace {

FormatRegionList Regions(std::vector<FormatRegion> rs) {
  FormatRegionList l;
  l.regions = std::move(rs);
  return l;
}
FormatRegionList Whole(std::string_view kind, std::string_view text) {
  return Regions({{std::string(kind), 0, static_cast<int64_t>(text.size())}});
}
// A literal region over the first occurrence of `part` in `text`.
FormatRegion LiteralOver(std::string_view text, std::string_view part) {
  const int64_t at = static_cast<int64_t>(text.find(part));
  return {std::string(kLiteralKind), at, at + static_cast<int64_t>(part.size())};
}

TEST(PostPassLookupTest, RegionKindAtTieRules) {
  const FormatRegionList l = Regions(
      {{"php", 0, 100}, {"style", 10, 20}, {"script", 15, 30}, {"raw", 15, 18}, {"php", 16, 17}});
  struct Case {
    int64_t offset;
    std::string_view kind;
  } cases[] = {{5, "php"},     {12, "style"}, {15, "script"}, {16, "script"}, {19, "script"},
               {25, "script"}, {40, "php"},   {100, ""},      {-1, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(RegionKindAt(l, c.offset).Kind, c.kind) << c.offset;
  }
  // The index answers exactly as the linear lookup, on random lists.
  std::mt19937 rng(7);
  const char* kinds[] = {"php", "style", "script", "raw", "literal"};
  for (int round = 0; round < 200; ++round) {
    FormatRegionList r;
    const int n = static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) {
      const int64_t s = rng() % 40, e = s + rng() % 20;
      r.regions.push_back({kinds[rng() % 5], s, e});
    }
    const RegionIndex index(r);
    for (int64_t off = -2; off < 65; ++off) {
      const RegionHit a = RegionKindAt(r, off), b = index.At(off);
      ASSERT_EQ(a.Found, b.Found);
      ASSERT_EQ(a.Kind, b.Kind);
      ASSERT_EQ(a.Start, b.Start);
    }
  }
}

TEST(PostPassLookupTest, DisplayWidthSkipsZeroWidthMarks) {
  EXPECT_EQ(DisplayWidth("abc"), 3);
  EXPECT_EQ(DisplayWidth("e\xCC\x81"), 1);      // e + U+0301
  EXPECT_EQ(DisplayWidth("\xE6\x97\xA5"), 1);   // wide: one column
  EXPECT_EQ(DisplayWidth("\t\xFF"), 2);         // a tab and an invalid byte
  EXPECT_EQ(DisplayWidth("a\xE2\x80\x8B"), 1);  // U+200B
  // A left side with a combining accent is one column narrower.
  const std::string text = "<?php\n$caf\xC3\xA9\xCC\x81 = 1;\n$abcde = 2;\n";
  EXPECT_EQ(AlignVariableAssignments(text, {}), "<?php\n$caf\xC3\xA9\xCC\x81  = 1;\n$abcde = 2;\n");
}

TEST(PostPassOperatorTest, FindFirstOperatorTable) {
  struct Case {
    const char* line;
    int64_t pos;
    int kind;
  } cases[] = {
      {"$a = 1;", 3, 1},          {"$a .= 'x';", -1, 0},       {"$a ??= 1;", -1, 0},
      {"$a == $b", -1, 0},        {"$a <= $b", -1, 0},         {"'k' => 1,", 4, 2},
      {"$a <=> $b", -1, 0},       {"$x = $a <=> $b;", 3, 1},   {"f($a = 1)", -1, 0},
      {"$a[$i = 0] = 2;", 11, 1}, {"$s = 'a=b';", 3, 1},       {"'a=b'", -1, 0},
      {"// $a = 1", -1, 0},       {"# $a = 1", -1, 0},         {"= 1", 0, 1},
      {"$a === $b", -1, 0},       {"$a != $b; $c = 1", 13, 1}, {"$x = $a == $b;", 3, 1},
  };
  for (const Case& c : cases) {
    const OperatorHit h = FindFirstOperator(c.line);
    EXPECT_EQ(h.pos, c.pos) << c.line;
    EXPECT_EQ(h.kind, c.kind) << c.line;
  }
  EXPECT_EQ(SplitAtFirstOperator(" * $a = 1", 1).kind, 0);
  EXPECT_EQ(SplitAtFirstOperator("/* $a = 1", 1).kind, 0);
  EXPECT_EQ(SplitAtFirstOperator("foo = 1", 1).kind, 0);  // not assignable
  EXPECT_EQ(SplitAtFirstOperator("const A = 1;", 1).kind, 1);
  EXPECT_EQ(SplitAtFirstOperator("<a = 1", 1).kind, 0);  // unclosed angle
}

TEST(PostPassOperatorTest, GroupKeysAndWidths) {
  EXPECT_EQ(AssignmentGroupKey("$a").tag, GroupKey::kVariable);
  EXPECT_EQ(AssignmentGroupKey("const X").tag, GroupKey::kConstant);
  EXPECT_EQ(AssignmentGroupKey("$this->a->b"), (GroupKey{GroupKey::kProperty, "$this->a"}));
  EXPECT_EQ(AssignmentGroupKey("$a['x']['y']"), (GroupKey{GroupKey::kElement, "$a['x']"}));
  EXPECT_EQ(AssignmentGroupKey("$a->b[0]"), (GroupKey{GroupKey::kProperty, "$a"}));
  EXPECT_EQ(AssignmentGroupKey("list($a)").tag, GroupKey::kOther);
  EXPECT_EQ(StripTrailingIndex("$a [1]"), "$a");
  EXPECT_EQ(StripTrailingIndex("$a]"), "$a]");
  EXPECT_FALSE(GroupWidthFits(10, 50, 1, std::log2(10.0)));
  EXPECT_TRUE(GroupWidthFits(30, 60, 1, std::log2(30.0)));
  EXPECT_TRUE(GroupWidthFits(40, 40, 1, std::log2(40.0)));
}

struct Golden {
  const char* name;
  std::string (*step)(std::string_view, const FormatRegionList&);
  std::string in;
  std::string want;
  std::string kind = "";  // a region of this kind over the whole text
};

std::string Arrays(std::string_view t, const FormatRegionList& r) {
  return AlignArrowBlocks(t, ArrowMode::kArray, r);
}
std::string Matches(std::string_view t, const FormatRegionList& r) {
  return AlignArrowBlocks(t, ArrowMode::kMatch, r);
}
std::string Hooks(std::string_view t, const FormatRegionList& r) {
  return AlignArrowBlocks(t, ArrowMode::kHook, r);
}

TEST(PostPassStepsTest, GoldenFixtures) {
  const Golden cases[] = {
      {"assignments", AlignVariableAssignments, "$a = 1;\n$bbb = 2;\n$cc = $a == 3;\n",
       "$a   = 1;\n$bbb = 2;\n$cc  = $a == 3;\n"},
      {"same object chain", AlignVariableAssignments,
       "$o->a = 1;\n$o->bbb = 2;\n$p->c = 3;\n$p->dd = 4;\n",
       "$o->a   = 1;\n$o->bbb = 2;\n$p->c  = 3;\n$p->dd = 4;\n"},
      {"element then variable", AlignVariableAssignments, "$a['k'] = 1;\n$b = 2;\n",
       "$a['k'] = 1;\n$b = 2;\n"},
      {"indentation breaks", AlignVariableAssignments, "$a = 1;\n  $bb = 2;\n",
       "$a = 1;\n  $bb = 2;\n"},
      {"width 10 then 50", AlignVariableAssignments,
       "$abcdefghi = 1;\n$" + std::string(49, 'x') + " = 2;\n",
       "$abcdefghi = 1;\n$" + std::string(49, 'x') + " = 2;\n"},
      {"width 30 then 60", AlignVariableAssignments,
       "$" + std::string(29, 'a') + " = 1;\n$" + std::string(59, 'b') + " = 2;\n",
       "$" + std::string(29, 'a') + std::string(30, ' ') + " = 1;\n$" + std::string(59, 'b') +
           " = 2;\n"},
      {"script skipped", AlignVariableAssignments, "$a = 1;\n$bb = 2;\n", "$a = 1;\n$bb = 2;\n",
       "script"},
      {"in-line arrows", AlignArrowsInLine, "    'a' => 1, 'bbb' => [1, 2], 'cc' =>3\n",
       "    'a'   => 1, 'bbb' => [1, 2], 'cc'  => 3\n", "php"},
      {"in-line arrows only nested", AlignArrowsInLine, "$x = ['a' => 1, 'b' => 2];\n",
       "$x = ['a' => 1, 'b' => 2];\n", "php"},
      {"in-line spaceship", AlignArrowsInLine, "'a' => $x <=> $y, 'bb' => 2\n",
       "'a'  => $x <=> $y, 'bb' => 2\n", "php"},
      {"in-line default kind", AlignArrowsInLine, "'a' => 1, 'bb' => 2\n", "'a' => 1, 'bb' => 2\n"},
      {"array block", Arrays,
       "$a = [\n    'x' => 1,\n    'yyy' => [\n        'z' => 2,\n    ],\n    'w' => 3,\n];\n",
       "$a = [\n    'x'   => 1,\n    'yyy' => [\n        'z' => 2,\n    ],\n    'w' => 3,\n];\n"},
      {"array block spaceship", Arrays, "$a = [\n    $x <=> $y,\n    'bb' => 2,\n];\n",
       "$a = [\n    $x <=> $y,\n    'bb' => 2,\n];\n"},
      {"match arms", Matches,
       "$r = match ($x) {\n    1 => 'a',\n    22 => foo(function () {\n        return 1;\n    "
       "}),\n    333 => 'c',\n};\n$q = [\n    1 => 2,\n    33 => 4,\n];\n",
       "$r = match ($x) {\n    1  => 'a',\n    22 => foo(function () {\n        return 1;\n    "
       "}),\n    333 => 'c',\n};\n$q = [\n    1 => 2,\n    33 => 4,\n];\n"},
      {"match arms nested braces", Matches,
       "return match (true) {\n    $a => ['k' => 1],\n    $bbbb => 2,\n};\n",
       "return match (true) {\n    $a    => ['k' => 1],\n    $bbbb => 2,\n};\n"},
      {"hooks", Hooks,
       "public string $name {\n    get => $this->n;\n    set => $this->n = $value;\n}\n",
       "public string $name {\n    get => $this->n;\n    set => $this->n = $value;\n}\n"},
      {"hooks widths", Hooks, "public int $x {\n    get => 1;\n    set(int $v) => 2;\n}\n",
       "public int $x {\n    get         => 1;\n    set(int $v) => 2;\n}\n"},
      {"comments", AlignInlineComments, "$a = 1; // one\n$bbb = 2; // two\n# three\n",
       "$a = 1;   // one\n$bbb = 2; // two\n# three\n"},
      {"comment marker change", AlignInlineComments,
       "$a = 1; // one\n$bb = 2; # two\n$ccc = 3; # three\n",
       "$a = 1; // one\n$bb = 2;  # two\n$ccc = 3; # three\n"},
      {"comment in string", AlignInlineComments, "$a = '//x'; // c\n$bb = 1; // d\n",
       "$a = '//x'; // c\n$bb = 1;    // d\n"},
      {"comment doc lines", AlignInlineComments, " * a // b\n * cc // d\n",
       " * a // b\n * cc // d\n"},
      {"hash in script", AlignInlineComments, "a = 1; # x\nbb = 2; # y\n",
       "a = 1; # x\nbb = 2; # y\n", "script"},
      {"comments in style", AlignInlineComments, "a; // x\nbb; // y\n", "a; // x\nbb; // y\n",
       "style"},
      {"css", AlignCssDeclarations,
       "a {\n  color: red;\n  background-image: url(a:b);\n  content: 'x:y';\n}\n",
       "a {\n  color:            red;\n  background-image: url(a:b);\n  content:          "
       "'x:y';\n}\n",
       "style"},
      {"css outside style", AlignCssDeclarations, "  color: red;\n  margin-top: 0;\n",
       "  color: red;\n  margin-top: 0;\n"},
      {"css at-rule breaks", AlignCssDeclarations, "  a: 1;\n  @media x: y;\n  bb: 2;\n",
       "  a: 1;\n  @media x: y;\n  bb: 2;\n", "style"},
      {"js properties", AlignJsProperties,
       "const o = {\n  a: 1,\n  bbb: `${a ? b : c}`,\n};\nswitch (x) {\n  case 1: f();\n  case 22: "
       "g();\n}\n",
       "const o = {\n  a:   1,\n  bbb: `${a ? b : c}`,\n};\nswitch (x) {\n  case 1: f();\n  case "
       "22: g();\n}\n",
       "script"},
      {"js properties outside script", AlignJsProperties, "  a: 1,\n  bbb: 2,\n",
       "  a: 1,\n  bbb: 2,\n"},
      {"js in-line", AlignJsPropertiesInLine, "f({a: 1, bbb: `${x?y:z}`, c: 'd:e'});\n",
       "f({a: 1, bbb: `${x?y:z}`, c: 'd:e'});\n", "script"},
      {"js in-line top level", AlignJsPropertiesInLine, "a: 1, bbb: 2, cc: {d: 3}\n",
       "a:   1, bbb: 2, cc:  {d: 3}\n", "script"},
      {"js assignments", AlignJsVariableAssignments,
       "const a = 1;\nlet bbbbb = 2;\nx = 3;\nyyy = 4;\nreturn z = 5;\n",
       "const a   = 1;\nlet bbbbb = 2;\nx   = 3;\nyyy = 4;\nreturn z = 5;\n", "script"},
  };
  for (const Golden& c : cases) {
    const FormatRegionList regions = c.kind.empty() ? FormatRegionList{} : Whole(c.kind, c.in);
    EXPECT_EQ(c.step(c.in, regions), c.want) << c.name;
  }
}

TEST(PostPassStepsTest, LiteralLinesAreNeverChanged) {
  // Every step has work on the lines around the literal and none inside it.
  struct Case {
    std::string (*step)(std::string_view, const FormatRegionList&);
    std::string text;
    std::string literal;
    std::string kind;
  } cases[] = {
      {AlignVariableAssignments, "$a = 1;\n$h = <<<EOT\n$b = 2\n$cccc = 3\nEOT;\n$dd = 4;\n",
       "<<<EOT\n$b = 2\n$cccc = 3\nEOT", ""},
      {AlignArrowsInLine, "$s = '\n'a' => 1, 'bb' => 2\n';\n", "'\n'a' => 1, 'bb' => 2\n'", "php"},
      {Arrays, "$a = [\n  'a' => 1,\n  'bb' => '\n  x => 1,\n  yyy => 2',\n  'c' => 3,\n];\n",
       "'\n  x => 1,\n  yyy => 2'", ""},
      {AlignInlineComments, "$a = 1; // x\n/*\n$b = 1; // y\n$cc = 2; // z\n*/\n",
       "/*\n$b = 1; // y\n$cc = 2; // z\n*/", ""},
      {AlignCssDeclarations, "a: 1;\nb: \"\nccc: 2;\ndd: 3;\n\";\n", "\"\nccc: 2;\ndd: 3;\n\"",
       "style"},
      {AlignJsProperties, "a: `\nb: 1,\nccc: 2,\n`,\n", "`\nb: 1,\nccc: 2,\n`", "script"},
      {AlignJsVariableAssignments, "x = `\na = 1;\nbbb = 2;\n`;\n", "`\na = 1;\nbbb = 2;\n`",
       "script"},
  };
  for (const Case& c : cases) {
    FormatRegionList regions = c.kind.empty() ? FormatRegionList{} : Whole(c.kind, c.text);
    regions.regions.push_back(LiteralOver(c.text, c.literal));
    const std::string out = c.step(c.text, regions);
    EXPECT_NE(out.find(c.literal), std::string::npos) << c.text << "\n=>\n" << out;
  }
  // The two steps that always run.
  const std::string text = "<?php\n$s = '\n//x\n\n\n\n';\n//y\n";
  FormatRegionList regions = Regions({LiteralOver(text, "'\n//x\n\n\n\n'")});
  EXPECT_EQ(ApplySpaceAfterDoubleSlash(text, regions, "always"),
            "<?php\n$s = '\n//x\n\n\n\n';\n// y\n");
  // Only the final empty piece goes.
  EXPECT_EQ(LimitBlankLines(text, regions, "0"), text.substr(0, text.size() - 1));
}

TEST(PostPassAlwaysStepsTest, DoubleSlashSpacing) {
  const std::string text = "//a\n// b\n///c\n//\n  //\td\n$x; //e\n";
  EXPECT_EQ(ApplySpaceAfterDoubleSlash(text, {}, "always"),
            "// a\n// b\n///c\n//\n  // \td\n$x; //e\n");
  EXPECT_EQ(ApplySpaceAfterDoubleSlash(text, {}, "never"), "//a\n//b\n///c\n//\n  //d\n$x; //e\n");
  EXPECT_EQ(ApplySpaceAfterDoubleSlash(text, {}, "preserve"), text);
  EXPECT_EQ(ApplySpaceAfterDoubleSlash(text, {}, "sometimes"), text);
  EXPECT_EQ(ApplySpaceAfterDoubleSlash("//a\n", Whole("style", "//a\n"), "always"), "//a\n");
  EXPECT_EQ(ApplySpaceAfterDoubleSlash("//a\n", Whole("php", "//a\n"), "always"), "// a\n");
}

TEST(PostPassAlwaysStepsTest, BlankLineLimit) {
  const std::string three = "a\n\n\n\nb";
  EXPECT_EQ(LimitBlankLines(three, Whole("php", three), "1"), "a\n\nb");
  EXPECT_EQ(LimitBlankLines(three, {}, "0"), "a\nb");
  EXPECT_EQ(LimitBlankLines(three, {}, "+2"), "a\n\n\nb");
  for (const char* keep : {"preserve", "", "-1", "x", "1.5", "+"}) {
    EXPECT_EQ(LimitBlankLines(three, {}, keep), three) << keep;
  }
  // Blank lines in heredocs and block comments stay.
  const std::string heredoc = "$a = <<<'EOT'\n\n\n  EOT;\n\n\n/* x\n\n\n*/\n\n<!-- y\n\n-->\nz";
  EXPECT_EQ(LimitBlankLines(heredoc, {}, "0"),
            "$a = <<<'EOT'\n\n\n  EOT;\n/* x\n\n\n*/\n<!-- y\n\n-->\nz");
  // Kinds that differ on the two sides keep the line.
  const std::string mixed = "a\n\n\nb";
  EXPECT_EQ(LimitBlankLines(mixed, Regions({{"php", 0, 2}, {"style", 2, 7}}), "0"), "a\n\nb");
  EXPECT_EQ(LimitBlankLines(mixed, Whole("raw", mixed), "0"), mixed);
  // The final line break: lost with an empty list and limit 0, kept when
  // the last region's kind is not the default.
  EXPECT_EQ(LimitBlankLines("a\n", {}, "0"), "a");
  EXPECT_EQ(LimitBlankLines("a\n", Whole("php", "a\n"), "0"), "a\n");
  // Never inline HTML, nor the line end a closing tag takes: what PHP
  // prints stays, with regions from the lexer or none.
  struct Html {
    std::string text, want;
  } html[] = {
      {"<?php\nfoo();\n?>\n\n<?php\n\nbar();\n", "<?php\nfoo();\n?>\n\n<?php\nbar();"},
      {"<?php foo(); ?>\n\n\n<div>\n\n</div>\n<?= $x ?>\n", ""},
      {"<p>\n<?php if ($a): ?>\n\n<b>\n<?php endif; ?>\n", ""},
      {"<?php\n\n\necho 1;\n?>\n", "<?php\necho 1;\n?>\n"},
  };
  for (const Html& c : html) {
    const std::string want = c.want.empty() ? c.text : c.want;
    EXPECT_EQ(LimitBlankLines(c.text, {}, "0"), want) << c.text;
    EXPECT_EQ(LimitBlankLines(c.text, LexerLiteralRegions(c.text, 0), "0"), want) << c.text;
  }
  EXPECT_EQ(HeredocLabel("$x = <<<\"EOT\""), "EOT");
  EXPECT_EQ(HeredocLabel("$x = <<< EOT"), "");
  EXPECT_EQ(HeredocLabel("$x = <<<'"), "");
  EXPECT_TRUE(OpensMultilineComment("$a; /* x"));
  EXPECT_FALSE(OpensMultilineComment("/* x */"));
}

TEST(PostPassEntryTest, OrderAndShiftedRegions) {
  FormatSettingsValues s;
  for (bool* b : AlignSwitches(s)) *b = false;
  FormatOptions layout;
  layout.spaceAfterDoubleSlash = "preserve";
  layout.maxConsecutiveBlankLines = "preserve";
  const std::string text = "$a = 1; // x\n$bbb = 2; // y\n\n\n//z\n";
  EXPECT_EQ(ApplyPostPass(text, s, layout, {}), text);

  // Assignments run before comments: the comments align to the new code.
  s.alignVariableAssignments = s.alignConsecutiveInlineComments = true;
  layout.spaceAfterDoubleSlash = "always";
  layout.maxConsecutiveBlankLines = "1";
  const std::string want = "$a   = 1; // x\n$bbb = 2; // y\n\n// z\n";
  EXPECT_EQ(ApplyPostPass(text, s, layout, {}), want);
  const std::string by_hand = LimitBlankLines(
      ApplySpaceAfterDoubleSlash(AlignInlineComments(AlignVariableAssignments(text, {}), {}), {},
                                 "always"),
      {}, "1");
  EXPECT_EQ(by_hand, want);

  // A style region after lines that grew: without moving it, the "//" line
  // inside it would be looked up as default content and changed.
  const std::string b(24, 'b');
  const std::string css = "$a = 1;\n$" + b + " = 2;\n//keep\n";
  const int64_t style_start = static_cast<int64_t>(css.find("//keep"));
  FormatRegionList regions = Regions({{"style", style_start, static_cast<int64_t>(css.size())}});
  s.alignConsecutiveInlineComments = false;
  EXPECT_EQ(ApplyPostPass(css, s, layout, regions),
            "$a" + std::string(24, ' ') + "= 1;\n$" + b + " = 2;\n//keep\n");
}

}  // namespace
}  // namespace phpq::format
