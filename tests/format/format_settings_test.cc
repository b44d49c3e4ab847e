/*
 * Exercises the pooled format settings and the steps that fill them. A lease takes a record from
 * the pool, reset to the template; the Apply functions copy HTML, CSS and JS option blocks into
 * it, and the end of the lease gives the record and its name sets back. Layout options are
 * separate values, completed by a normalising step. JSON configuration is parsed into optional
 * fields first, so that a missing key can be told from a false one.
 */
#include "format/formatconfig/format_settings.h"

#include <gtest/gtest.h>

#include "format/formatconfig/format_blocks.h"
#include "format/formatconfig/formatting_config.h"

namespace phpq::format {
namespace {

// The inner scope ends the first lease with nearly every kind of field changed. The next lease may
// receive the same record, so leftovers would show here.
TEST(FormatSettingsPoolTest, AcquireAfterDirtyReleaseGivesTheTemplate) {
  {
    FormatSettingsLease s = AcquireFormatOptions();
    s->IndentSize = 9;
    s->InsertSpaces = false;
    s->LineEnding = "\r\n";
    for (bool* b : AlignSwitches(*s)) *b = false;
    s->CssBraceStyle = "expand";
    s->JsInsertSpaceAfterConstructor = true;
    s->JsInsertSpaceBeforeAndAfterBinaryOperators = std::nullopt;
    s->HtmlWrapAttributes = std::nullopt;
    s->HtmlTemplating = false;
    s->TemplateKind = 1;
    s->ShortOpenTags = true;
    s->HtmlExtraLiners->Set("head", {}, false);
    s->HtmlUnformatted->Set("pre", {}, false);
    s->HtmlContentUnformatted->Set("textarea", {}, false);
    s->HtmlNonIndentingTags->Set("html", {}, false);
    // A cache set put into the record belongs to it from then on, and the release has to detach it
    // as well.
    s->UnformattedTagCache = FormatSettingsSetPool().Get();
    s->UnformattedTagCache->Set("x", {}, false);
  }
  FormatSettingsLease s = AcquireFormatOptions();
  // The cast limits the comparison to the plain values; the name sets are checked separately
  // below.
  EXPECT_EQ(static_cast<const FormatSettingsValues&>(*s), DefaultFormatSettings());
  for (auto* set : {s->HtmlExtraLiners.get(), s->HtmlUnformatted.get(),
                    s->HtmlContentUnformatted.get(), s->HtmlNonIndentingTags.get()}) {
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Len(), 0);
  }
  // Unlike the four option sets, the caches start as null and are built on first use.
  EXPECT_EQ(s->UnformattedTagCache, nullptr);
  EXPECT_EQ(s->NonIndentingTagCache, nullptr);
  ReleaseFormatOptions(s);
  EXPECT_FALSE(s);
}

TEST(FormatSettingsPoolTest, TemplateValues) {
  const FormatSettingsValues& d = DefaultFormatSettings();
  EXPECT_EQ(d.IndentSize, 4);
  EXPECT_EQ(d.TabWidth, 4);
  EXPECT_TRUE(d.InsertSpaces);
  EXPECT_TRUE(d.InsertFinalNewline);
  EXPECT_FALSE(d.TrimTrailingWhitespace);
  EXPECT_EQ(d.HtmlWrapAttributes, "auto");
  EXPECT_EQ(d.HtmlTemplating, true);
  EXPECT_EQ(d.JsInsertSpaceAfterOpeningAndBeforeClosingEmptyBraces, true);
  // This switch has no template value; nullopt means "not set" and must not be confused with
  // false.
  EXPECT_EQ(d.JsInsertSpaceAfterCommaDelimiter, std::nullopt);
  EXPECT_TRUE(d.alignJSVariableAssignments);
}

TEST(FormatSettingsPoolTest, GrownSetIsNotHandedOutAgain) {
  SetPool& sets = FormatSettingsSetPool();
  // The count is read while the lease is still held, before its sets go back. That is why the
  // expected difference is the number of sets returned.
  const size_t idle_before = [&] {
    FormatSettingsLease s = AcquireFormatOptions();
    HtmlFormatOptions html;
    // Forty names push the hash table past 64 slots, the size this test relies on for the set to
    // be dropped.
    for (int i = 0; i < 40; ++i) html.unformatted.push_back("tag" + std::to_string(i));
    ApplyHtmlFormatOptions(*s, html);
    EXPECT_GT(s->HtmlUnformatted->TableLength(), 64u);
    return sets.IdleCount();
  }();
  // Three of the four sets came back; the grown one was dropped.
  EXPECT_EQ(sets.IdleCount(), idle_before + 3);
  // Both leases are held together, so the second can't simply be given the sets of the first, and
  // eight sets get inspected.
  FormatSettingsLease a = AcquireFormatOptions();
  FormatSettingsLease b = AcquireFormatOptions();
  for (auto* s : {a.get(), b.get()}) {
    for (auto* set : {s->HtmlExtraLiners.get(), s->HtmlUnformatted.get(),
                      s->HtmlContentUnformatted.get(), s->HtmlNonIndentingTags.get()}) {
      EXPECT_EQ(set->TableLength(), 16u);  // sized for 8 names
    }
  }
}

TEST(NormalizeFormatOptionsTest, FillsOnlyFieldsWithANormalisedDefault) {
  FormatOptions o;
  // Zero and negative widths both count as missing and become 80.
  o.maxInlineWidth = -5;
  NormalizeFormatOptions(o);
  EXPECT_EQ(o.maxInlineWidth, 80);
  EXPECT_EQ(o.shortArraySyntax, "force-short");
  EXPECT_EQ(o.arrays, "preserve");
  EXPECT_EQ(o.spaceBeforeCFParens, "always");
  EXPECT_EQ(o.maxConsecutiveBlankLines, "1");
  // Fields without a normalised default stay as they are, here an empty string and a false flag.
  EXPECT_EQ(o.classBracePosition, "");
  EXPECT_EQ(o.indentSwitchCase, true);
  EXPECT_FALSE(o.functionKeepBraceWithClosingParen);

  FormatOptions p;
  // An explicit false is a choice by the user and survives, while the unset field above became
  // true.
  p.indentSwitchCase = false;
  p.maxInlineWidth = 0;
  NormalizeFormatOptions(p);
  EXPECT_EQ(p.indentSwitchCase, false);
  EXPECT_EQ(p.maxInlineWidth, 80);
  // The server defaults are already complete.
  FormatOptions d = ServerDefaultFormatOptions();
  EXPECT_EQ(NormalizeFormatOptions(d), ServerDefaultFormatOptions());
}

TEST(FormatBlocksTest, NamesWrapAttributesAndCounts) {
  FormatSettingsLease s = AcquireFormatOptions();
  HtmlFormatOptions h;
  // Names are trimmed, lower-cased and dropped when blank, so four entries leave two: "pre" and
  // "code".
  h.unformatted = {" PRE ", "", "  ", "Code"};
  h.wrapAttributes = "  Force-Aligned ";
  h.maxPreserveNewLines = -3;
  h.wrapLineLength = -1;
  ApplyHtmlFormatOptions(*s, h);
  EXPECT_EQ(s->HtmlUnformatted->Len(), 2);
  EXPECT_TRUE(s->HtmlUnformatted->Contains("pre"));
  EXPECT_TRUE(s->HtmlUnformatted->Contains("code"));
  EXPECT_EQ(s->HtmlWrapAttributes, "force-aligned");
  EXPECT_EQ(s->HtmlMaxPreserveNewLines, 0);
  EXPECT_EQ(s->HtmlWrapLineLength, 0);
  HtmlFormatOptions again;
  again.unformatted = {"textarea"};
  // "wrap" is not an accepted value, so the earlier "force-aligned" stays instead of being reset.
  again.wrapAttributes = "wrap";
  ApplyHtmlFormatOptions(*s, again);
  EXPECT_EQ(s->HtmlUnformatted->Len(), 3);  // names accumulate
  EXPECT_EQ(s->HtmlWrapAttributes, "force-aligned");

  CssFormatOptions c;
  c.braceStyle = " EXPAND";
  c.maxPreserveNewLines = -2;
  ApplyCssFormatOptions(*s, c);
  EXPECT_EQ(s->CssBraceStyle, "expand");
  EXPECT_EQ(s->CssMaxPreserveNewLines, 0);
  // The same holds for an unknown brace style: the stored "expand" is kept.
  c.braceStyle = "end-expand";
  ApplyCssFormatOptions(*s, c);
  EXPECT_EQ(s->CssBraceStyle, "expand");

  JsFormatOptions j;
  j.enable = false;
  j.insertSpaceAfterConstructor = true;
  j.insertSpaceBeforeAndAfterBinaryOperators = false;
  ApplyJsFormatOptions(*s, j);
  EXPECT_FALSE(s->JsEnabled);
  EXPECT_EQ(s->JsInsertSpaceAfterConstructor, true);
  EXPECT_EQ(s->JsInsertSpaceBeforeAndAfterBinaryOperators, false);
  // The block left this switch unset, so the record's own value, also unset, is not overwritten.
  EXPECT_EQ(s->JsIndentSwitchCase, std::nullopt);
}

TEST(FormattingConfigTest, DecodesAndRejectsWrongTypes) {
  auto ok = ParseFormattingConfig(
      R"({"files":{"eol":"crlf","insertFinalNewline":false},"layout":{"arrays":"auto",)"
      R"("maxInlineWidth":0,"functionKeepBraceWithClosingParen":false},"alignMatchArrows":true,)"
      R"("formattingByWorkspaceFolder":{"/w":{"html":{"enable":false}}}})");
  // The lines below dereference the result, so a failed parse must end the test here.
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->eol, "crlf");
  EXPECT_EQ(ok->insertFinalNewline, false);
  EXPECT_EQ(ok->trimTrailingWhitespace, std::nullopt);
  ASSERT_TRUE(ok->layout);
  // The conversion also normalises: the width 0 from the JSON comes out as 80. The brace flag
  // comes out true although the JSON says false.
  FormatOptions layout = ToFormatterLayout(*ok->layout);
  EXPECT_EQ(layout.arrays, "auto");
  EXPECT_EQ(layout.maxInlineWidth, 80);
  EXPECT_TRUE(layout.functionKeepBraceWithClosingParen);
  EXPECT_EQ(ok->align[3], true);
  EXPECT_EQ(ok->align[0], std::nullopt);
  ASSERT_EQ(ok->formattingByWorkspaceFolder.count("/w"), 1u);
  // The folder entry names HTML options alone. Its layout stays empty and isn't filled from the
  // global layout above.
  EXPECT_FALSE(ok->formattingByWorkspaceFolder.at("/w").layout.HasAnyKey());

  // The inputs are a number for a string, a string for a list, a string for a boolean, an array as
  // the root, and JSON that breaks off.
  for (const char* bad : {R"({"layout":{"arrays":3}})", R"({"html":{"unformatted":"pre"}})",
                          R"({"alignArrayArrows":"yes"})", R"([1])", R"({"files":)"}) {
    auto r = ParseFormattingConfig(bad);
    EXPECT_FALSE(r) << bad;
    if (!r) {
      EXPECT_TRUE(r.error().Is(base::ErrorKind::kInvalidInput));
    }
  }
  // A fraction is refused for a count instead of being rounded, and the message gives the dotted
  // path of the key so that a user can find it.
  auto wrong = ParseFormattingConfig(R"({"css":{"maxPreserveNewLines":1.5}})");
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().message.find("css.maxPreserveNewLines"), std::string::npos);
}

}  // namespace
}  // namespace phpq::format
