// Start-tag layout under the wrapAttributes modes.
#include "format/html/layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "format/html/tags.h"

namespace phpq::format::html {
namespace {

using Lines = std::vector<std::string>;

// An unset mode and an empty one are different inputs, hence the optional. The tests below expect
// both to act as unset.
FormatSettingsValues Settings(std::optional<std::string> mode, std::optional<int64_t> width = {}) {
  FormatSettingsValues s;
  s.HtmlWrapAttributes = std::move(mode);
  s.HtmlWrapLineLength = width;
  return s;
}

Lines Layout(const FormatSettingsValues& s, const std::string& raw, int64_t level = 0,
             std::string_view unit = "    ") {
  return LayoutTagAttributes(level, unit, s, ClassifyTag(raw, 1, {}));
}

// A start tag of exactly n bytes with two attributes, and its wrapped form.
std::string TagOfLength(size_t n) {
  // The fixed parts take 19 bytes, 17 before the filler and 2 after it, so the filler brings the
  // total to n. An n below 19 would wrap round to a huge count.
  return "<div id=a class=\"" + std::string(n - 19, 'x') + "\">";
}
// The same tag after wrapping: the first attribute stays beside the name and the second starts a
// new line.
Lines WrappedOfLength(size_t n) {
  return {"<div id=a", "class=\"" + std::string(n - 19, 'x') + "\">"};
}

// The value is trimmed and lower-cased before it is compared. An unknown, empty or unset value
// gives the empty string, which the layout treats as unset.
TEST(WrapAttributesMode, AcceptedValuesOnly) {
  EXPECT_EQ(WrapAttributesMode(Settings(std::nullopt)), "");
  EXPECT_EQ(WrapAttributesMode(Settings(" Force-Aligned ")), "force-aligned");
  EXPECT_EQ(WrapAttributesMode(Settings("auto")), "auto");
  EXPECT_EQ(WrapAttributesMode(Settings("forced")), "");
  EXPECT_EQ(WrapAttributesMode(Settings("")), "");
}

// Each row gives a mode, a width, a level and a tag with the lines expected. Wrapped lines come
// back without indentation. In "auto" the limit is inclusive: at level 2 a tag of 32 bytes makes 8
// + 32 = 40 and stays, while 33 makes 41 and wraps. The forcing modes also normalize the end of a
// tag, so "<br/>" becomes "<br />", whereas a one-line tag in an unset mode keeps even its
// trailing blanks.
TEST(LayoutTagAttributes, ModeByTag) {
  const std::string a = "<a href=\"x\" title=\"y\">";
  const std::string img = "<img src=\"x\" alt=\"y\">";
  const std::string multi = "<div class=\"a\"\n     id=\"b\">";
  const std::string bare = "<div>";
  const std::string one = "<p class=\"a\">";
  struct Case {
    const char* mode;  // nullptr: unset
    // An absent width and a width of 0 both mean no limit in the "auto" rows.
    std::optional<int64_t> width;
    int64_t level;
    std::string tag;
    // One entry per output line, except in the preserving modes, which return the whole tag as one
    // entry with its line breaks inside.
    Lines want;
  } cases[] = {
      // Unset: one line stays whatever its length; several lines wrap, the
      // head alone on the first.
      {nullptr, {}, 0, a + std::string(200, ' '), {a + std::string(200, ' ')}},
      {nullptr, {}, 0, multi, {"<div", "class=\"a\"", "id=\"b\">"}},
      {"", {}, 0, multi, {"<div", "class=\"a\"", "id=\"b\">"}},
      {nullptr, {}, 0, "<div class=\"a\"\r id=\"b\">", {"<div", "class=\"a\"", "id=\"b\">"}},
      // auto: the tag plus its indentation against wrapLineLength.
      {"auto", {}, 2, TagOfLength(33), {TagOfLength(33)}},
      {"auto", 0, 2, TagOfLength(33), {TagOfLength(33)}},
      {"auto", 40, 2, TagOfLength(33), WrappedOfLength(33)},
      {"auto", 40, 2, TagOfLength(32), {TagOfLength(32)}},
      {"auto", 40, 0, TagOfLength(41), WrappedOfLength(41)},
      {"auto", 40, 0, TagOfLength(40), {TagOfLength(40)}},
      {"auto", 20, 0, a, {"<a href=\"x\"", "title=\"y\">"}},
      // force: the first attribute stays on the head line.
      {"force", {}, 0, a, {"<a href=\"x\"", "title=\"y\">"}},
      {"force", {}, 0, img, {"<img src=\"x\"", "alt=\"y\" />"}},
      {"force", {}, 0, bare, {"<div>"}},
      {"force", {}, 0, "<br/>", {"<br />"}},
      {"force", {}, 0, "<div a   />", {"<div a />"}},
      {"force", {}, 0, "<x-el a/>", {"<x-el a />"}},
      {"force", {}, 0, "<DIV A B>", {"<DIV A", "B>"}},
      // force-aligned: every attribute on a line of its own.
      {"force-aligned", {}, 0, a, {"<a", "href=\"x\"", "title=\"y\">"}},
      {"force-aligned", {}, 0, bare, {"<div>"}},
      {"aligned-multiple", {}, 0, one, {one}},
      {"aligned-multiple", {}, 0, a, {"<a href=\"x\"", "title=\"y\">"}},
      {"force-expand-multiline", {}, 0, a, {"<a", "href=\"x\"", "title=\"y\"", ">"}},
      {"force-expand-multiline", {}, 0, bare, {"<div", ">"}},
      {"force-expand-multiline", {}, 0, img, {"<img", "src=\"x\"", "alt=\"y\"", " />"}},
      // The preserving modes.
      {"preserve", {}, 1, a, {a}},
      {"preserve-aligned", {}, 1, multi, {multi}},
      // Anything else is unset.
      {"forse", {}, 0, a, {a}},
      {"forse", {}, 0, multi, {"<div", "class=\"a\"", "id=\"b\">"}},
  };
  for (const Case& c : cases) {
    // A null mode becomes nullopt, which keeps unset apart from the empty string.
    const FormatSettingsValues s =
        Settings(c.mode ? std::optional<std::string>(c.mode) : std::nullopt, c.width);
    EXPECT_EQ(Layout(s, c.tag, c.level), c.want) << (c.mode ? c.mode : "(unset)") << " " << c.tag;
  }
}

// Preserving keeps the line breaks but not the white space around them: blank lines and trailing
// blanks go, and each further line is indented at level + 1, here two tabs for level 1.
TEST(LayoutTagAttributes, PreserveReindents) {
  const std::string tag = "<div class=\"a\"   \n\n      id=\"b\"\n   \n  title=\"c\">";
  EXPECT_EQ(Layout(Settings("preserve"), tag, 1, "\t"),
            Lines{"<div class=\"a\"\n\t\tid=\"b\"\n\t\ttitle=\"c\">"});
  // A negative level counts as 0, so the second line gets one unit.
  EXPECT_EQ(ReindentTagLines("<a\n b>", -3, "  "), "<a\n  b>");
  // Without a line break there is nothing to indent, whatever the level.
  EXPECT_EQ(ReindentTagLines("<a b>", 2, "  "), "<a b>");
}

TEST(LayoutTagAttributes, ResplitWithTemplateDelimiters) {
  // A tag that held embedded code is cut again with the settings' template
  // delimiters, so a template tag stays one attribute.
  FormatSettingsValues s = Settings("force");
  s.HtmlTemplating = true;
  const std::string raw = "<div {{ a b }} id=x>";
  // Cut without delimiters, so the token's own attributes are "{{", "a", "b", "}}" and "id=x". The
  // last argument of the layout call decides whether this cut is used or the raw text is cut
  // again, which brings the five attributes down to two.
  const HtmlToken token = ClassifyTag(raw, 1, {});
  EXPECT_EQ(LayoutTagAttributes(0, "  ", s, token), (Lines{"<div {{", "a", "b", "}}", "id=x>"}));
  EXPECT_EQ(LayoutTagAttributes(0, "  ", s, token, true), (Lines{"<div {{ a b }}", "id=x>"}));
}

// The name is passed in lower case, but the result is taken from the source, so "<DIV" keeps its
// spelling. It ends after the name, whatever follows, even the end of the text. Text that does not
// begin with "<", or an empty name, gives an empty string.
TEST(TagOpeningText, Table) {
  EXPECT_EQ(TagOpeningText("<div class=a>", "div"), "<div");
  EXPECT_EQ(TagOpeningText("<DIV class=a>", "div"), "<DIV");
  EXPECT_EQ(TagOpeningText("<my{{x}}>", "my"), "<my");
  EXPECT_EQ(TagOpeningText("<br/>", "br"), "<br");
  EXPECT_EQ(TagOpeningText("<abc", "abc"), "<abc");
  EXPECT_EQ(TagOpeningText("<", ""), "");
  EXPECT_EQ(TagOpeningText("div>", "div"), "");
}

}  // namespace
}  // namespace phpq::format::html
