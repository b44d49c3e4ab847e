// The open-tag and dynamic-include checks: which tags and includes are
// reported, where, and under which settings.
#include "lsp/diagnostics/file_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "inspect/suppression.h"
#include "tests/support/annotations.h"

namespace phpq::lsp::diagnostics {
namespace {

// Runs CheckOpenTags and CheckDynamicIncludes over short PHP texts and compares the reports they
// append with expected positions, codes and messages. A text may carry [[ ]] marks, which
// test::Annotations takes out and gives back as ranges. Those ranges count lines from one while
// DocumentPosition counts from zero, so the tests subtract one. Settings() builds the optional
// configuration, and a null one leaves the checks reporting.
std::shared_ptr<const inspect::InspectionSettings> Settings(std::string level,
                                                            std::vector<std::string> disabled) {
  inspect::SettingsInput in;
  in.level = std::move(level);
  in.disabled = std::move(disabled);
  return inspect::BuildProjectSettings(in);
}

std::vector<DocumentDiagnostic> OpenTags(std::string_view text,
                                         const inspect::InspectionSettings* config = nullptr) {
  std::vector<DocumentDiagnostic> out;
  CheckOpenTags(text, config, &out);
  return out;
}

TEST(OpenTagTest, ValidTagLengths) {
  const struct {
    const char* text;
    // Index of the tag's "<" in the text. A negative index is allowed and gives length 0, as the
    // -1 row shows. "<?php" at the very end of the text counts as valid, "<?phpx" does not.
    int at;
    int length;
  } cases[] = {
      {"<?php\n", 0, 5}, {"<?php echo", 0, 5}, {"<?php", 0, 5},     {"<?PhP\t", 0, 5},
      {"<?= $a", 0, 3},  {"<?phpx", 0, 0},     {"<? echo", 0, 0},   {"<?ph", 0, 0},
      {"x<?php ", 1, 5}, {"<?php ", -1, 0},    {"<?php\r\n", 0, 5}, {"<", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidOpenTagLength(c.text, c.at), c.length) << c.text << " at " << c.at;
  }
}

TEST(OpenTagTest, ReportsGluedTags) {
  const struct {
    const char* marked;
    bool reported;
  } cases[] = {
      {"[[<?php]]echo 1;", true},
      {"[[<?PHP]]x", true},
      {"<p>[[<?php]]echo 1;", true},
      {"text\n  [[<?php]]x", true},
      // Glued to letters before it: not a tag PHP would see.
      {"abc<?phpx", false},
      {"<?php\n", false},
      {"<?php echo 1;", false},
      {"<?php", false},
      {"<?= 1 ?>[[<?php]]x", true},
      // In code: strings and comments hide it.
      {"<?php $a = '<?phpx'; $b = \"<?phpx\";", false},
      {"<?php // <?phpx\n", false},
      {"<?php # <?phpx\n", false},
      {"<?php /* <?phpx */", false},
      {"<?php $a = 1; ?> [[<?php]]x", true},
      // A one-line comment ends at "?>", as in PHP.
      {"<?php // note ?> [[<?php]]x", true},
      {"<?php # note ?> [[<?php]]x", true},
  };
  for (const auto& c : cases) {
    const test::Annotations a(c.marked);
    const auto found = OpenTags(a.text());
    // Rows without a report carry no mark, so a.range() is read only past this point.
    if (!c.reported) {
      EXPECT_TRUE(found.empty()) << c.marked;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.marked;
    const test::Range r = a.range();
    EXPECT_EQ(found[0].start, (DocumentPosition{r.start.line - 1, r.start.utf16_column}))
        << c.marked;
    EXPECT_EQ(found[0].end, (DocumentPosition{r.end.line - 1, r.end.utf16_column})) << c.marked;
    EXPECT_EQ(found[0].severity, 2);
    EXPECT_EQ(found[0].code, kInvalidOpenTagCode);
    EXPECT_EQ(found[0].source, kDiagnosticSource);
    // The message spells the tag in lower case for the "<?PHP" row too.
    EXPECT_EQ(found[0].message,
              "Invalid PHP open tag '<?php': expected a space, tab, or newline after '<?php'. "
              "PHP treats this as HTML.");
  }
}

TEST(OpenTagTest, AtTheStartAndAfterAByteOrderMark) {
  auto found = OpenTags("<?phpx");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].start, (DocumentPosition{0, 0}));
  EXPECT_EQ(found[0].end, (DocumentPosition{0, 5}));
  // The byte order mark is three bytes but one UTF-16 unit, so the tag at byte 3 is reported from
  // character 1 to 6.
  found = OpenTags("\xEF\xBB\xBF<?phpx");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].start, (DocumentPosition{0, 1}));
  EXPECT_EQ(found[0].end, (DocumentPosition{0, 6}));
  EXPECT_TRUE(OpenTags("<?ph").empty());
}

// The reports of one text stop at eight; the ninth tag is dropped without a notice of its own.
TEST(OpenTagTest, NineTagsGiveEight) {
  std::string text;
  for (int i = 0; i < 9; ++i) text += "<?phpx\n";
  EXPECT_EQ(OpenTags(text).size(), 8u);
}

TEST(OpenTagTest, DisabledOrSuppressedTagsAreSkipped) {
  const auto off = Settings("", {"InvalidPHPOpenTag"});
  EXPECT_TRUE(OpenTags("<?phpx\n<?phpy", off.get()).empty());
  // A suppression of line 1 leaves the tag of line 2.
  inspect::InspectionSettings suppressed = *Settings("", {});
  auto ranges = std::make_shared<inspect::SuppressionSet>();
  ranges->Ranges.push_back({1, 1, nullptr, true});
  suppressed.Suppressions = ranges;
  const auto found = OpenTags("<?phpx\n<?phpy", &suppressed);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].start.line, 1);
  // Level 3 still reports it: its check needs level 0.
  EXPECT_EQ(OpenTags("<?phpx", Settings("3", {}).get()).size(), 1u);
}

// Builds an include entry from a marked range. Position takes both lines first, then both offsets,
// so the order of the four values matters.
includes::UnresolvedInclude At(const test::Range& r, std::string reason) {
  return {base::Position{r.start.line, r.end.line, r.start.offset, r.end.offset},
          std::move(reason)};
}

TEST(DynamicIncludeTest, RangesMessagesLevelsAndResolver) {
  // The names before the marks ($one, $two, $three) are labels that leave the text with them. The
  // first statement becomes "include $path;", hence characters 8 to 13 below.
  const test::Annotations a(
      "<?php\ninclude $one[[$path]];\nrequire $two[[$a .\n  $b]];\n$three[[]]include $x;");
  includes::IncludeInfo record;
  record.dynamic = {At(a.range("one"), includes::kDynamicIncludeReason),
                    At(a.range("two"), ""),
                    At(a.range("three"), "why"),
                    {std::nullopt, "none"}};
  std::vector<DocumentDiagnostic> out;
  CheckDynamicIncludes(&record, a.text(), nullptr, nullptr, &out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].start, (DocumentPosition{1, 8}));
  EXPECT_EQ(out[0].end, (DocumentPosition{1, 13}));
  EXPECT_EQ(out[0].message, includes::kDynamicIncludeReason);
  EXPECT_EQ(out[0].severity, 3);
  EXPECT_EQ(out[0].code, kDynamicIncludeCode);
  // Several lines keep their true end; no reason gives the default text.
  EXPECT_EQ(out[1].start, (DocumentPosition{2, 8}));
  // The expression ends on the next line after two blanks and "$b", which is character 4.
  EXPECT_EQ(out[1].end, (DocumentPosition{3, 4}));
  EXPECT_EQ(out[1].message, kDynamicIncludeDefaultMessage);
  // Zero width: widened to one character.
  EXPECT_EQ(out[2].start, (DocumentPosition{4, 0}));
  EXPECT_EQ(out[2].end, (DocumentPosition{4, 1}));
  // No position: the empty range at the start.
  EXPECT_EQ(out[3].start, (DocumentPosition{0, 0}));
  EXPECT_EQ(out[3].end, (DocumentPosition{0, 0}));

  // Level 3 is below the check's 4; "max" reports.
  out.clear();
  // The settings object is a temporary that lives until the end of the statement, so the raw
  // pointer holds for the whole call.
  CheckDynamicIncludes(&record, a.text(), nullptr, Settings("3", {}).get(), &out);
  EXPECT_TRUE(out.empty());
  CheckDynamicIncludes(&record, a.text(), nullptr, Settings("max", {}).get(), &out);
  EXPECT_EQ(out.size(), 4u);

  // What the resolver resolves is skipped; entries without a position are
  // not asked about.
  out.clear();
  const int32_t resolved = a.range("one").start.offset;
  // Saying yes to offset 0 would also drop the "none" entry if its absent position were passed on
  // as 0. It survives as out[2], and only the first entry goes.
  CheckDynamicIncludes(
      &record, a.text(), [&](int32_t offset) { return offset == resolved || offset == 0; }, nullptr,
      &out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].start.line, 2);
  EXPECT_EQ(out[2].message, "none");

  out.clear();
  CheckDynamicIncludes(nullptr, a.text(), nullptr, nullptr, &out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
