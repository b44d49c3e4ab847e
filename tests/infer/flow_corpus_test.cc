// The flow scope and its queries over every file of real code bases, as
// Debian packages them: nothing may crash, and every finding lies in its
// file. Skipped when no code base is installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "infer/branch_analysis.h"
#include "infer/doc_var_tags.h"
#include "infer/flow_queries.h"
#include "infer/flow_scope.h"
#include "infer/subtree_walk.h"
#include "parsecache/parse_text.h"
#include "php_corpus.h"

namespace phpq::infer {
namespace {

namespace fs = std::filesystem;

TEST(FlowCorpusTest, RealCodeBases) {
  size_t files = 0;
  for (const char* dir : test::kCorpusFolders) {
    files += test::ForEachPhpFile(dir, [](const fs::path& path, const std::string& text) {
      const int32_t size = static_cast<int32_t>(text.size());
      auto file = parsecache::ParseText(text);
      auto scope = BuildFlowScope(file->root, nullptr, false);
      auto check = [&](const Position& p) {
        EXPECT_TRUE(p.StartPos >= 0 && p.StartPos <= p.EndPos && p.EndPos <= size) << path;
      };
      for (const auto& f : UndefinedInFunctions(scope.get())) check(f.Pos);
      for (const auto& f : MaybeUndefinedReads(scope.get())) check(f.Pos);
      for (const auto& f : UndefinedAtFileLevel(scope.get())) check(f.Pos);
      for (const auto& f : UnusedVariables(scope.get())) check(f.Pos);
      for (const auto& f : UnusedParameters(scope.get(), nullptr)) check(f.Pos);
    });
  }
  if (files == 0) GTEST_SKIP() << "no code base installed";
}

// The tag index built only around the text's `@var`s answers as the one
// built over the whole tree, for every node.
TEST(FlowCorpusTest, TagIndexAroundVarTagsMatchesWholeTree) {
  size_t files = 0;
  for (const char* dir : test::kCorpusFolders) {
    files += test::ForEachPhpFile(dir, [](const fs::path& path, const std::string& text) {
      if (!TextMayHoldVarTags(text)) return;
      auto file = parsecache::ParseText(text);
      internal::TaggedTokenIndex whole(16), around(16);
      internal::TagSpans spans;
      internal::IndexTaggedTokens(file->root, &whole);
      internal::FindTagSpans(text, &spans);
      internal::IndexTaggedTokens(file->root, &around, &spans);
      EXPECT_EQ(whole.Len(), around.Len()) << path;
      internal::WalkPreOrder(file->root, [&](const ast::Node* n) {
        EXPECT_EQ(whole.ValueOf(n), around.ValueOf(n)) << path;
        return true;
      });
    });
  }
  if (files == 0) GTEST_SKIP() << "no code base installed";
}

// A node's tagged token from the index carries the comments that searching
// the node's own subtree finds, for every node: the graph build asks the
// index instead of searching each statement.
TEST(FlowCorpusTest, TagIndexGivesTheLeadingComments) {
  size_t files = 0;
  for (const char* dir : test::kCorpusFolders) {
    files += test::ForEachPhpFile(dir, [](const fs::path& path, const std::string& text) {
      if (!TextMayHoldVarTags(text)) return;
      auto file = parsecache::ParseText(text);
      internal::TaggedTokenIndex index(16);
      internal::IndexTaggedTokens(file->root, &index);
      std::vector<std::string_view> searched, indexed;
      internal::WalkPreOrder(file->root, [&](const ast::Node* n) {
        searched.clear();
        indexed.clear();
        CollectLeadingComments(n, &searched);
        internal::AppendVarTagTexts(index.ValueOf(n), &indexed);
        EXPECT_EQ(searched, indexed) << path;
        return true;
      });
    });
  }
  if (files == 0) GTEST_SKIP() << "no code base installed";
}

// The assigned names kept per subtree equal a walk of the subtree, for
// every node, asked outer nodes first as the scope walk asks.
TEST(FlowCorpusTest, KeptAssignedNamesMatchThePlainWalk) {
  size_t files = 0;
  internal::AssignedNames assigned;
  NameSet plain, kept;
  for (const char* dir : test::kCorpusFolders) {
    files += test::ForEachPhpFile(dir, [&](const fs::path& path, const std::string& text) {
      auto file = parsecache::ParseText(text);
      assigned.Clear();
      internal::WalkPreOrder(file->root, [&](const ast::Node* n) {
        plain.Clear();
        kept.Clear();
        CollectAssignedNames(n, &plain);
        assigned.AddTo(n, &kept);
        EXPECT_EQ(plain.Names(), kept.Names()) << path;
        return true;
      });
      plain.Clear();  // while the names are alive
      kept.Clear();
    });
  }
  if (files == 0) GTEST_SKIP() << "no code base installed";
}

}  // namespace
}  // namespace phpq::infer
