/*
 * Checks how names are gathered from template text: what a tag declares, where a variable is used,
 * and which blocks, macros, calls and linked templates occur. Many fixtures mark the expected
 * spans with "[[" and "]]"; the helper supplies the template text for the scan and the offsets to
 * compare with. Declarations follow a scope stack, so the result describes what is still visible
 * at the end of the text. Types from "@var" annotations are then merged into that list by name.
 */
#include "templates/declarations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"
#include "templates/structure.h"

namespace phpq::templates {
namespace {

using test::Annotations;

// Renders each declaration as "name:kind" in scan order. The kind numbers seen below are 1 for
// set, 2 for with, 3 for for, and 4 for macro parameters.
std::vector<std::string> Names(const std::vector<LocalDeclaration>& decls) {
  std::vector<std::string> out;
  for (const LocalDeclaration& d : decls) out.push_back(d.Name + ":" + std::to_string(d.Kind));
  return out;
}
using S = std::vector<std::string>;

TEST(DeclarationsTest, SetGivesItsNameAndPosition) {
  const Annotations a("{% set [[title]] = 'x' %}");
  const auto d = CollectDeclarations(a.text());
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].Name, "title");
  EXPECT_EQ(d[0].Kind, kSetVariable);
  EXPECT_EQ(d[0].Start, a.range().start.offset);
  EXPECT_EQ(d[0].End, a.range().end.offset);
  // The tag range spans the delimiters too and its end is exclusive, so it equals the text size
  // here.
  EXPECT_EQ(d[0].TagStart, 0);
  EXPECT_EQ(d[0].TagEnd, static_cast<int64_t>(a.text().size()));
  // The leading "$" is not part of the name.
  EXPECT_EQ(Names(CollectDeclarations("{% set $total = 0 %}")), (S{"total:1"}));
}

TEST(DeclarationsTest, ScopesDiscardClosedBlocks) {
  // Closing a scope drops what was declared in it, including the implicit "loop".
  EXPECT_EQ(Names(CollectDeclarations("{% for k, v in rows %}{% endfor %}")), S{});
  EXPECT_EQ(Names(CollectDeclarations("{% for k, v in rows %}")), (S{"k:3", "v:3", "loop:3"}));
  // A closer with no open scope is ignored, so the outer scope survives and can still take "a".
  EXPECT_EQ(Names(CollectDeclarations("{% endif %}{% set a = 1 %}")), (S{"a:1"}));
  EXPECT_EQ(Names(CollectDeclarations("{% set a = 1 %}{% if x %}{% set b = 1 %}{% endif %}"
                                      "{% with c = 1 %}")),
            (S{"a:1", "c:2"}));
  // The directive word compares exactly: "FOR" opens a scope, declares nothing.
  EXPECT_EQ(Names(CollectDeclarations("{% FOR a in b %}")), S{});
  // Parameter names are declared without their default values; the macro's own name is not
  // declared.
  EXPECT_EQ(Names(CollectDeclarations("{% macro @card(title, size = 2) %}")),
            (S{"title:4", "size:4"}));
}

TEST(DeclarationsTest, LoopPositions) {
  const Annotations a("{% for [[k]], [[v]] in rows %}");
  const auto d = CollectDeclarations(a.text());
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].Start, a.ranges()[0].start.offset);
  EXPECT_EQ(d[1].Start, a.ranges()[1].start.offset);
  EXPECT_EQ(d[2].Name, "loop");
  // "loop" is written nowhere in the tag, so its range stays 0 to 0 and must not be used as a text
  // position.
  EXPECT_EQ(d[2].Start, 0);
  EXPECT_EQ(d[2].End, 0);
}

TEST(DeclarationsTest, MissingCloserEndsTheScan) {
  // The tag that sets "b" has no "%}", so neither it nor the text after it yields a declaration.
  EXPECT_EQ(Names(CollectDeclarations("{% set a = 1 %}{% set b = 2 {% set c = 3")), (S{"a:1"}));
}

TEST(DeclarationsTest, TemplateVariablesCarryOriginsAndLines) {
  const auto v = CollectTemplateVariables("x\n{% set a = 1 %}\n{% for i in xs %}");
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].Origin, "Set via {% set %}");
  EXPECT_EQ(v[0].Line, 2);
  EXPECT_EQ(v[1].Origin, "Loop variable from {% for %}");
  EXPECT_EQ(v[2].Name, "loop");
  // Although "loop" has no range of its own, it still gets the line of its "for" tag.
  EXPECT_EQ(v[2].Line, 3);
  EXPECT_EQ(VariableOriginText(0), "Passed to render()");
  // A kind without a text of its own falls back to the text of kind 0.
  EXPECT_EQ(VariableOriginText(9), "Passed to render()");
  EXPECT_EQ(VariableOriginText(5), "Engine-wide variable");
}

// Names after a dot, reserved words in either case, and strings are no uses. A "set" tag yields
// none at all, while "with" yields both the assigned name and the names in its value. A piped
// filter and a called function do count as uses here.
TEST(VariableUsesTest, Cases) {
  struct Case {
    std::string marked;
    std::vector<std::string> names;
  } cases[] = {
      {"{% if [[user]].name %}", {"user"}},
      {"{{ 'a' ~ [[b]] }}", {"b"}},
      {"{{ true }}{{ NOT }}", {}},
      {"{% set x = y %}", {}},
      {"{{ [[f]](1) |> [[upper]] }}", {"f", "upper"}},
      {"{% IF [[a]] %}{% while [[b]] %}{% with [[c]] = [[d]] %}", {"a", "b", "c", "d"}},
      {"{# {{ hidden }} #}{{ [[shown]] }}{{ open", {"shown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marked);
    const Annotations a(c.marked);
    const auto uses = CollectVariableUses(a.text());
    // Stops the test on a wrong count, as the loop indexes the expected names by the position of
    // each use.
    ASSERT_EQ(uses.size(), c.names.size());
    for (size_t i = 0; i < uses.size(); ++i) {
      EXPECT_EQ(uses[i].Name, c.names[i]);
      EXPECT_EQ(uses[i].Start, a.ranges()[i].start.offset);
      EXPECT_EQ(uses[i].End, a.ranges()[i].end.offset);
      EXPECT_EQ(uses[i].Kind, EntryKind::kUsed);
      EXPECT_EQ(uses[i].Line, 1);
      // Mark columns count from 0, reported columns from 1.
      EXPECT_EQ(uses[i].Column, a.ranges()[i].start.column + 1);
    }
  }
}

TEST(VariableUsesTest, LinesAndColumns) {
  // A use on a later line of a print keeps the print's line unless it starts
  // its own line, and gets the column within its own line.
  const auto uses = CollectVariableUses("\n{{ a ~\n  b ~\nc }}");
  ASSERT_EQ(uses.size(), 3u);
  EXPECT_EQ(uses[0].Line, 2);
  EXPECT_EQ(uses[0].Column, 4);
  EXPECT_EQ(uses[1].Line, 2);
  EXPECT_EQ(uses[1].Column, 3);
  EXPECT_EQ(uses[2].Line, 4);
  EXPECT_EQ(uses[2].Column, 1);
  // A negative offset returns the given start line, 7, with column 1.
  EXPECT_EQ(LineAndColumnAt("abc", -1, 7), (std::pair<int64_t, int64_t>{7, 1}));
  EXPECT_EQ(ColumnAt("ab\ncd", 4), 2);
  // An offset past the end is clamped to it: the text has 5 characters and its last line starts at
  // 3, so the column is 5 - 3 + 1 = 3.
  EXPECT_EQ(ColumnAt("ab\ncd", 99), 3);
  EXPECT_EQ(ColumnAt("ab", -5), 1);
}

TEST(FindWordTest, Cases) {
  EXPECT_EQ(FindWord("total totals total", 0, "total"), (std::pair<int64_t, int64_t>{0, 5}));
  // Only a whole word matches: "totals" and "x_total" are passed over, the underscore counting as
  // a word character, and the match starts at 15.
  EXPECT_EQ(FindWord("totals x_total total", 0, "total"), (std::pair<int64_t, int64_t>{15, 20}));
  EXPECT_EQ(FindWord("total", 1, "total"), (std::pair<int64_t, int64_t>{-1, -1}));
  // A negative start is treated as 0.
  EXPECT_EQ(FindWord("a", -3, "a"), (std::pair<int64_t, int64_t>{0, 1}));
  EXPECT_EQ(FindWord("a", 0, ""), (std::pair<int64_t, int64_t>{-1, -1}));
}

TEST(MergeDeclaredTypesTest, Cases) {
  const std::string text =
      "{# @var total: int\n@var Extra: string\n@var extra: list #}{% set total = 1 %}";
  const auto v = TemplateVariables(text);
  // The set tag and three annotations give two entries, because "Extra" and "extra" are the same
  // name when case is ignored.
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].Name, "total");
  EXPECT_EQ(v[0].Type, "int");
  EXPECT_EQ(v[0].Origin, "Set via {% set %}");
  EXPECT_EQ(v[1].Name, "Extra");
  // A name known only from an annotation is added as a set variable, with the line and label of
  // the annotation that first named it.
  EXPECT_EQ(v[1].Kind, kSetVariable);
  EXPECT_EQ(v[1].Line, 2);
  EXPECT_EQ(v[1].Origin, "var Extra: string");
  EXPECT_EQ(v[1].Type, "list");  // the later declaration updates the added one
  // An empty declared type clears a type; no declarations leave the list.
  const auto cleared = MergeDeclaredTypes({{"a", 1, 1, "o", "int"}}, {{"A", "", 1, "var A"}});
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(cleared[0].Type, "");
  EXPECT_EQ(MergeDeclaredTypes({{"a", 1, 1, "o", "int"}}, {}).size(), 1u);
}

TEST(StructureTest, Links) {
  const auto s = CollectTemplateStructure(
      "{% extends %}{% import 'forms' as f %}{% import %}{% from 'cards' import @card, @list %}"
      "{% from \"cards\" %}{% EMBED 'x' %}{% include \"p\" %}{% use 't' %}");
  // Eight tags give seven links: an "extends" without a name is kept with an empty one, but an
  // "import" without a name is dropped.
  ASSERT_EQ(s.links.size(), 7u);
  EXPECT_EQ(s.links[0].Kind, "extends");
  EXPECT_EQ(s.links[0].Name, "");
  EXPECT_EQ(s.links[1].Name, "forms");
  EXPECT_EQ(s.links[1].Alias, "f");
  EXPECT_EQ(s.links[2].Names, (std::vector<std::string>{"card", "list"}));
  EXPECT_EQ(s.links[3].Kind, "from");
  EXPECT_TRUE(s.links[3].Names.empty());
  // The kind is lower case even though the tag is written "EMBED".
  EXPECT_EQ(s.links[4].Kind, "embed");
  EXPECT_EQ(s.links[5].Kind, "include");
  EXPECT_EQ(s.links[6].Kind, "use");
  // An unterminated quote and a bare word both count as no name.
  EXPECT_EQ(QuotedTemplateName(" 'open"), "");
  EXPECT_EQ(QuotedTemplateName("bare"), "");
}

TEST(StructureTest, BlocksMacrosAndCalls) {
  const Annotations a(
      "{% block [[content]] %}{% block %}{% macro card() %}"
      "{% macro @[[card]](title, $x = 1) %}\n{{ [[@card]](x) ~ [[@list]] }}");
  const auto s = CollectTemplateStructure(a.text());
  // The block without a name is skipped, and so is the macro below whose name lacks the "@".
  ASSERT_EQ(s.blocks.size(), 1u);
  EXPECT_EQ(s.blocks[0].Start, a.ranges()[0].start.offset);
  ASSERT_EQ(s.macros.size(), 1u);
  EXPECT_EQ(s.macros[0].Name, "card");
  // A macro's range starts after the "@", unlike a call's range, which includes it.
  EXPECT_EQ(s.macros[0].Start, a.ranges()[1].start.offset);
  EXPECT_EQ(s.macros[0].Params, (std::vector<std::string>{"title", "x"}));
  ASSERT_EQ(s.calls.size(), 2u);
  EXPECT_EQ(s.calls[0].Name, "card");
  EXPECT_EQ(s.calls[0].Start, a.ranges()[2].start.offset);  // the "@"
  EXPECT_EQ(s.calls[0].End, a.ranges()[2].end.offset);
  EXPECT_EQ(s.calls[0].Line, 2);
  EXPECT_EQ(s.calls[1].Name, "list");
}

}  // namespace
}  // namespace phpq::templates
