/*
 * Pins the built-in tables of filters, functions and block tags: their sizes, their stored texts,
 * and the agreement between a rule and its own example. Single rules are fetched by name through a
 * local linear search, while the whole-table tests walk each list and name the current rule in the
 * failure output. Further tests cover the lookup of closing words, the one-line signature text
 * built from a rule, and the pools that lend out reusable rule lists. The pool tests depend on
 * scope: a list goes back when its lease is destroyed.
 */
#include "templates/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "templates/scanner.h"
#include "templates/signatures.h"

namespace phpq::templates {
namespace {

// Names compare exactly and the first match wins. The result points into the given list, so it
// must not outlive that list; nullptr means the name is absent.
const FunctionRule* Find(const std::vector<FunctionRule>& rules, std::string_view name) {
  for (const FunctionRule& r : rules) {
    if (r.Name == name) return &r;
  }
  return nullptr;
}

TEST(CatalogueTest, Counts) {
  EXPECT_EQ(BuiltinFilters().size(), 43u);
  EXPECT_EQ(BuiltinFunctions().size(), 4u);
  EXPECT_EQ(BuiltinBlocks().size(), 28u);
  EXPECT_EQ(BuiltinEngineClasses().size(), 4u);
  // A set collapses duplicates, so its size matches the list size above only when no two filters
  // share a name.
  std::set<std::string> names;
  for (const auto& r : BuiltinFilters()) names.insert(r.Name);
  EXPECT_EQ(names.size(), 43u);
}

TEST(CatalogueTest, DefaultsVerbatim) {
  const FunctionRule* truncate = Find(BuiltinFilters(), "truncate");
  ASSERT_NE(truncate, nullptr);
  ASSERT_EQ(truncate->Params.size(), 2u);
  // Defaults are held as PHP source text, so the quotes belong to the stored value: here one
  // ellipsis character between two single quotes.
  EXPECT_EQ(truncate->Params[1].Default, "'\u2026'");
  const FunctionRule* split = Find(BuiltinFilters(), "split");
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->Params[1].Default, "PHP_INT_MAX");
  const FunctionRule* empty = Find(BuiltinFilters(), "empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Params[0].Default, "\"\"");
  EXPECT_EQ(SignatureText(*Find(BuiltinFilters(), "format_datetime")),
            "format_datetime(dateStyle = 'medium', timeStyle = 'medium', locale = null, "
            "timezone = null)");
  EXPECT_EQ(SignatureText(*Find(BuiltinFilters(), "data_uri")),
            "data_uri(mime = 'application/octet-stream')");
  EXPECT_TRUE(Find(BuiltinFilters(), "format")->Variadic);
  EXPECT_EQ(SignatureText(*Find(BuiltinFunctions(), "dump")), "dump(...)");
  EXPECT_EQ(SignatureText(*Find(BuiltinFunctions(), "include")), "include(view, context = [])");
}

TEST(CatalogueTest, GivenDescriptions) {
  EXPECT_EQ(Find(BuiltinFilters(), "esc")->Description, "Alias of escape.");
  EXPECT_EQ(Find(BuiltinFilters(), "escape")->Description,
            "HTML-escape the value (htmlspecialchars). Rarely needed \u2014 auto-escaping is on by "
            "default.");
  EXPECT_EQ(Find(BuiltinFilters(), "raw")->Description,
            "Disable auto-escaping for this output. Use with caution.");
  EXPECT_EQ(Find(BuiltinFunctions(), "context")->Description,
            "Returns the current template variables array.");
  EXPECT_EQ(Find(BuiltinFunctions(), "dd")->Description, "Debug dump and die (always active).");
  EXPECT_EQ(Find(BuiltinFilters(), "abs")->Example, "{{ x |> abs }}");
}

TEST(CatalogueTest, EveryFilterExamplePipesIntoItsName) {
  for (const FunctionRule& r : BuiltinFilters()) {
    SCOPED_TRACE(r.Name);
    EXPECT_FALSE(r.Description.empty());
    ASSERT_TRUE(r.Example.starts_with("{{ ") && r.Example.ends_with(" }}"));
    // Cuts off the two braces at each end but keeps the inner blanks: "{{ x |> abs }}" has 14
    // characters, so substr(2, 10) gives " x |> abs ". The assertion above ensures there are at
    // least 4 characters to subtract.
    const std::string inner = r.Example.substr(2, r.Example.size() - 4);
    const auto tokens = ScanTemplateExpression(inner);
    bool piped = false, found = false;
    for (const TemplateToken& t : tokens) {
      // Blanks must not reset the flag, or the name in "|> abs" would no longer count as following
      // the pipe.
      if (t.Kind == TemplateTokenKind::kSpace) continue;
      // Tested before the flag is updated, because the flag must still describe the previous
      // non-blank token.
      if (piped && t.Text == r.Name) found = true;
      piped = t.Kind == TemplateTokenKind::kOperator && t.Text == "|>";
    }
    EXPECT_TRUE(found) << r.Example;
  }
  for (const FunctionRule& r : BuiltinFunctions()) {
    EXPECT_FALSE(r.Description.empty());
    EXPECT_NE(r.Example.find(r.Name + "("), std::string::npos) << r.Example;
  }
}

TEST(CatalogueTest, Blocks) {
  int branches = 0;
  for (const BlockRule& b : BuiltinBlocks()) {
    SCOPED_TRACE(b.Keyword);
    EXPECT_FALSE(b.Description.empty());
    EXPECT_FALSE(b.Example.empty());
    EXPECT_TRUE(b.Syntax.starts_with("{% " + b.Keyword));
    EXPECT_NE(b.Example.find(b.Keyword), std::string::npos);
    if (!b.Closer.empty()) {
      // A block with a closing tag must spell it "end" plus its keyword, and its example must span
      // lines and show that tag.
      EXPECT_EQ(b.Closer, "end" + b.Keyword);
      EXPECT_NE(b.Example.find('\n'), std::string::npos);  // several lines
      EXPECT_NE(b.Example.find("{% " + b.Closer + " %}"), std::string::npos);
    }
    if (b.HasBranch) ++branches;
  }
  EXPECT_EQ(branches, 1);
  // Depends on list order: the one rule with a branch has to stay the first entry.
  EXPECT_EQ(BuiltinBlocks()[0].Branch, "{% elseif condition %} / {% else %}");
  for (const BlockRule& b : BuiltinBlocks()) {
    if (b.Keyword == "extends") {
      EXPECT_NE(b.Example.find("\"phpquenrix/"), std::string::npos);
    }
    if (b.Keyword == "autoescape") {
      EXPECT_EQ(b.Syntax, "{% autoescape [true|false] %}");
    }
  }
}

TEST(CatalogueTest, EndWords) {
  EXPECT_EQ(EndWordOf("if"), "endif");
  // The lookup ignores case and answers in lower case.
  EXPECT_EQ(EndWordOf("IF"), "endif");
  // A directive without a closing word and an unknown word give the same answer, so callers cannot
  // tell them apart by it.
  EXPECT_EQ(EndWordOf("set"), "");
  EXPECT_EQ(EndWordOf("nosuch"), "");
  EXPECT_TRUE(IsEndWord("endtrans"));
  EXPECT_FALSE(IsEndWord("enduse"));  // reserved, but no directive ends with it
  EXPECT_TRUE(IsDirectiveOpener("flush"));
  EXPECT_FALSE(IsDirectiveOpener("endif"));
}

TEST(SignatureTextTest, Cases) {
  // With neither parameters nor the variadic flag, the name stands alone, without parentheses.
  EXPECT_EQ(SignatureText({.Name = "f"}), "f");
  EXPECT_EQ(SignatureText({.Name = "f", .Params = {{"x", ""}}}), "f(x)");
  EXPECT_EQ(SignatureText({.Name = "f", .Variadic = true}), "f(...)");
  EXPECT_EQ(SignatureText({.Name = "f", .Params = {{"a", ""}, {"b", "2"}}, .Variadic = true}),
            "f(a, b = 2, ...)");
}

TEST(RuleListPoolTest, NewListsHaveRoom) {
  auto f = FunctionRuleListPool().Take();
  EXPECT_TRUE(f->empty());
  EXPECT_GE(f->capacity(), 128u);
  auto b = BlockRuleListPool().Take();
  EXPECT_TRUE(b->empty());
  EXPECT_GE(b->capacity(), 64u);
}

TEST(RuleListPoolTest, CapacityBoundary) {
  // A pool of its own, with the shared pools' return rule.
  base::Pool<FunctionRuleList> pool([] { return std::make_unique<FunctionRuleList>(); },
                                    [](FunctionRuleList& l) { return ReleaseRuleList(l); });
  {
    auto lease = pool.Take();
    // 65536 is the largest capacity the return rule keeps.
    lease->reserve(65536);
    lease->push_back({.Name = "x"});
  }
  // Read after the inner scope, since the lease hands its list back on destruction.
  ASSERT_EQ(pool.IdleCount(), 1u);
  {
    auto lease = pool.Take();
    EXPECT_TRUE(lease->empty());  // the length was set to zero
    // The unchanged capacity shows that the list was reused with its storage, not built anew.
    EXPECT_EQ(lease->capacity(), 65536u);
    // One element past the limit, so this list is dropped on return; as it was the sole idle one,
    // the count falls to 0.
    lease->reserve(65537);
  }
  EXPECT_EQ(pool.IdleCount(), 0u);
  BlockRuleList blocks;
  blocks.reserve(65537);
  EXPECT_FALSE(ReleaseRuleList(blocks));
}

}  // namespace
}  // namespace phpq::templates
