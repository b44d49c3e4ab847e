/*
 * Checks the formatter's entry points and the helpers around them: skip messages, whole-document
 * edits, the search for PHP code that was not parsed, and the HTML settings of a request. The
 * later tests take one document through the document, range, on-type and HTML range requests and
 * compare the edits that come back. Places are pairs of line and character, both counted from
 * zero.
 */
#include "lsp/formatting/formatting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/formatconfig/format_blocks.h"
#include "format/formatconfig/format_settings.h"
#include "lexer/php_version.h"
#include "lsp/formatting/formatting_texts.h"

namespace phpq::lsp::formatting {
namespace {

parsecache::SyntaxError Error(std::string message, int line) {
  parsecache::SyntaxError e;
  e.Message = std::move(message);
  if (line >= 0) {
    lexer::Position p;
    p.StartLine = line;
    p.EndLine = line;
    e.Position = p;
  }
  return e;
}

TEST(FormatErrorsMessage, Texts) {
  EXPECT_EQ(FormatErrorsMessage("/p/a.php", {}), "");
  EXPECT_EQ(FormatErrorsMessage("/p/src/a.php", {Error("unexpected ';'", 12)}),
            "Formatting skipped for a.php: syntax error on line 12: unexpected ';'");
  // The first error with a line is named; the others are counted.
  EXPECT_EQ(FormatErrorsMessage("a.php", {Error("one", -1), Error("two", 7), Error("three", 0)}),
            "Formatting skipped for a.php: syntax error on line 7: two (+2 more)");
  EXPECT_EQ(FormatErrorsMessage("a.php", {Error("one", 0), Error("two", -1)}),
            "Formatting skipped for a.php: syntax error: one (+1 more)");
  EXPECT_EQ(NotFormattedMessage("/x/b.php", "why"), "Formatting skipped for b.php: why.");
}

TEST(WholeDocumentEdit, Edges) {
  const std::vector<Edit> e = WholeDocumentEdit("a\nbc", "x");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].start, (Place{0, 0}));
  EXPECT_EQ(e[0].end, (Place{1, 2}));
  EXPECT_EQ(e[0].new_text, "x");
  EXPECT_TRUE(WholeDocumentEdit("same\n", "same\n").empty());
  // An empty result for a text with a PHP opening tag, in whatever letter case, gives no edit, so
  // the document is not wiped. The plain HTML in the next line may be emptied.
  EXPECT_TRUE(WholeDocumentEdit("<?PHP echo 1;", "").empty());
  EXPECT_EQ(WholeDocumentEdit("<p>", "").size(), 1u);
  // Lines and characters as the editor counts them.
  EXPECT_EQ(WholeDocumentEdit("a\rb\r\n\xc3\xa9\xf0\x9f\x98\x80", "x")[0].end, (Place{2, 3}));
}

// One row: the text, whether the caller found code in it, and the expected answer.
struct BlockCase {
  const char* text;
  bool holds_code;
  bool want;
};

// The answer is true when the caller found no code although a block looks like it. A comment does
// not count as code, and once the caller has found some the answer is false.
TEST(PhpCodeNotParsed, Table) {
  const std::vector<BlockCase> cases = {
      {"<p>no php</p>", false, false},
      {"<?php$a = 1;", false, true},  // "<?php" glued to code: the whole text is one block
      {"<?php$a = 1;", true, false},
      {"<?php // plain words\n", false, false},
      {"<?php echo 1;", false, true},
      {"<?= $a ?>", false, true},
      {"<?phpx ?> <?= 1 ?>", false, false},
      {"<?php function f() {}", true, false},
  };
  for (const BlockCase& c : cases) {
    EXPECT_EQ(PhpCodeNotParsed(c.text, c.holds_code), c.want) << c.text;
  }
  const std::string text = "a<?php echo 1 ?>b<?= $x ?>c";
  const auto blocks = FindPhpBlocks(text);
  ASSERT_EQ(blocks.size(), 2u);
  // A block is a pair of byte offsets, the second one past the end, with the tags left out. The
  // first block here is 6 to 14.
  EXPECT_EQ(text.substr(blocks[0].first, blocks[0].second - blocks[0].first), " echo 1 ");
  EXPECT_EQ(text.substr(blocks[1].first, blocks[1].second - blocks[1].first), " $x ");
  EXPECT_EQ(kPhpWords.size(), 8u);
}

TEST(ApplyHtmlRequest, Blocks) {
  format::FormatSettingsLease s = format::AcquireFormatOptions();
  HtmlRequestBlocks blocks;
  format::HtmlFormatOptions configured;
  configured.unformatted = {"code"};
  format::ApplyHtmlFormatOptions(*s, configured);
  blocks.html = format::HtmlFormatOptions{};
  // The request's list is added to the configured one rather than replacing it, and its names are
  // stored in lower case.
  blocks.html->unformatted = {"Div"};
  EXPECT_TRUE(ApplyHtmlRequest(*s, blocks));
  ASSERT_NE(s->HtmlUnformatted, nullptr);
  EXPECT_TRUE(s->HtmlUnformatted->Contains("code"));
  EXPECT_TRUE(s->HtmlUnformatted->Contains("div"));
  EXPECT_EQ(s->TemplateKind, 0);
  blocks.language_id = std::string(kTessaryLanguageId);
  EXPECT_TRUE(ApplyHtmlRequest(*s, blocks));
  EXPECT_EQ(s->TemplateKind, 1);
  blocks.html->enable = false;
  // False tells the caller that HTML formatting is turned off for this request.
  EXPECT_FALSE(ApplyHtmlRequest(*s, blocks));
}

class RequestTest : public ::testing::Test {
 protected:
  // The document holds pointers to the fixture's settings and layout, so it must not outlive the
  // test.
  Document Doc(std::string_view text) {
    return {text, "/p/a.php", lexer::kPhpNewest, settings.get(), &layout, nullptr};
  }
  format::FormatSettingsLease settings = format::AcquireFormatOptions();
  format::FormatOptions layout;
};

TEST_F(RequestTest, Requests) {
  const std::string text = "<?php\n$a = 1;\n$b = 2;\nif($a){\necho $b;\n}\n$c = 3;\n$d = 4;\n";
  const Answer range = FormatRange(Doc(text), {3, 0}, {7, 0});
  ASSERT_EQ(range.edits.size(), 1u);
  EXPECT_EQ(range.edits[0].start, (Place{3, 0}));
  // A change outside the range answers nothing; the whole text formats.
  EXPECT_TRUE(FormatRange(Doc("<?php\n$a=1;\nif($a){\n}\n"), {1, 0}, {2, 0}).edits.empty());
  EXPECT_EQ(FormatRange(Doc(text), {0, 0}, {8, 0}).edits, FormatDocument(Doc(text)).edits);
  // On-type: the changed lines of the whole document.
  const Answer on_type = FormatOnType(Doc(text));
  ASSERT_EQ(on_type.edits.size(), 1u);
  EXPECT_EQ(on_type.edits[0].start, (Place{3, 0}));
  EXPECT_EQ(on_type.edits[0].end, (Place{5, 0}));
  EXPECT_EQ(on_type.edits[0].new_text, "if ($a) {\n    echo $b;\n");
  // Syntax errors.
  const Answer bad = FormatDocument(Doc("<?php\nif (\n"));
  EXPECT_TRUE(bad.edits.empty());
  EXPECT_NE(bad.warning.find("a.php"), std::string::npos);
  // The same broken text gives a warning on a document request, but none while typing, where
  // unfinished code is normal.
  EXPECT_TRUE(FormatOnType(Doc("<?php\nif (\n")).warning.empty());
  EXPECT_TRUE(FormatHtmlRange(Doc("<?php\nif (\n"), {1, 0}, {2, 0}).edits.empty());
  // An empty document has nothing to format and gives no edits.
  EXPECT_TRUE(FormatDocument(Doc("")).edits.empty());
}

}  // namespace
}  // namespace phpq::lsp::formatting
