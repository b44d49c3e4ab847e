/*
 * These tests lay down three small PHP projects on disk once per suite and ask merged views of
 * them for symbols, members and usage counts. A MultiWorkspaceSource is made from a primary
 * project and a list of further ones, and a RegistryWideSource wraps such a view to count over the
 * projects of a registry. The checks fix the order of the projects, what happens to nulls and
 * duplicates, and which answers need the primary.
 */
#include "lsp/lookups/symbol_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marked_project.h"

namespace phpq::lsp::lookups {
namespace {

using testing::MarkedProject;

// Three projects under one folder whose manifest has no PHP files beside
// it; each declares and calls its own helper, two share a class name and
// one declares a method only by a doc tag.
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/views"})"},
      {"a/composer.json", R"({"name":"phpq/a"})"},
      {"a/src/code.php", R"php(<?php
/** @method void run() */
class Box {}
function helper(): int { return 1; }
helper();
)php"},
      {"b/composer.json", R"({"name":"phpq/b"})"},
      {"b/src/code.php", R"php(<?php
class Box { public function run(): void {} }
function helper(): int { return 1; }
helper();
)php"},
      {"c/composer.json", R"({"name":"phpq/c"})"},
      {"c/src/code.php", R"php(<?php
function helper(): int { return 1; }
helper();
)php"},
  };
  return files;
}

class SymbolViewsTest : public ::testing::Test {
 protected:
  // Built once for the suite, so the tests share its projects and their counts; a test that
  // changed one would be seen by the next.
  static void SetUpTestSuite() { project_ = new MarkedProject("views", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static ProjectPtr P(const char* name) {
    return project_->Project(std::string(name) + "/src/code.php");
  }
  static MarkedProject* project_;
};
MarkedProject* SymbolViewsTest::project_ = nullptr;

TEST_F(SymbolViewsTest, ProjectsAreSearchedInOrderWithoutDuplicates) {
  const ProjectPtr a = P("a"), b = P("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, b);
  // The primary leads although b comes first in the list. The null and the second b are dropped,
  // and so is a, which is already there as the primary: {a, b} is left.
  auto view = MultiWorkspaceSource::Make(a, {b, a, nullptr, b});
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->Workspaces(), (std::vector<ProjectPtr>{a, b}));
  EXPECT_FALSE(MultiWorkspaceSource::Make(nullptr, {}).has_value());
  EXPECT_FALSE(MultiWorkspaceSource::Make(nullptr, {nullptr}).has_value());

  // One class in two projects: the first project's wins, All lists it
  // once, the candidates of two files twice.
  const auto box = view->LookupSymbol("Box");
  ASSERT_NE(box, nullptr);
  EXPECT_NE(std::string_view(box->file).find("/a/"), std::string_view::npos);
  std::vector<symbols::SymbolPtr> candidates;
  view->LookupSymbolCandidates("Box", &candidates);
  EXPECT_EQ(candidates.size(), 2u);
  int boxes = 0;
  for (const auto& s : view->All())
    if (s->fqcn == "Box" && s->kind == symbols::SymbolKind::kClass) ++boxes;
  EXPECT_EQ(boxes, 1);
  // Len is a plain sum over the projects, so the shared Box counts twice here although All lists
  // it once.
  EXPECT_EQ(view->Len(), static_cast<int64_t>(a->SymbolCount() + b->SymbolCount()));

  // The real method takes the place of the doc-tag one.
  std::vector<symbols::SymbolPtr> members;
  view->MembersByOwner("Box", &members);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0]->name, "run");
  EXPECT_FALSE(members[0]->is_docblock);
  std::vector<symbols::SymbolPtr> only_a;
  // The view is a temporary that ends with this statement; the shared pointers in only_a outlive
  // it.
  MultiWorkspaceSource::Make(a, {})->MembersByOwner("Box", &only_a);
  ASSERT_EQ(only_a.size(), 1u);
  EXPECT_TRUE(only_a[0]->is_docblock);
}

TEST_F(SymbolViewsTest, AnAbsentPrimaryAnswersOnlyLookups) {
  const ProjectPtr b = P("b");
  auto view = MultiWorkspaceSource::Make(nullptr, {b});
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->Workspaces(), (std::vector<ProjectPtr>{b}));
  // Versions, file cache and usage counts come from the primary alone. Project b does call helper
  // once, yet the counts stay zero, while the class lookup below still reaches b.
  EXPECT_EQ(view->PHPVersion(), "");
  EXPECT_EQ(view->LexerPHPVersion(), 0);
  EXPECT_EQ(view->FileCache(), nullptr);
  EXPECT_EQ(view->UsageCountersOf("helper"), symbols::UsageCounts{});
  EXPECT_NE(view->LookupSymbol("Box"), nullptr);
}

TEST_F(SymbolViewsTest, RegistryWideCountersSumEveryOpenProject) {
  const ProjectPtr a = P("a"), b = P("b"), c = P("c");
  ASSERT_NE(c, nullptr);
  for (const ProjectPtr& p : {a, b, c}) ASSERT_EQ(p->UsageCounters("helper").function_calls, 1);
  auto inner = MultiWorkspaceSource::Make(a, {});
  // The wrapper is given the address of the inner view, so inner has to outlive it.
  const RegistryWideSource wide(&*inner, &project_->projects().registry());
  EXPECT_EQ(wide.UsageCountersOf("helper").function_calls, 3);
  EXPECT_EQ(wide.SymbolCount(), inner->Len());
  // Without a registry the count falls back to the inner view, which holds a alone: 1 instead of 1
  // + 1 + 1 = 3.
  const RegistryWideSource no_registry(&*inner, nullptr);
  EXPECT_EQ(no_registry.UsageCountersOf("helper").function_calls, 1);
  const RegistryWideSource empty(nullptr, &project_->projects().registry());
  EXPECT_EQ(empty.UsageCountersOf("helper"), symbols::UsageCounts{});
  EXPECT_EQ(empty.LookupSymbol("Box"), nullptr);
  EXPECT_EQ(empty.SymbolCount(), 0);
}

}  // namespace
}  // namespace phpq::lsp::lookups
