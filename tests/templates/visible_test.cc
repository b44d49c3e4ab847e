/*
 * Checks which variables, blocks and macros a template can see through the templates it extends,
 * includes and imports. IndexOf builds an index from short template texts, and the queries start
 * at one template and follow its references. Results come nearest first, and each variable carries
 * a text telling where it came from. An offset of -1 sets no limit, while a real one hides what is
 * included later in the text. Walks over parents end after eight steps or when a template repeats.
 * The last test looks up entries by position instead.
 */
#include "templates/visible.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "templates/index_building.h"

namespace phpq::templates {
namespace {

// An index of template texts, each file named after its template.
std::unique_ptr<TemplateIndex> IndexOf(
    const std::vector<std::pair<std::string, std::string>>& templates) {
  auto index = NewTemplateIndex();
  for (const auto& [name, text] : templates) IndexTemplate(index.get(), name, name, text);
  return index;
}

std::vector<std::string> OriginsOf(const TemplateIndex* index, std::string_view name,
                                   int64_t offset = -1) {
  // The order of the query is kept, so tests that compare this list also pin the order of the
  // sources.
  std::vector<std::string> out;
  for (const VariableOrigin& o : VariableOrigins(index, name, offset)) {
    out.push_back(o.Name + ":" + o.Origin);
  }
  return out;
}

std::vector<std::string> Known(const TemplateIndex* index, std::string_view name,
                               int64_t offset = -1) {
  // The set promises no useful order, so the names are sorted before comparing. They are
  // lower-cased: "fromPart" comes back as "frompart".
  const NameSet set = VisibleVariableNames(index, name, offset);
  std::vector<std::string> out(set.begin(), set.end());
  std::sort(out.begin(), out.end());
  return out;
}

using S = std::vector<std::string>;

TEST(VisibleVariablesTest, OwnEngineWideParentsPartialsImports) {
  // In "page" the extends tag fills bytes 0 to 21 and the set tag 22 to 38, so the include starts
  // at 39, past the offset of 30 used further down.
  auto index = IndexOf({
      {"layout", "{% set site = 1 %}{{ shared }}"},
      {"page",
       "{% extends 'layout' %}{% set own = 1 %}{% include 'part' %}{% import 'm' as m %}{{ used "
       "}}"},
      {"part", "{% set fromPart = 1 %}"},
      {"m", "{% macro @card() %}{% endmacro %}"},
  });
  // Stored under the empty template name, this entry is visible from every template. It repeats
  // the name "own" on purpose, to collide with the variable set in "page".
  TemplateIndexEntry wide;
  wide.Name = "own";
  wide.File = "app.php";
  wide.Start = 5;
  wide.Kind = EntryKind::kFromPhp;
  AddVariable(index.get(), "", wide);
  // "own" is declared and set engine-wide: two entries, one origin (the first).
  EXPECT_EQ(OriginsOf(index.get(), "page"),
            (S{"own:Template variable", "used:Template variable",
               "site:Inherited from parent template", "shared:Inherited from parent template",
               "fromPart:Included from partial", "card:Imported macro"}));
  // Entries are not merged by name here: "own" counts twice, and with "used", "site", "shared",
  // "fromPart" and "card" that makes seven, against six origins above.
  EXPECT_EQ(CollectVisibleVariables(index.get(), "page", -1).entries.size(), 7u);
  // Only names that visible declarations introduce are known.
  EXPECT_EQ(Known(index.get(), "page"), (S{"frompart", "own", "site"}));
  // An include after the offset adds nothing.
  EXPECT_EQ(Known(index.get(), "page", 30), (S{"own", "site"}));
  // The template name is normalized and the variable name matched without case, so "/PAGE" and
  // "SITE" find "site" of the layout.
  const auto origin = VariableOriginOf(index.get(), "/PAGE", "SITE", -1);
  ASSERT_TRUE(origin.has_value());
  EXPECT_EQ(origin->Origin, "Inherited from parent template");
  EXPECT_FALSE(VariableOriginOf(index.get(), "page", "", -1).has_value());
  EXPECT_TRUE(OriginsOf(index.get(), "").empty());
  EXPECT_TRUE(OriginsOf(nullptr, "page").empty());
  // A value that has no text of its own falls back to the text for the template's own variables.
  EXPECT_EQ(EntryOriginText(static_cast<EntryOrigin>(42)), "Template variable");
}

TEST(VisibleVariablesTest, ExtensionCyclesEnd) {
  auto index = IndexOf({
      {"self", "{% extends 'self' %}{% set a = 1 %}"},
      {"x", "{% extends 'y' %}{% set fromX = 1 %}"},
      {"y", "{% extends 'x' %}{% set fromY = 1 %}"},
  });
  // A template that extends itself is not visited again as its own parent, so "a" is listed once
  // and not as inherited.
  EXPECT_EQ(OriginsOf(index.get(), "self"), (S{"a:Template variable"}));
  // From "x" the walk reaches "y" and ends when "x" comes up again, with the variables of both
  // collected.
  EXPECT_EQ(Known(index.get(), "x"), (S{"fromx", "fromy"}));
  EXPECT_EQ(CollectVisibleBlocks(index.get(), "x").size(), 0u);
}

TEST(VisibleVariablesTest, NineParentsStopAfterEight) {
  std::vector<std::pair<std::string, std::string>> chain;
  // Each template sets one variable, opens one block and extends the next, except the last. Seen
  // from t0, t8 is the eighth parent and t9 the ninth.
  for (int i = 0; i <= 9; ++i) {
    std::string text = "{% set v" + std::to_string(i) + " = 1 %}{% block b" + std::to_string(i) +
                       " %}{% endblock %}";
    if (i < 9) text = "{% extends 't" + std::to_string(i + 1) + "' %}" + text;
    chain.push_back({"t" + std::to_string(i), text});
  }
  auto index = IndexOf(chain);
  const S known = Known(index.get(), "t0");
  // The names are v0 to v8; v9 lies one parent too far.
  EXPECT_EQ(known.size(), 9u);  // its own and eight parents
  EXPECT_EQ(std::count(known.begin(), known.end(), "v9"), 0);
  // Blocks follow the same limit as variables.
  EXPECT_EQ(CollectVisibleBlocks(index.get(), "t0").size(), 9u);
}

TEST(VisibleSymbolsTest, BlocksMacrosAndNames) {
  auto index = IndexOf({
      {"base", "{% block head %}{% endblock %}"},
      {"page",
       "{% extends 'base' %}{% block head %}{% endblock %}{% from 'm' import @card %}"
       "{{ @card() }}"},
      {"m", "{% macro @card() %}{% endmacro %}{% import 'deeper' as d %}"},
      {"deeper", "{% macro @deep() %}{% endmacro %}"},
  });
  // A block of the same name in a parent is not hidden by the child's. Both are returned, the
  // template's own first.
  const auto blocks = FindVisibleBlocks(index.get(), "page", "HEAD");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].Template, "page");
  EXPECT_EQ(blocks[1].Template, "base");
  // Macros of imported templates, one level only.
  const auto macros = CollectVisibleMacros(index.get(), "page");
  // The first entry is the call written in "page" itself, the second the definition in "m". The
  // macro of "deeper" is missing because "m" imports it, not "page".
  ASSERT_EQ(macros.size(), 2u);
  EXPECT_EQ(macros[0].Kind, EntryKind::kMacroCall);
  EXPECT_EQ(macros[1].Template, "m");
  // The leading "@" makes no difference to a search.
  EXPECT_EQ(FindVisibleMacros(index.get(), "page", "@card").size(),
            FindVisibleMacros(index.get(), "page", "card").size());
  EXPECT_TRUE(FindVisibleMacros(index.get(), "page", "deep").empty());
  EXPECT_TRUE(FindVisibleVariables(index.get(), "page", "").empty());
}

TEST(VisibleSymbolsTest, EntryAtAndSymbolAt) {
  auto index = NewTemplateIndex();
  // Positions are given by hand so that the entries can overlap in ways chosen exactly.
  auto entry = [](std::string name, int64_t start, int64_t end) {
    TemplateIndexEntry e;
    e.Name = std::move(name);
    e.File = "t";
    e.Start = start;
    e.End = end;
    return e;
  };
  // A block spanning an "@" call, and nested variable entries.
  const std::string text = "xx @card yy";
  // In the text "@" stands at 3 and "card" ends at 8, which matches the macro entry; the block
  // covers all 11 bytes.
  AddBlock(index.get(), "t", entry("outer", 0, 11));
  AddMacro(index.get(), "t", entry("card", 3, 8));
  AddVariable(index.get(), "t", entry("wide", 0, 10));
  AddVariable(index.get(), "t", entry("inner", 4, 6));
  AddVariable(index.get(), "t", entry("inner2", 4, 6));
  // Block, macro and a variable all cover offset 3. The "@" there makes the macro win, which is
  // reported as 2; a block is reported as 1.
  const auto at = SymbolAt(index.get(), "t", 3, text);
  EXPECT_EQ(at.first, 2);
  ASSERT_TRUE(at.second.has_value());
  EXPECT_EQ(at.second->Name, "card");
  // Two more variables start at 4, yet the "@" just before the offset still selects the macro.
  const auto after = SymbolAt(index.get(), "t", 4, text);  // right after the "@"
  EXPECT_EQ(after.first, 2);
  // There is no "@" here, and the block is preferred to the variable "wide", which covers offset 1
  // too.
  EXPECT_EQ(SymbolAt(index.get(), "t", 1, text).first, 1);  // the block
  // The innermost entry, the first added of equal ones.
  EXPECT_EQ(EntryAt(index.get(), "t", 5, 0)->Name, "inner");
  // End is inclusive for this lookup. The shorter entries stop at 6, so "wide" is the only
  // variable left.
  EXPECT_EQ(EntryAt(index.get(), "t", 10, 0)->Name, "wide");  // offset == End
  EXPECT_FALSE(EntryAt(index.get(), "t", -1, 0).has_value());
  // The block ends at 11, so 12 is the first offset outside it.
  EXPECT_FALSE(EntryAt(index.get(), "t", 12, 1).has_value());
  // A template unknown to the index gives 0 and no entry, even though the text has an "@" at the
  // offset.
  const auto none = SymbolAt(index.get(), "other", 3, text);
  EXPECT_EQ(none.first, 0);
  EXPECT_FALSE(none.second.has_value());
}

}  // namespace
}  // namespace phpq::templates
