// The PHPDoc quick fixes and their doc-block edits: each case applies the
// edit of one action to the text and compares the result.
#include "lsp/diagnostics/phpdoc_fixes.h"

#include <gtest/gtest.h>

#include "base/line_table.h"
#include "lsp/diagnostics/phpdoc_checks.h"
#include "tests/support/parse_for_test.h"

namespace phpq::lsp::diagnostics {
namespace {

// Parses short PHP texts, turns the PHPDoc reports on them into quick fixes, and applies a fix's
// edit to compare the resulting text. Fixture holds the parse result and the reports, and Fixes()
// builds the actions from them. Apply() changes the edit's line and UTF-16 positions to byte
// offsets and splices in the new text. Some tests alter the reports before calling Fixes(), to act
// as a document that changed after the check; others call the edit functions directly.
std::string Apply(std::string_view text, const DocEdit& edit) {
  const auto offset = [&](const DocumentPosition& p) {
    return static_cast<size_t>(
        base::AdvanceUtf16(text, LineStartOffset(text, p.line), p.character));
  };
  const size_t start = offset(edit.start), end = offset(edit.end);
  return std::string(text.substr(0, start)) + edit.new_text + std::string(text.substr(end));
}

// Checks its text on construction, without a workspace or a path, so the reports come from the
// parsed text alone. text() views the copy held by parsed and is valid as long as the fixture
// lives.
struct Fixture {
  explicit Fixture(std::string_view text) : parsed(test::ParseForTest(text)) {
    CheckPHPDocConsistency(parsed->root, nullptr, *parsed->text, "", nullptr, &diagnostics);
  }
  std::string_view text() const { return *parsed->text; }
  // Lines count from zero. With the default range the tests get the fixes for reports all over the
  // text; GeneratePHPDoc passes a single line instead.
  std::vector<DocQuickFix> Fixes(int64_t from = 0, int64_t to = -1) const {
    std::vector<DocQuickFix> out;
    BuildPHPDocQuickFixes(text(), parsed->root, {from, 0}, {to, 0}, diagnostics, &out);
    return out;
  }
  // The result points into the given list, so the caller must keep that list in a variable. Null
  // means that no action has the title.
  const DocQuickFix* Titled(const std::vector<DocQuickFix>& fixes, std::string_view title) const {
    for (const DocQuickFix& f : fixes) {
      if (f.title == title) return &f;
    }
    return nullptr;
  }
  parsecache::ParsedFilePtr parsed;
  // Open to the tests, which move a report or rename its source before Fixes() reads the list.
  std::vector<DocumentDiagnostic> diagnostics;
};

std::vector<std::string> Titles(const std::vector<DocQuickFix>& fixes) {
  std::vector<std::string> out;
  for (const DocQuickFix& f : fixes) out.push_back(f.title);
  return out;
}

TEST(DocBlockEditsTest, AddParameterGoldens) {
  // The golden is the whole document after the edit, so a change outside the doc comment fails as
  // well. Each row asks for the fix of one parameter by its name.
  const struct {
    const char* text;
    const char* name;
    const char* golden;
  } cases[] = {
      // Between the tags of the first and third parameters.
      {"<?php\n/**\n * @param int $a\n * @param int $c\n */\nfunction f(int $a, string $b, $c) "
       "{}\n",
       "b",
       "<?php\n/**\n * @param int $a\n * @param string $b\n * @param int $c\n */\n"
       "function f(int $a, string $b, $c) {}\n"},
      // Before the first other tag; an untyped parameter gets the fallback.
      {"<?php\n/**\n * Sum.\n * @throws E\n */\nfunction f($a) {}\n", "a",
       "<?php\n/**\n * Sum.\n * @param mixed $a\n * @throws E\n */\nfunction f($a) {}\n"},
      // Last, above the closer, in a method's indentation.
      {"<?php\nclass K {\n    /**\n     * Sum.\n     */\n    function f(int $a) {}\n}\n", "a",
       "<?php\nclass K {\n    /**\n     * Sum.\n     * @param int $a\n     */\n"
       "    function f(int $a) {}\n}\n"},
      // A one-line comment becomes a block.
      {"<?php\nclass K {\n    /** Sum. */\n    function f(int $a) {}\n}\n", "a",
       "<?php\nclass K {\n    /**\n     * Sum.\n     * @param int $a\n     */\n"
       "    function f(int $a) {}\n}\n"},
      // Code sharing the comment's line keeps it.
      {"<?php\n/** Sum. */ function f(int $a) {}\n", "a",
       "<?php\n/**\n * Sum.\n * @param int $a\n */\nfunction f(int $a) {}\n"},
      // CRLF documents get CRLF lines.
      {"<?php\r\n/**\r\n * Sum.\r\n */\r\nfunction f(int $a) {}\r\n", "a",
       "<?php\r\n/**\r\n * Sum.\r\n * @param int $a\r\n */\r\nfunction f(int $a) {}\r\n"},
  };
  for (const auto& c : cases) {
    const Fixture fx(c.text);
    const auto fixes = fx.Fixes();
    const DocQuickFix* add = fx.Titled(fixes, std::string("Add @param $") + c.name);
    // Stops the test before the null pointer is used, and prints the titles that were offered
    // instead.
    ASSERT_NE(add, nullptr) << c.text << ::testing::PrintToString(Titles(fixes));
    EXPECT_EQ(Apply(fx.text(), add->edit), c.golden) << c.text;
  }
}

TEST(DocBlockEditsTest, AddAllOverTwoCommentsIsOneEdit) {
  const Fixture fx(
      "<?php\n/**\n * One.\n */\nfunction f($a, $b) {}\n$keep = 1;\n"
      "/** Two. */\nfunction g(int $c) {}\n");
  const auto fixes = fx.Fixes();
  // The single additions come in the order of the text, and the action for all of them is last,
  // which is why fixes.back() is read below.
  EXPECT_EQ(Titles(fixes),
            (std::vector<std::string>{"Add @param $a", "Add @param $b", "Add @param $c",
                                      "Add all 3 missing @param tags"}));
  const DocQuickFix& all = fixes.back();
  EXPECT_EQ(all.diagnostics.size(), 3u);
  // The edit is one range from the first comment to the line after the second. The code in
  // between, f() and $keep, is part of the replaced text and has to come back unchanged in the new
  // text.
  EXPECT_EQ(all.edit.start, (DocumentPosition{1, 0}));
  EXPECT_EQ(all.edit.end, (DocumentPosition{7, 0}));
  EXPECT_EQ(Apply(fx.text(), all.edit),
            "<?php\n/**\n * One.\n * @param mixed $a\n * @param mixed $b\n */\n"
            "function f($a, $b) {}\n$keep = 1;\n/**\n * Two.\n * @param int $c\n */\n"
            "function g(int $c) {}\n");
}

TEST(DocBlockEditsTest, FallbackAboveTheCloser) {
  const std::string text = "<?php\n/**\n * Dangling.\n */\n";
  const auto parsed = test::ParseForTest(text);
  // No declaration follows the comment, so there is no parameter to take a type or a place from:
  // the tag gets "mixed" and goes above the closer.
  const auto edit = AddMissingParamEdit(text, 2, "x", parsed->root);
  ASSERT_TRUE(edit.has_value());
  EXPECT_EQ(Apply(text, *edit), "<?php\n/**\n * Dangling.\n * @param mixed $x\n */\n");
  EXPECT_EQ(FindDocCloserLine(text, 99), 3);
  EXPECT_EQ(FindDocCloserLine("<?php\n", 0), -1);
  EXPECT_FALSE(AddMissingParamEdit("<?php\n", 0, "x", nullptr).has_value());
}

TEST(PhpDocFixesTest, OrphansRemoveAndRename) {
  const Fixture one("<?php\n/**\n * @param int $old\n */\nfunction f(int $new) {}\n");
  auto fixes = one.Fixes();
  // $old has no parameter and $new has no tag. With a single parameter the two can be paired, so a
  // rename is offered beside removing one and adding the other.
  EXPECT_EQ(Titles(fixes),
            (std::vector<std::string>{"Remove @param $old", "Rename @param $old to $new",
                                      "Add @param $new"}));
  // Removing takes the whole tag line and leaves the comment in place, even when it is then empty.
  // The rename keeps the type and changes only the name.
  EXPECT_EQ(Apply(one.text(), fixes[0].edit), "<?php\n/**\n */\nfunction f(int $new) {}\n");
  EXPECT_EQ(Apply(one.text(), fixes[1].edit),
            "<?php\n/**\n * @param int $new\n */\nfunction f(int $new) {}\n");
  // Two parameters: no rename.
  const Fixture two(
      "<?php\n/**\n * @param int $old\n * @param int $a\n * @param int $b\n */\n"
      "function f(int $a, int $b) {}\n");
  // With $a and $b there is no single target for $old, and both have tags already, so removal is
  // all that is left.
  EXPECT_EQ(Titles(two.Fixes()), (std::vector<std::string>{"Remove @param $old"}));
  // The document changed after the report: the tag's line no longer holds
  // it, so there is nothing to remove, but the name on the line still renames.
  Fixture moved("<?php\n/**\n * @param int $old\n */\nfunction f(int $new) {}\n");
  for (DocumentDiagnostic& d : moved.diagnostics) {
    if (d.code == kPHPDocOrphanParam) d.start.line = 3;
  }
  EXPECT_EQ(Titles(moved.Fixes()), (std::vector<std::string>{"Add @param $new"}));
  // After the move the report points at " * see $old". The name is there to rename, but the line
  // is no @param tag, so it is not offered for removal.
  Fixture mentioned("<?php\n/**\n * @param int $old\n * see $old\n */\nfunction f(int $new) {}\n");
  for (DocumentDiagnostic& d : mentioned.diagnostics) {
    if (d.code == kPHPDocOrphanParam) d.start.line = 3;
  }
  EXPECT_EQ(Titles(mentioned.Fixes()),
            (std::vector<std::string>{"Rename @param $old to $new", "Add @param $new"}));
  // Another source: nothing.
  Fixture other("<?php\n/**\n * @param int $old\n */\nfunction f(int $new) {}\n");
  for (DocumentDiagnostic& d : other.diagnostics) d.source = "elsewhere";
  EXPECT_TRUE(other.Fixes().empty());
  // Rename counts UTF-16 units after non-ASCII text.
  const std::string wide = "<?php\n/**\n * @param Ä $old\n */\nfunction f(Ä $new) {}\n";
  const auto parsed = test::ParseForTest(wide);
  const auto renamed =
      RenameToSoleParameterEdit(wide, 2, "old", DeclarationStartingAtLine(parsed->root, 5));
  ASSERT_TRUE(renamed.has_value());
  // "Ä" is two bytes but one unit, so the "$" at byte 13 of its line is character 12. An edit
  // counted in bytes would start one character too late.
  EXPECT_EQ(renamed->first.start, (DocumentPosition{2, 12}));
  EXPECT_EQ(Apply(wide, renamed->first),
            "<?php\n/**\n * @param Ä $new\n */\nfunction f(Ä $new) {}\n");
}

TEST(PhpDocFixesTest, WrongReturnTypeTakesTheDeclaredOne) {
  const Fixture fx("<?php\n/**\n * @return int the sum\n */\nfunction f(): string {}\n");
  const auto fixes = fx.Fixes();
  ASSERT_EQ(fixes.size(), 1u) << ::testing::PrintToString(Titles(fixes));
  // Only the type word is replaced; the description after it stays.
  EXPECT_EQ(Apply(fx.text(), fixes[0].edit),
            "<?php\n/**\n * @return string the sum\n */\nfunction f(): string {}\n");
}

TEST(PhpDocFixesTest, GeneratePHPDoc) {
  const std::string text =
      "<?php\nfunction plain(int $a) {}\n/** Doc. */\nfunction doc() {}\n"
      "/** Doc. */\ninterface I {}\n";
  const Fixture fx(text);
  auto fixes = fx.Fixes(1, 1);
  ASSERT_EQ(Titles(fixes), (std::vector<std::string>{"Generate PHPDoc"}));
  // This action comes from the cursor's line and not from a report, so it has none attached. The
  // comparison below reads 58 bytes: 32 up to the end of the new comment and 26 for the line of
  // plain().
  EXPECT_TRUE(fixes[0].diagnostics.empty());
  // The summary's tab stop goes, and leaves the opener's blank.
  EXPECT_EQ(Apply(fx.text(), fixes[0].edit).substr(0, 58),
            "<?php\n/** \n * @param int $a\n */\nfunction plain(int $a) {}\n");
  // Documented function and interface: nothing; a range above the line:
  // nothing.
  EXPECT_TRUE(fx.Fixes(3, 3).empty());
  EXPECT_TRUE(fx.Fixes(5, 5).empty());
  EXPECT_TRUE(fx.Fixes(0, 0).empty());
}

TEST(PhpDocFixesTest, SnippetPlaceholders) {
  // A placeholder with a default leaves the default, and "${3:a:b}" keeps everything after its
  // first colon. Bare stops such as "${2}", "$0" and "$12" vanish. "$a" and "$b" are PHP
  // variables, as no digit follows the "$", and an unclosed "${open" stays as it is.
  EXPECT_EQ(StripSnippetPlaceholders("@param ${1:int} $a ${2} $0\n$b $12x ${3:a:b} ${open"),
            "@param int $a  \n$b x a:b ${open");
  EXPECT_EQ(OrphanNameFromMessage("@param $x has no corresponding parameter"), "x");
  // The name is read only from the full wording of an orphan report, so another message that
  // starts with "@param $x" gives an empty name.
  EXPECT_EQ(OrphanNameFromMessage("@param $x type"), "");
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
