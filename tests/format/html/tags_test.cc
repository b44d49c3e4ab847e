// Tag boundaries, PHP blocks, line numbers and tag records.
#include "format/html/tags.h"

#include <gtest/gtest.h>

#include <string>

#include "annotations.h"

namespace phpq::format::html {
namespace {

using test::Annotations;

// Quotes hide a ">", and so does a PHP block, in or outside quotes. An open quote or an unclosed
// block means that the tag has no end, even if a ">" follows. A comment ends only at "-->".
TEST(FindTagEnd, EdgeCases) {
  // Each case: the tag starts at 0; ^ marks the ">" that ends it, no mark
  // means it does not end.
  const char* cases[] = {
      "<a title=\"x > y\" href='>'^> after",
      "<div class=\"<?php echo $a > 1 ? 'x' : 'y'; ?>\"^>",
      "<input value=<?= $v ?>^>",
      "<div <?php echo '>'; ?>^>",
      "<div <?php echo 1; >",
      "<div class=\"<?php echo 1; \">",
      "<!-- a \" > b --^> c -->",
      "<!-- never closed >",
      "<a title=\"open>",
      "<a",
      // A PHP block inside quotes is passed over whole, so the ">" of "->"
      // and PHP's own quotes do not end the tag.
      "<a href=\"<?php echo url(\"x{$c->id}\") ?>\"^>link</a>",
      "<a title='<?= $o->name ?>'^>",
  };
  for (const char* marked : cases) {
    const Annotations a(marked);
    // The mark is removed from the text, so its offset is that of the ">" that stood right after
    // it.
    const int64_t want = a.points().empty() ? -1 : a.point().offset;
    EXPECT_EQ(FindTagEnd(a.text(), 0), want) << marked;
  }
  // The result is an offset in the whole text, not one relative to the start. A start outside the
  // text gives -1.
  EXPECT_EQ(FindTagEnd("x<b>", 1), 3);
  EXPECT_EQ(FindTagEnd("<b>", -1), -1);
  EXPECT_EQ(FindTagEnd("<b>", 3), -1);
}

// The two fields tell three outcomes apart: a closed block has its end, an opened but unclosed one
// has found with end -1, and "<?xml" is no PHP block at all.
TEST(SkipPhpBlock, Forms) {
  const Annotations a("<?php echo 1; ?^> x");
  const PhpBlockEnd closed = SkipPhpBlock(a.text(), 0);
  EXPECT_TRUE(closed.found);
  EXPECT_EQ(closed.end, a.point().offset);
  const PhpBlockEnd echo = SkipPhpBlock("<?=$a?>", 0);
  EXPECT_TRUE(echo.found);
  // The end is inclusive, the index of the ">" itself: "<?=$a?>" has 7 bytes and ends at 6.
  EXPECT_EQ(echo.end, 6);
  const PhpBlockEnd open = SkipPhpBlock("<?php echo 1;", 0);
  EXPECT_TRUE(open.found);
  EXPECT_EQ(open.end, -1);
  const PhpBlockEnd none = SkipPhpBlock("<?xml ?>", 0);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.end, -1);
}

TEST(LineAtOffset, CountsLineFeeds) {
  const Annotations a("a\n^b\r\nc^");
  EXPECT_EQ(LineAtOffset(a.text(), 0), 1);
  EXPECT_EQ(LineAtOffset(a.text(), -5), 1);
  EXPECT_EQ(LineAtOffset(a.text(), 1), 1);
  EXPECT_EQ(LineAtOffset(a.text(), a.points()[0].offset), 2);
  EXPECT_EQ(LineAtOffset(a.text(), a.points()[1].offset), 3);
  EXPECT_EQ(LineAtOffset(a.text(), 1000), 3);
}

// Names come out in lower case and end at the first character that cannot belong to them, so
// "{{x}}" and "<b" become an attribute. A start tag is self-closing when it is a void element or a
// "/" comes before its ">". The unquoted value in "<a href=/>" counts as such a slash, the quoted
// one does not. A "<!" construct is a comment unless it spells doctype, in any case.
TEST(ClassifyTag, Table) {
  struct Case {
    const char* tag;
    HtmlTokenKind kind;
    const char* name;
    bool self_closing;
    size_t attrs;
  } cases[] = {
      {"<BR>", HtmlTokenKind::kStartTag, "br", true, 0},
      {"<div/>", HtmlTokenKind::kStartTag, "div", true, 0},
      {"<div />", HtmlTokenKind::kStartTag, "div", true, 0},
      {"<div / >", HtmlTokenKind::kStartTag, "div", true, 0},
      {"<img>", HtmlTokenKind::kStartTag, "img", true, 0},
      {"<div>", HtmlTokenKind::kStartTag, "div", false, 0},
      {"<a href=\"/\">", HtmlTokenKind::kStartTag, "a", false, 1},
      {"<a href=/>", HtmlTokenKind::kStartTag, "a", true, 1},
      {"<Input Type=text>", HtmlTokenKind::kStartTag, "input", true, 1},
      {"<my-el{{x}}>", HtmlTokenKind::kStartTag, "my-el", false, 1},
      {"<a<b>", HtmlTokenKind::kStartTag, "a", false, 1},
      {"</Div >", HtmlTokenKind::kEndTag, "div", false, 0},
      {"</p>", HtmlTokenKind::kEndTag, "p", false, 0},
      {"<!-- c -->", HtmlTokenKind::kComment, "", false, 0},
      {"<![CDATA[ ]]>", HtmlTokenKind::kComment, "", false, 0},
      {"<!DOCTYPE html>", HtmlTokenKind::kDoctype, "", false, 0},
      {"<!doctype html>", HtmlTokenKind::kDoctype, "", false, 0},
      {"<!DocType>", HtmlTokenKind::kDoctype, "", false, 0},
      {"<!DOCTYP>", HtmlTokenKind::kComment, "", false, 0},
      {"<!x>", HtmlTokenKind::kComment, "", false, 0},
  };
  for (const Case& c : cases) {
    const HtmlToken t = ClassifyTag(c.tag, 1, {});
    EXPECT_EQ(t.Kind, c.kind) << c.tag;
    EXPECT_EQ(t.Name, c.name) << c.tag;
    EXPECT_EQ(t.SelfClosing, c.self_closing) << c.tag;
    EXPECT_EQ(t.Attributes.size(), c.attrs) << c.tag;
    EXPECT_EQ(t.Raw, c.tag);
  }
}

// The token points into the tag string, so that string must outlive it.
TEST(ClassifyTag, StartTagKeepsViewsAndLines) {
  const std::string tag = "<DIV class=\"a\"\n id=b >";
  const HtmlToken t = ClassifyTag(tag, 7, {});
  EXPECT_EQ(t.Name, "div");
  EXPECT_EQ(t.Raw.data(), tag.data());
  // Begins right after the four bytes of "<DIV" and leaves out the blank before ">".
  EXPECT_EQ(t.AfterName, " class=\"a\"\n id=b");
  EXPECT_EQ(t.AfterName.data(), tag.data() + 4);
  ASSERT_EQ(t.Attributes.size(), 2u);
  // Lines count on from the one passed in: the first attribute is on 7, the second follows one
  // line feed and is on 8.
  EXPECT_EQ(t.Attributes[0].Line, 7);
  EXPECT_EQ(t.Attributes[1].Line, 8);
  EXPECT_EQ(t.Attributes[1].Raw.data(), tag.data() + tag.find("id=b"));
}

}  // namespace
}  // namespace phpq::format::html
