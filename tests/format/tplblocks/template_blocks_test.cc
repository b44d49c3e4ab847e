/*
 * Checks how template tags are cut out of host HTML and recorded as code regions beside the PHP
 * islands. The settings select a set of classifiers, and ReindentTemplateBlocks uses that set to
 * find tags, move their text from the host to the end of the code, and give each one a region with
 * depth changes. An opening tag gets 0/1, a middle one -1/0, a closing one -1/-1 and a plain one
 * 0/0. The remaining tests take the parts separately: the choice of set, the word tables behind
 * the classes, and the scans that find where tags start and end.
 */
#include "format/tplblocks/template_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/formatconfig/format_settings.h"
#include "format/tplblocks/block_texts.h"
#include "format/tplblocks/classifiers.h"

namespace phpq::format::tplblocks {
namespace {

// 'd' matches no branch and keeps the defaults; 't' changes only the kind, so HtmlTemplating stays
// on for it.
FormatSettingsValues Flavour(char f) {
  FormatSettingsValues s;  // defaults: HtmlTemplating on
  if (f == 't') s.TemplateKind = 1;
  // The comma joins both assignments into the one statement the `if` controls; a semicolon there
  // would set HtmlIndentHandlebars for every flavour.
  if (f == 'h') s.HtmlTemplating = false, s.HtmlIndentHandlebars = true;
  if (f == 'n') s.HtmlTemplating = false;
  return s;
}

// "lang@host:code_start..code_end/pre/net" per region.
std::string Describe(const std::vector<php::CodeRegion>& regions) {
  // For example "erb@1:10..20/-1/0" is an else tag that stood after one byte of the remaining host
  // and fills code bytes 10 up to, not including, 20.
  std::string out;
  for (const php::CodeRegion& r : regions) {
    if (!out.empty()) out += ' ';
    out += r.Language + "@" + std::to_string(r.HostOffset) + ":" + std::to_string(r.CodeStart) +
           ".." + std::to_string(r.CodeEnd) + "/" + std::to_string(r.PreDelta) + "/" +
           std::to_string(r.NetDelta);
  }
  return out;
}

// Language and both deltas keep their defaults, which Describe prints as "php" and 0/0. The host
// offset comes first, then the code range.
php::CodeRegion Php(int64_t host, int64_t start, int64_t end) {
  php::CodeRegion r;
  r.CodeStart = start;
  r.CodeEnd = end;
  r.HostOffset = host;
  return r;
}

// `host`, `code` and `regions` are the input, and the `want_` fields are the same three after the
// call. A row whose host is expected unchanged shows tags that must not be cut.
struct Case {
  const char* name;
  char flavour;  // d defaults, t Tessary, h Handlebars alone, n none
  std::string host;
  // Holds the code of the PHP islands at the start; cut tags are appended, so the islands' own
  // ranges never move.
  std::string code;
  // Island offsets count in the host before any cut.
  std::vector<php::CodeRegion> regions;
  std::string want_host;
  std::string want_code;
  // Offsets count in the host after the cuts. In "<ul>{{#each a}}<li>{{/each}}</ul>" the closing
  // tag begins at 19, but the 11 bytes of the opening tag are gone, so its region says 8.
  std::string want_regions;
  // The sum of the net deltas, raised to 0 only at the end. Two closings and one opening give
  // -1-1+1 = -1 and so 0; stopping at 0 after each tag would give 1.
  int64_t want_depth;
};

TEST(ReindentTemplateBlocks, Table) {
  // Two rows need a trace. In "island at a tag keeps its place" the islands stand at 1 and 7, on
  // both sides of the six-byte "{{#b}}". Cutting it moves the second island to 1 as well, so three
  // regions share an offset and only their order in the list tells which comes first. In "tessary
  // normalised" the ranges measure the rewritten tags: "{%if  a%}" has 9 bytes but becomes the 10
  // bytes of "{% if a %}", hence 8..18.
  const std::vector<Case> cases = {
      {"empty set untouched",
       'n',
       "<p>{{#if a}}x{{/if}}</p>",
       "<?php ?>",
       {Php(3, 0, 8)},
       "<p>{{#if a}}x{{/if}}</p>",
       "<?php ?>",
       "php@3:0..8/0/0",
       0},
      {"handlebars block",
       'd',
       "<ul>{{#each a}}<li>{{/each}}</ul>",
       "",
       {},
       "<ul><li></ul>",
       "{{#each a}}{{/each}}",
       "handlebars@4:0..11/0/1 handlebars@8:11..20/-1/-1",
       0},
      {"quoted attribute kept, between attributes cut",
       'd',
       "<a href=\"{{u}}\" {% if b %}x{% endif %}>",
       "",
       {},
       "<a href=\"{{u}}\" x>",
       "{% if b %}{% endif %}",
       "template@16:0..10/0/1 template@17:10..21/-1/-1",
       0},
      {"erb output none, comments stay",
       'd',
       "<%= a %><%# c %>{{! d }}",
       "",
       {},
       "<%# c %>{{! d }}",
       "<%= a %>",
       "erb@0:0..8/0/0",
       0},
      {"erb block",
       'd',
       "<% if a %>x<% else %>y<% end %>",
       "",
       {},
       "xy",
       "<% if a %><% else %><% end %>",
       "erb@0:0..10/0/1 erb@1:10..20/-1/0 erb@2:20..29/-1/-1",
       0},
      {"triple output tag",
       'd',
       "a{{{raw}}}b",
       "",
       {},
       "ab",
       "{{{raw}}}",
       "handlebars@1:0..9/0/0",
       0},
      {"unterminated tag ends the cutting",
       'd',
       "{{a}} {{b {%c%}",
       "",
       {},
       " {{b {%c%}",
       "{{a}}",
       "handlebars@0:0..5/0/0",
       0},
      {"more closings than openings",
       'd',
       "{{/a}}{{/b}}{{#c}}",
       "",
       {},
       "",
       "{{/a}}{{/b}}{{#c}}",
       "handlebars@0:0..6/-1/-1 handlebars@0:6..12/-1/-1 handlebars@0:12..18/0/1",
       0},
      {"open block depth", 'd', "{{#a}}<p>", "", {}, "<p>", "{{#a}}", "handlebars@0:0..6/0/1", 1},
      {"template comment stays",
       'd',
       "{# {{x}} #}{{y}}",
       "",
       {},
       "{# {{x}} #}",
       "{{y}}",
       "handlebars@11:0..5/0/0",
       0},
      {"brace before comment opener",
       'd',
       "{{#x}}",
       "",
       {},
       "",
       "{{#x}}",
       "handlebars@0:0..6/0/1",
       1},
      {"tessary normalised",
       't',
       "<p>{%if  a%}{{b}}{%endif%}</p>",
       "<?php ?>",
       {Php(0, 0, 8)},
       "<p></p>",
       "<?php ?>{% if a %}{{ b }}{% endif %}",
       "php@0:0..8/0/0 tessary@3:8..18/0/1 tessary@3:18..25/0/0 tessary@3:25..36/-1/-1",
       0},
      {"trim marks", 't', "{%- if a -%}", "", {}, "", "{%- if a -%}", "tessary@0:0..12/0/1", 1},
      {"island at a tag keeps its place",
       'd',
       "a{{#b}}c",
       "<?php ?><?php ?>",
       {Php(1, 0, 8), Php(7, 8, 16)},
       "ac",
       "<?php ?><?php ?>{{#b}}",
       "php@1:0..8/0/0 handlebars@1:16..22/0/1 php@1:8..16/0/0",
       1},
      {"tag holding an island stays",
       'd',
       "{{ x }}",
       "<?php ?>",
       {Php(3, 0, 8)},
       "{{ x }}",
       "<?php ?>",
       "php@3:0..8/0/0",
       0},
      {"handlebars alone skips statement tags",
       'h',
       "{% if a %}{{#b}}",
       "",
       {},
       "{% if a %}",
       "{{#b}}",
       "handlebars@10:0..6/0/1",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call changes all three in place and the table is const, so each row works on copies.
    std::string host = c.host, code = c.code;
    std::vector<php::CodeRegion> regions = c.regions;
    const int64_t depth =
        ReindentTemplateBlocks(SelectBlockClassifier(Flavour(c.flavour)), host, code, regions);
    EXPECT_EQ(host, c.want_host);
    EXPECT_EQ(code, c.want_code);
    EXPECT_EQ(Describe(regions), c.want_regions);
    EXPECT_EQ(depth, c.want_depth);
  }
}

TEST(SelectBlockClassifier, Flavours) {
  const ClassifierSet defaults = SelectBlockClassifier(Flavour('d'));
  ASSERT_EQ(defaults.size(), 3u);
  // The order of the set is part of what is checked here.
  EXPECT_EQ(defaults[0].Classifier->Name(), kHandlebarsName);
  // With this on, "{{{raw}}}" is cut as one tag of nine bytes.
  EXPECT_TRUE(defaults[0].AllowTriple);
  EXPECT_EQ(defaults[1].Classifier->Name(), kGenericName);
  EXPECT_EQ(defaults[2].Classifier->Name(), kErbName);
  // The marker sets output tags apart: "<%= a %>" is cut but leaves the depth alone.
  EXPECT_EQ(defaults[2].Marker, '=');
  const ClassifierSet tessary = SelectBlockClassifier(Flavour('t'));
  ASSERT_EQ(tessary.size(), 2u);
  // Addresses are compared, so TessaryClassifier() must return the same object on each call.
  EXPECT_EQ(tessary[0].Classifier, &TessaryClassifier());
  EXPECT_FALSE(tessary[0].AllowTriple);
  // Only Handlebars is left, which is why "{% if a %}" stays in the host for this flavour.
  EXPECT_EQ(SelectBlockClassifier(Flavour('h')).size(), 1u);
  EXPECT_TRUE(SelectBlockClassifier(Flavour('n')).empty());
  // The names are distinct and none is the PHP islands' language.
  const std::vector<std::string_view> names = {
      ErbClassifier().Name(), HandlebarsClassifier().Name(), GenericTagClassifier().Name(),
      TessaryClassifier().Name()};
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_NE(names[i], "php");
    for (size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
  }
}

struct ClassCase {
  const BlockClassifier* classifier;
  // The text between the delimiters, with any trim dashes still in it.
  const char* inside;
  // Whether the tag carried its marker byte; with it, even "if a" opens nothing in ERB.
  bool marker;
  BlockClass want;
};

TEST(BlockClassifiers, WordTables) {
  const BlockClassifier* erb = &ErbClassifier();
  const BlockClassifier* hbs = &HandlebarsClassifier();
  const BlockClassifier* gen = &GenericTagClassifier();
  const BlockClassifier* tes = &TessaryClassifier();
  using B = BlockClass;
  // Words must match whole, so "endx" and "elsewhere" have no class, but a word may end at a
  // bracket, as in "block(a)". Trim dashes are skipped: "- if a" opens, while a lone "-" is
  // nothing. ERB ignores case and takes "})" as a closing. In Handlebars a bare "^" is a middle
  // tag, but "^items" opens a block. "plural" is a middle word for the generic tags and none for
  // Tessary.
  const std::vector<ClassCase> cases = {
      {erb, "if a", true, B::kNone},         {erb, "", false, B::kNone},
      {erb, "-", false, B::kNone},           {erb, "- if a", false, B::kOpen},
      {erb, "end", false, B::kClose},        {erb, "endx", false, B::kNone},
      {erb, "})", false, B::kClose},         {erb, "else", false, B::kMiddle},
      {erb, "else if b", false, B::kMiddle}, {erb, "elsif b", false, B::kMiddle},
      {erb, "when 1", false, B::kMiddle},    {erb, "rescue E", false, B::kMiddle},
      {erb, "ensure", false, B::kMiddle},    {erb, "UNLESS x", false, B::kOpen},
      {erb, "puts x", false, B::kNone},      {hbs, "", false, B::kNone},
      {hbs, "/if", false, B::kClose},        {hbs, "#each a", false, B::kOpen},
      {hbs, "> partial", false, B::kNone},   {hbs, "^", false, B::kMiddle},
      {hbs, "^items", false, B::kOpen},      {hbs, "else", false, B::kMiddle},
      {hbs, "else if b", false, B::kMiddle}, {hbs, "elsewhere", false, B::kNone},
      {hbs, "name", false, B::kNone},        {gen, "endfor", false, B::kClose},
      {gen, "- endif -", false, B::kClose},  {gen, "else", false, B::kMiddle},
      {gen, "elif x", false, B::kMiddle},    {gen, "elseif x", false, B::kMiddle},
      {gen, "empty", false, B::kMiddle},     {gen, "plural", false, B::kMiddle},
      {gen, "paginate x", false, B::kOpen},  {gen, "include x", false, B::kNone},
      {gen, "-", false, B::kNone},           {tes, "endblock", false, B::kClose},
      {tes, "elseif x", false, B::kMiddle},  {tes, "empty", false, B::kMiddle},
      {tes, "plural", false, B::kNone},      {tes, "block(a)", false, B::kOpen},
      {tes, "set x = 1", false, B::kNone},   {tes, "@macro x", false, B::kNone},
      {tes, "sandbox", false, B::kOpen},     {tes, "-for x in y-", false, B::kOpen},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(std::string(c.classifier->Name()) + " [" + c.inside + "]");
    EXPECT_EQ(c.classifier->Classify(c.inside, c.marker), c.want);
  }
  for (const char* w : {"if", "unless", "for", "while", "case", "begin", "loop", "until"}) {
    EXPECT_TRUE(IsErbOpenerWord(w)) << w;
  }
  // The word lists differ: "foreach" opens a generic or Tessary block but not an ERB one.
  EXPECT_FALSE(IsErbOpenerWord("foreach"));
  for (const char* w :
       {"if",         "for",       "while",  "unless",    "foreach", "block",      "with",
        "autoescape", "spaceless", "filter", "ifchanged", "ifequal", "ifnotequal", "macro",
        "section",    "component", "embed",  "let",       "in",      "is",         "has",
        "exists",     "capture",   "case",   "tablerow",  "form",    "paginate"}) {
    EXPECT_TRUE(IsGenericOpenerWord(w)) << w;
  }
  EXPECT_FALSE(IsGenericOpenerWord("set"));
  for (const char* w :
       {"if", "for", "foreach", "while", "block", "macro", "with", "autoescape", "verbatim",
        "spaceless", "filter", "cache", "embed", "sandbox", "component"}) {
    EXPECT_TRUE(IsTessaryBlockTag(w)) << w;
  }
  for (const char* w : {"set", "extends", "include", "import", "from", "use", "do", "flush"}) {
    EXPECT_TRUE(IsTessarySingleTag(w)) << w;
    // A single tag has no closing partner, so counting it as an opener would leave the depth one
    // too high for all that follows.
    EXPECT_FALSE(IsTessaryBlockTag(w)) << w;
  }
}

TEST(TemplateTagScans, EndsAndStarts) {
  const ClassifierSet set = SelectBlockClassifier(Flavour('d'));
  struct TagCase {
    const char* text;
    int64_t at;
    // One past the tag's last byte; compared only when a tag is expected.
    int64_t end;
    bool found;
  };
  // The scan stops at the first "}}", so "{{{x}}}" ends at 6 and not 7. An unclosed "{{ a" is
  // found and runs to the end of the text, whereas the cutting leaves such a tag in the host. In
  // "{{# c #}}" offset 1 is no tag, because the "{#" there is the second half of "{{#". Offsets of
  // -1 and of the text's length find nothing.
  const std::vector<TagCase> cases = {
      {"{{{x}}}y", 0, 6, true},  // no third closing byte
      {"<%= a %>b", 0, 8, true},  {"{{ a", 0, 4, true},  {"{# c #}d", 0, 7, true},
      {"{{# c #}}", 1, 0, false}, {"abc", 1, 0, false},  {"abc", 3, 0, false},
      {"abc", -1, 0, false},      {"{%x%}", 0, 5, true},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.at));
    const TemplateTagSpan span = TemplateTagAt(c.text, c.at, set);
    EXPECT_EQ(span.found, c.found);
    if (c.found) {
      EXPECT_EQ(span.end, c.end);
    }
  }
  // The earliest tag wins, whatever its place in the set: "<%" at 2 comes before "{{" at 7.
  EXPECT_EQ(NextTemplateTagStart("ab<%x%>{{y}}", set), 2);
  EXPECT_EQ(NextTemplateTagStart("{{#x {# c", set), 0);
  EXPECT_EQ(NextTemplateTagStart("a{{#x", SelectBlockClassifier(Flavour('n'))), -1);
  // Comments are found even with an empty set. The "{#" at 2 is passed over because a brace stands
  // before it, and the search goes on to the real comment at 6.
  EXPECT_EQ(NextTemplateTagStart("a{{#b {# c", SelectBlockClassifier(Flavour('n'))), 6);
  EXPECT_EQ(NextTemplateTagStart("plain", set), -1);
}

}  // namespace
}  // namespace phpq::format::tplblocks
