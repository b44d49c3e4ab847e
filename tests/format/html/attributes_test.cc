// Attribute tokens of start tags and attribute lookup in raw tag text.
#include "format/html/attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/tplblocks/delimiters.h"

namespace phpq::format::html {
namespace {

using tplblocks::ClassifierSet;

// Built on the first call and shared by the tests, which get a const reference and so can't alter
// it.
const ClassifierSet& DoubleBraces() {
  static const ClassifierSet set = {{"{{", "}}", true, 0}};
  return set;
}

// Copies the raw text of the tokens into strings, so that a whole list can be compared and printed
// at once.
std::vector<std::string> Raws(const std::vector<HtmlAttr>& attrs) {
  std::vector<std::string> out;
  for (const HtmlAttr& a : attrs) out.emplace_back(a.Raw);
  return out;
}

// One tag with the tokens expected from it. The last field is the returned remainder: what follows
// the tag name, without the closing bracket.
struct SplitCase {
  const char* tag;
  bool braces;  // with a double-brace pair in the delimiter set
  std::vector<std::string> tokens;
  const char* after_name;
};

// Closing tags, comments, doctypes and processing instructions give no tokens and an empty
// remainder. Blanks around "=" are not joined, so "a = \"b\"" makes three tokens.
TEST(SplitTagAttributes, EdgeCases) {
  // The delimiter set decides about braces: with the pair, "{{ a b }}" is one token and is cut off
  // from "class="; without it the blanks split the text into four pieces. Inside quotes the value
  // stays whole. An unclosed quote or PHP block runs to the end of the tag.
  const SplitCase cases[] = {
      {"<input disabled>", false, {"disabled"}, " disabled"},
      {"<br/>", false, {}, ""},
      {"<br />", false, {}, ""},
      {"</div>", false, {}, ""},
      {"<!-- a b -->", false, {}, ""},
      {"<!DOCTYPE html>", false, {}, ""},
      {"<?xml version=\"1.0\"?>", false, {}, ""},
      {"<a href=\"x y\" title='it\\'s'>",
       false,
       {"href=\"x y\"", "title='it\\'s'"},
       " href=\"x y\" title='it\\'s'"},
      {"<a a = \"b\">", false, {"a", "=", "\"b\""}, " a = \"b\""},
      {"<div <?php echo $c; ?> id=\"a\">",
       false,
       {"<?php echo $c; ?>", "id=\"a\""},
       " <?php echo $c; ?> id=\"a\""},
      {"<div class={{ a b }}>", true, {"class=", "{{ a b }}"}, " class={{ a b }}"},
      {"<div class=\"{{ a b }}\">", true, {"class=\"{{ a b }}\""}, " class=\"{{ a b }}\""},
      {"<div class={{ a b }}>", false, {"class={{", "a", "b", "}}"}, " class={{ a b }}"},
      {"<a title=\"open>", false, {"title=\"open"}, " title=\"open"},
      {"<a x=<?php echo 1; >", false, {"x=", "<?php echo 1;"}, " x=<?php echo 1;"},
      {"<a {# note #} b>", false, {"{# note #}", "b"}, " {# note #} b"},
      {"<a {{# b}} c>", false, {"{{#", "b}}", "c"}, " {{# b}} c"},
      {"<a {{{ raw }}} c>", true, {"{{{ raw }}}", "c"}, " {{{ raw }}} c"},
      // A PHP block inside quotes is whole: its quotes and "->" are PHP's.
      {"<a href=\"<?php echo url(\"x{$c->id}\") ?>\" b>",
       false,
       {"href=\"<?php echo url(\"x{$c->id}\") ?>\"", "b"},
       " href=\"<?php echo url(\"x{$c->id}\") ?>\" b"},
  };
  for (const SplitCase& c : cases) {
    std::vector<HtmlAttr> attrs;
    // An empty set, so double braces have no meaning in these rows; PHP blocks and "{# #}"
    // comments are still recognised.
    const ClassifierSet none;
    const std::string_view after =
        SplitTagAttributes(c.tag, 1, c.braces ? DoubleBraces() : none, &attrs);
    EXPECT_EQ(Raws(attrs), c.tokens) << c.tag;
    EXPECT_EQ(after, c.after_name) << c.tag;
  }
}

TEST(SplitTagAttributes, FlagsAndLines) {
  std::vector<HtmlAttr> attrs;
  SplitTagAttributes("<div <?php echo $c; ?> id=\"a\"\n  title=\"x\ny\"\n  <?= $v ?> {{ w }}>", 10,
                     DoubleBraces(), &attrs);
  ASSERT_EQ(attrs.size(), 5u);
  EXPECT_TRUE(attrs[0].IsPhp);
  EXPECT_TRUE(attrs[0].IsDynamic);
  EXPECT_EQ(attrs[0].Line, 10);
  EXPECT_FALSE(attrs[1].IsPhp);
  EXPECT_FALSE(attrs[1].IsDynamic);
  EXPECT_EQ(attrs[2].Raw, "title=\"x\ny\"");
  // A token is counted at its first character, even when its value spans two lines.
  EXPECT_EQ(attrs[2].Line, 11);
  EXPECT_EQ(attrs[3].Raw, "<?= $v ?>");
  EXPECT_TRUE(attrs[3].IsPhp);
  EXPECT_EQ(attrs[3].Line, 13);
  EXPECT_FALSE(attrs[4].IsPhp);
  // Dynamic is the wider flag: a template expression has it without being PHP, while the PHP
  // tokens above carry both.
  EXPECT_TRUE(attrs[4].IsDynamic);
  EXPECT_TRUE(attrs[4].Name.empty() && attrs[4].Value.empty());
  // A first line below 1 counts as 1.
  SplitTagAttributes("<a b>", 0, {}, &attrs);
  // The vector still held five tokens from the call above. Entry 0 now belongs to the new tag, so
  // the output is replaced and not appended to.
  EXPECT_EQ(attrs[0].Line, 1);
}

// The result is the length of the opening mark, 3 or 5, and 0 when none starts at the offset.
TEST(PhpOpenTagLength, Forms) {
  EXPECT_EQ(PhpOpenTagLength("<?= $a ?>", 0), 3);
  EXPECT_EQ(PhpOpenTagLength("<?php echo", 0), 5);
  EXPECT_EQ(PhpOpenTagLength("<?PHP\n", 0), 5);
  // The text ends right after "php" here, which is accepted just like a following blank.
  EXPECT_EQ(PhpOpenTagLength("x<?php", 1), 5);
  // A further letter makes it another name, so "<?phpx" opens nothing.
  EXPECT_EQ(PhpOpenTagLength("<?phpx", 0), 0);
  EXPECT_EQ(PhpOpenTagLength("<?xml", 0), 0);
  EXPECT_EQ(PhpOpenTagLength("<? echo", 0), 0);
  EXPECT_EQ(PhpOpenTagLength("<", 0), 0);
  // A negative offset is answered with 0 and must not be used as an index.
  EXPECT_EQ(PhpOpenTagLength("<?php", -1), 0);
}

// The result is the offset just behind the construct, so "<?php a ?>b" gives 10, the place of "b".
// A construct that never closes ends at the text's end, and -1 means that nothing opens here.
TEST(EmbeddedConstructEnd, Constructs) {
  const ClassifierSet erb = {{"<%", "%>", false, '='}, {"{{", "}}", true, 0}};
  EXPECT_EQ(EmbeddedConstructEnd("<?php a ?>b", 0, {}), 10);
  EXPECT_EQ(EmbeddedConstructEnd("<?php a", 0, {}), 7);
  EXPECT_EQ(EmbeddedConstructEnd("<%= a %>b", 0, erb), 8);
  EXPECT_EQ(EmbeddedConstructEnd("{{{a}}}b", 0, erb), 7);  // a triple tag ends triple
  // Without a triple close the double pair applies: it closes behind the second brace after "a",
  // at 6.
  EXPECT_EQ(EmbeddedConstructEnd("{{{a}}b", 0, erb), 6);
  EXPECT_EQ(EmbeddedConstructEnd("{{ a", 0, erb), 4);
  EXPECT_EQ(EmbeddedConstructEnd("{# a #}b", 0, {}), 7);
  EXPECT_EQ(EmbeddedConstructEnd("{{# a #}", 1, {}), -1);  // "{#" after "{" opens no comment
  EXPECT_EQ(EmbeddedConstructEnd("ab", 0, {}), -1);
  // Offsets equal to the length or below zero are allowed and find nothing.
  EXPECT_EQ(EmbeddedConstructEnd("ab", 2, {}), -1);
  EXPECT_EQ(EmbeddedConstructEnd("ab", -1, {}), -1);
}

// The start of the token decides and no delimiter set is passed, so the template openers are
// fixed. A bare "<?" counts as dynamic, but "<?xml" doesn't.
TEST(IsDynamicAttribute, Table) {
  EXPECT_TRUE(IsDynamicAttribute("<?"));
  EXPECT_TRUE(IsDynamicAttribute("<?php x ?>"));
  EXPECT_TRUE(IsDynamicAttribute("<?= x ?>"));
  EXPECT_TRUE(IsDynamicAttribute("{{ x }}"));
  EXPECT_TRUE(IsDynamicAttribute("{% x %}"));
  EXPECT_TRUE(IsDynamicAttribute("{# x #}"));
  EXPECT_FALSE(IsDynamicAttribute("<?xml"));
  EXPECT_FALSE(IsDynamicAttribute("<"));
  EXPECT_FALSE(IsDynamicAttribute("id=\"a\""));
}

TEST(SplitAttributeTokens, TrimsAndSplits) {
  // The "x" directly behind the PHP block becomes a token of its own, though no blank separates
  // them. The views point into string literals, which outlive the comparison.
  EXPECT_EQ(SplitAttributeTokens("  a=\"b c\"  d <?php e ?>x  ", {}),
            (std::vector<std::string_view>{"a=\"b c\"", "d", "<?php e ?>", "x"}));
  EXPECT_TRUE(SplitAttributeTokens("  ", {}).empty());
  EXPECT_EQ(SplitAttributeTokens("a='open", {}), (std::vector<std::string_view>{"a='open"}));
}

// has_value tells "a=", which has an empty value, from "Disabled", which has none. Quotes are
// removed only as a matching pair, so a lone quote or the mixed "b' stays in the value.
TEST(ParseAttributeToken, Table) {
  struct Case {
    const char* token;
    const char* name;
    const char* value;
    bool has_value;
  } cases[] = {
      {"  ", "", "", false},
      {"<?php x ?>", "", "", false},
      {"Disabled", "disabled", "", false},
      {"=\"a\"", "", "", false},
      {" TYPE = \"x\" ", "type", "x", true},
      {"a='it\\'s'", "a", "it\\'s", true},
      {"a=\"", "a", "\"", true},
      {"a=\"b'", "a", "\"b'", true},
      {"a=", "a", "", true},
  };
  for (const Case& c : cases) {
    // Storage for the lower-cased name, which the token itself can't supply. It is declared before
    // the parts and must outlive them.
    std::string buf;
    const AttributeParts p = ParseAttributeToken(c.token, &buf);
    EXPECT_EQ(p.name, c.name) << c.token;
    EXPECT_EQ(p.value, c.value) << c.token;
    EXPECT_EQ(p.has_value, c.has_value) << c.token;
  }
}

// nullopt means the attribute is missing, and an empty string means it is there without a value.
// With blanks around "=", id is a token by itself and so reads as empty. Of two equal names the
// first wins, and text inside a PHP block is not searched.
TEST(GetTagAttribute, Table) {
  struct Case {
    const char* tag;
    const char* name;
    std::optional<std::string_view> value;
  } cases[] = {
      {"<div id = \"a\">", "id", ""},
      {"<script TYPE=\"x\">", "type", "x"},
      {"<script type=\"x\">", " TYPE ", "x"},
      {"<a b=1 b=2>", "b", "1"},
      {"<input disabled>", "disabled", ""},
      {"<input disabled/>", "disabled", ""},
      {"  <a href='x'>  ", "href", "x"},
      {"<a <?php echo 'href=\"y\"' ?> href=x>", "href", "x"},
      {"</a href=x>", "href", std::nullopt},
      {"<!-- href=x -->", "href", std::nullopt},
      {"<?php href=x ?>", "href", std::nullopt},
      {"<script/>", "type", std::nullopt},
      {"<script>", "type", std::nullopt},
      {"a href=x", "href", std::nullopt},
      {"<>", "href", std::nullopt},
      {"<a title>", "href", std::nullopt},
      // An empty name asks for nothing (not for the lone "=").
      {"<a = b>", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // The name asked for is trimmed and compared without regard to case, so " TYPE " finds "type".
    EXPECT_EQ(GetTagAttribute(c.tag, c.name), c.value) << c.tag << " / " << c.name;
  }
}

// A non-empty type decides alone: "text/template" stays false beside language="javascript", and
// "module" stays true beside "vbscript". Language counts when there is no type. Parameters after
// ";" are ignored, and a tag with neither attribute is JavaScript.
TEST(IsJavaScriptScriptTag, Table) {
  struct Case {
    const char* tag;
    bool js;
  } cases[] = {
      {"<script>", true},
      {"<script src=\"a.js\">", true},
      {"<script type=\"Application/JavaScript; charset=utf-8\">", true},
      {"<script type=\"\">", true},
      {"<script type=module>", true},
      {"<script type=\"text/javascript\">", true},
      {"<script type=\"text/ecmascript\">", true},
      {"<script type=\"application/ecmascript\">", true},
      {"<script type=\"application/x-javascript\">", true},
      {"<script type=\"text/x-javascript\">", true},
      {"<script type=\"text/template\">", false},
      {"<script type=\"application/ld+json\">", false},
      {"<script type=\"text/template\" language=\"javascript\">", false},
      {"<script type=\"module\" language=\"vbscript\">", true},
      {"<script language=\"JScript\">", true},
      {"<script language=\"javascript\">", true},
      {"<script language=\"ecmascript\">", true},
      {"<script language=\"\">", true},
      {"<script language=\"vbscript\">", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsJavaScriptScriptTag(c.tag), c.js) << c.tag;
}

}  // namespace
}  // namespace phpq::format::html
