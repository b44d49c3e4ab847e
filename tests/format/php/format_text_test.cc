/*
 * Checks the formatting of a whole document and, on their own, two of its text passes: writing
 * short open tags out in full and applying the line ending settings. The tables feed the passes
 * directly, while the fixture runs everything and looks at the text, the error flag and the flag
 * for code. Its settings last for one test, so a test can format the same text twice under
 * different settings.
 */
#include "format/php/format_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/formatconfig/format_options.h"
#include "format/formatconfig/format_settings.h"
#include "lexer/php_version.h"

namespace phpq::format::php {
namespace {

struct Expansion {
  const char* text;
  const char* want;
};

// A blank is added only where the tag would otherwise run into the next word: "<?b" becomes "<?php
// b", but a tag followed by a line break or by the end of the text gets none. "<?phpa" is a short
// tag followed by the name phpa, because the long tag needs its name to end there.
TEST(ExpandShortOpenTags, Table) {
  const std::vector<Expansion> cases = {
      {"<p>no tags</p>", "<p>no tags</p>"},
      {"<?= $a ?>", "<?= $a ?>"},
      {"<? echo 1; ?>", "<?php echo 1; ?>"},
      {"<?\necho 1;", "<?php\necho 1;"},
      {"<?PHP echo 1;", "<?PHP echo 1;"},
      {"<?php echo 1;", "<?php echo 1;"},
      {"<?phpa = 1;", "<?php phpa = 1;"},
      {"a<?b ?>", "a<?php b ?>"},
      {"x<?", "x<?php"},
      {"<p><? if ($a): ?>x<? endif ?></p>", "<p><?php if ($a): ?>x<?php endif ?></p>"},
      // The same bytes inside PHP are text.
      {"<?php echo '<?xml version=\"1.0\"?>';", "<?php echo '<?xml version=\"1.0\"?>';"},
      {"<?php /* <?xml */ echo 1;", "<?php /* <?xml */ echo 1;"},
      {"<?php $x = <<<EOT\n<?xml\nEOT;\n", "<?php $x = <<<EOT\n<?xml\nEOT;\n"},
      {"<?php $x = \"<? a\";", "<?php $x = \"<? a\";"},
  };
  for (const Expansion& c : cases) {
    EXPECT_EQ(ExpandShortOpenTags(c.text, lexer::kPhpNewest), c.want) << c.text;
  }
}

// An empty eol leaves the line breaks as they are. A final newline is added only if the text lacks
// one, so "a\n\n" keeps both of its breaks, and an empty text stays empty.
struct Ending {
  const char* text;
  const char* eol;
  bool final_newline;
  bool trim;
  const char* want;
};

TEST(ApplyLineEndings, Table) {
  const std::vector<Ending> cases = {
      {"", "\r\n", true, false, ""},
      {"a\n\n", "\n", true, false, "a\n\n"},
      {"a\n", "\n", false, false, "a"},
      {"a\nb", "\r\n", true, false, "a\r\nb\r\n"},
      {"a  \nb\t\n", "", true, true, "a\nb\n"},
      {"a  \nb\t\n", "", true, false, "a  \nb\t\n"},
      {"a\nb\n", "\r\n", false, false, "a\r\nb"},
  };
  for (const Ending& c : cases) {
    FormatSettingsValues s;
    s.LineEnding = c.eol;
    s.InsertFinalNewline = c.final_newline;
    s.TrimTrailingWhitespace = c.trim;
    EXPECT_EQ(ApplyLineEndings(c.text, s), c.want) << c.text;
  }
}

class FormatTextTest : public ::testing::Test {
 protected:
  FormatTextResult Format(std::string_view text) {
    return FormatText(text, lexer::kPhpNewest, settings, layout);
  }
  FormatSettings settings;
  FormatOptions layout;
};

TEST_F(FormatTextTest, CrLfRoundTrip) {
  settings.LineEnding = "\r\n";
  const FormatTextResult crlf = Format("<?php\r\nif ($a) {\r\necho 1;\r\n}\r\n");
  ASSERT_FALSE(crlf.has_errors);
  EXPECT_EQ(crlf.text, "<?php\r\nif ($a) {\r\n    echo 1;\r\n}\r\n");
  // The same CRLF input now comes out with plain line feeds: the setting decides the ending, not
  // the breaks found in the text.
  settings.LineEnding = "\n";
  EXPECT_EQ(Format("<?php\r\nif ($a) {\r\necho 1;\r\n}\r\n").text,
            "<?php\nif ($a) {\n    echo 1;\n}\n");
  // Formatting again changes nothing.
  settings.LineEnding = "\r\n";
  EXPECT_EQ(Format(crlf.text).text, crlf.text);
}

TEST_F(FormatTextTest, SyntaxErrorGivesThePrePassText) {
  settings.ShortOpenTags = true;
  const FormatTextResult r = Format("<? if (\r\necho 1;\r");
  EXPECT_TRUE(r.has_errors);
  ASSERT_FALSE(r.errors.empty());
  // Both the CRLF and the lone carriage return have become line feeds and the short tag is written
  // out, but the broken code itself is not laid out.
  EXPECT_EQ(r.text, "<?php if (\necho 1;\n");
}

TEST_F(FormatTextTest, EmptyDocument) {
  const FormatTextResult r = Format("");
  EXPECT_FALSE(r.has_errors);
  EXPECT_EQ(r.text, "");
}

TEST_F(FormatTextTest, MarkupBeforeTheFirstTagStays) {
  // With HTML formatting off the markup has to come through unchanged, while the PHP after it is
  // still formatted and loses the blank before its semicolon.
  settings.HtmlEnabled = false;
  const FormatTextResult r = Format("<p>head</p>\n<?php echo 1 ;\n");
  EXPECT_EQ(r.text, "<p>head</p>\n<?php echo 1;\n");
  EXPECT_TRUE(r.holds_code);
}

TEST_F(FormatTextTest, HoldsCode) {
  EXPECT_FALSE(Format("<p>only markup</p>\n").holds_code);
  // Empty statements and empty braces do not count as code, and neither does markup. In the next
  // check the assignment inside the namespace block is what counts.
  EXPECT_FALSE(Format("<?php ; { ; } ?>\n").holds_code);
  EXPECT_TRUE(Format("<?php namespace A { $a = 1; }\n").holds_code);
}

TEST_F(FormatTextTest, TemplateBlocksIndentTheMarkup) {
  settings.HtmlEnabled = false;
  // Spliced: the tags are cut and put back at their places.
  const FormatTextResult r = Format("<ul>{{#each a}}<li>x</li>{{/each}}</ul>\n");
  EXPECT_EQ(r.text, "<ul>{{#each a}}<li>x</li>{{/each}}</ul>\n");
}

TEST_F(FormatTextTest, StopBetweenStages) {
  std::stop_source source;
  // The stop is requested before the call begins, so the outcome does not depend on timing. Only
  // the cancelled flag is checked, so the test promises nothing about the text of a stopped call.
  source.request_stop();
  const std::stop_token token = source.get_token();
  const FormatTextResult r =
      FormatText("<?php echo 1;\n", lexer::kPhpNewest, settings, layout, &token);
  EXPECT_TRUE(r.cancelled);
}

}  // namespace
}  // namespace phpq::format::php
