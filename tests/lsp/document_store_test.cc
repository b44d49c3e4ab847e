#include "lsp/document_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lsp/document_paths.h"

namespace phpq::lsp {
namespace {

namespace fs = std::filesystem;

class DocumentStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/phpq_store_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = fs::canonical(pattern);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path p = root_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  fs::path root_;
  DocumentStore store_;
};

TEST_F(DocumentStoreTest, LinkedSpellingsFindOneDocument) {
  const std::string real = Write("real/a.php", "<?php\n");
  fs::create_directory_symlink(root_ / "real", root_ / "link");
  const std::string link = (root_ / "link/a.php").string();
  store_.StoreOpenText(link, "<?php echo 1;");
  EXPECT_EQ(store_.DocumentKey(link), link);
  EXPECT_EQ(store_.DocumentKey(real), link);
  EXPECT_EQ(*store_.OpenText(real), "<?php echo 1;");
  store_.CloseDocument(real);
  EXPECT_EQ(store_.DocumentKey(link), "");
  EXPECT_EQ(store_.DocumentKey(real), "");
  EXPECT_EQ(store_.OpenText(link), nullptr);
}

TEST_F(DocumentStoreTest, SecondSpellingWritesTheOpenKey) {
  const std::string real = Write("real/a.php", "");
  fs::create_directory_symlink(root_ / "real", root_ / "link");
  const std::string link = (root_ / "link/a.php").string();
  store_.StoreOpenText(real, "one");
  // While the first spelling is open, the second one names its key.
  store_.StoreOpenText(link, "two");
  EXPECT_EQ(store_.DocumentKey(link), real);
  EXPECT_EQ(*store_.OpenText(real), "two");
}

TEST_F(DocumentStoreTest, ClosingTheFirstKeyKeepsTheSecondsAlias) {
  const std::string real = Write("real/a.php", "");
  fs::create_directory_symlink(root_ / "real", root_ / "link");
  const std::string link = (root_ / "link/a.php").string();
  store_.StoreOpenText(real, "one");
  store_.CloseDocument(real);
  store_.StoreOpenText(link, "two");    // the alias now names the link
  store_.StoreOpenText(real, "three");  // found through the alias: same key
  EXPECT_EQ(store_.DocumentKey(real), link);
  store_.RemoveAlias(real);  // names another key: left alone
  EXPECT_EQ(store_.DocumentKey(real), link);
}

TEST_F(DocumentStoreTest, VersionsCountStoresAndTheClose) {
  const std::string p = Write("a.php", "");
  EXPECT_EQ(store_.VersionOf(p), 0u);
  store_.StoreOpenText(p, "a");
  EXPECT_EQ(store_.VersionOf(p), 1u);
  store_.StoreOpenText(p, "b");
  EXPECT_EQ(store_.VersionOf(p), 2u);
  store_.CloseDocument(p);
  EXPECT_EQ(store_.VersionOf(p), 3u);
  store_.StoreOpenText(p, "c");
  EXPECT_EQ(store_.VersionOf(p), 4u);
  EXPECT_EQ(store_.VersionOf(""), 0u);
}

TEST_F(DocumentStoreTest, EmptiedDocumentReadsEmptyNotTheFile) {
  const std::string p = Write("a.php", "<?php on disk");
  store_.StoreOpenText(p, "");
  ASSERT_NE(store_.OpenText(p), nullptr);
  EXPECT_EQ(*store_.OpenText(p), "");
  EXPECT_EQ(store_.OpenTextCopy(p), std::optional<std::string>(""));
  EXPECT_EQ(**store_.ReadDocumentText(p), "");
  store_.CloseDocument(p);
  EXPECT_EQ(store_.OpenTextCopy(p), std::nullopt);
  EXPECT_EQ(**store_.ReadDocumentText(p), "<?php on disk");
  auto missing = store_.ReadDocumentText((root_ / "missing.php").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().IsNotFound());
}

TEST_F(DocumentStoreTest, ProjectRootsAndMarks) {
  const std::string p = Write("a.php", "");
  store_.SetProjectRoot(p, root_.string());
  EXPECT_EQ(store_.ProjectRootOf(p), "");  // not open: nothing stored
  store_.StoreOpenText(p, "x");
  store_.SetProjectRoot(p, root_.string());
  EXPECT_EQ(store_.ProjectRootOf(p), root_.string());

  const uint64_t older = store_.MarkPending(p);
  store_.StoreOpenText(p, "y");
  const uint64_t newer = store_.MarkPending(p);
  store_.ClearPendingIf(p, older);
  EXPECT_TRUE(store_.IsPending(p));
  store_.ClearPendingIf(p, newer);
  EXPECT_FALSE(store_.IsPending(p));

  EXPECT_FALSE(store_.ProjectHasWaitingDocument(root_.string()));
  store_.MarkWaiting(p, 0);  // the current version
  EXPECT_TRUE(store_.ProjectHasWaitingDocument(root_.string() + "/."));
  store_.ClearWaiting(p, 1);  // another version: stays
  EXPECT_TRUE(store_.ProjectHasWaitingDocument(root_.string()));
  store_.ClearWaiting(p, 0);
  EXPECT_FALSE(store_.ProjectHasWaitingDocument(root_.string()));

  store_.ClearProjectRoots();
  EXPECT_EQ(store_.ProjectRootOf(p), "");
}

TEST_F(DocumentStoreTest, StaleTimerNeverRemovesItsSuccessor) {
  base::Timers timers;
  DocumentStore store(&timers);
  const std::string p = Write("a.php", "");
  bool first_ran = false;
  const auto first = timers.After(std::chrono::hours(1), [&] { first_ran = true; });
  store.SetChangeTimer(p, first);
  const auto second = timers.After(std::chrono::hours(1), [] {});
  store.SetChangeTimer(p, second);  // stops the first
  EXPECT_FALSE(timers.Cancel(first));
  EXPECT_FALSE(store.ForgetChangeTimer(p, first));
  EXPECT_TRUE(store.ForgetChangeTimer(p, second));
  store.SetSaveTimer(p, second);
  store.StopSaveTimer(p);
  EXPECT_FALSE(timers.Cancel(second));
  EXPECT_EQ(timers.Pending(), 0u);
  EXPECT_FALSE(first_ran);
}

// ---- result caches

class ResultCacheTest : public DocumentStoreTest {
 protected:
  void SetUp() override {
    DocumentStoreTest::SetUp();
    path_ = Write("a.php", "");
    uri_ = PathToUri(path_);
    store_.StoreOpenText(path_, "l0\nl1\nl2");
  }
  std::string path_;
  std::string uri_;
};

CodeLens Lens(int64_t line, std::string command = "", int64_t character = 0) {
  CodeLens lens;
  lens.range = Range{{line, character}, {line, 0}};
  if (!command.empty()) lens.command = Command{"title", command, {}};
  return lens;
}

DocumentSymbol Symbol(std::string name) {
  DocumentSymbol symbol;
  symbol.name = std::move(name);
  return symbol;
}

TEST_F(ResultCacheTest, OldVersionStoresAreDropped) {
  const uint64_t v = store_.VersionOf(path_);
  store_.StoreOpenText(path_, "l0\nl1\nl2!");
  store_.PutSemanticTokens(uri_, v, {1, 2, 3});
  auto got = store_.GetSemanticTokens(uri_);
  EXPECT_FALSE(got.hit);
  EXPECT_EQ(got.version, v + 1);
  store_.PutSemanticTokens(uri_, got.version, {4});
  got = store_.GetSemanticTokens(uri_);
  ASSERT_TRUE(got.hit);
  EXPECT_EQ(*got.value, (std::vector<uint32_t>{4}));

  store_.PutDocumentSymbols(uri_, v, {Symbol("old")});
  EXPECT_FALSE(store_.GetDocumentSymbols(uri_).hit);
  EXPECT_FALSE(store_.GetAnyDocumentSymbols(uri_).hit);
  store_.PutDocumentSymbols(uri_, v + 1, {Symbol("new")});
  store_.StoreOpenText(path_, "changed");
  EXPECT_FALSE(store_.GetDocumentSymbols(uri_).hit);
  EXPECT_EQ(store_.GetAnyDocumentSymbols(uri_).value.at(0).name, "new");
}

TEST_F(ResultCacheTest, StaleCodeLensesWhilePendingWithSameLineCount) {
  store_.PutCodeLenses(uri_, store_.VersionOf(path_),
                       {Lens(0), Lens(1, std::string(kShowCodeLensReferencesCommand))});
  store_.StoreOpenText(path_, "l0\nl1 typed\nl2");
  EXPECT_FALSE(store_.GetCodeLenses(uri_).hit);  // no pending edit
  store_.MarkPending(path_);
  EXPECT_TRUE(store_.GetCodeLenses(uri_).hit);
  store_.StoreOpenText(path_, "l0\nl1 typed\nl2\nl3");  // a line added
  EXPECT_FALSE(store_.GetCodeLenses(uri_).hit);
  EXPECT_TRUE(store_.GetAnyCodeLenses(uri_).hit);

  // Any other command spoils the stale rule; so does a lens off character 0.
  store_.ClearPending(path_);
  store_.PutCodeLenses(uri_, store_.VersionOf(path_), {Lens(0, "other.command")});
  store_.StoreOpenText(path_, "l0\nl1 typed\nl2\nl3!");
  store_.MarkPending(path_);
  EXPECT_FALSE(store_.GetCodeLenses(uri_).hit);
  store_.PutCodeLenses(uri_, store_.VersionOf(path_), {Lens(0, "", 3), Lens(1), Lens(2)});
  store_.StoreOpenText(path_, "l0\nl1 typed\nl2\nl3!!");
  EXPECT_FALSE(store_.GetCodeLenses(uri_).hit);
}

TEST_F(ResultCacheTest, ShorterLensListWaitsForThePendingEdit) {
  store_.PutCodeLenses(uri_, store_.VersionOf(path_), {Lens(0), Lens(1)});
  store_.StoreOpenText(path_, "l0\nl1\nl2 ");
  store_.MarkPending(path_);
  store_.PutCodeLenses(uri_, store_.VersionOf(path_), {Lens(0)});
  EXPECT_EQ(store_.GetCodeLenses(uri_).value.size(), 2u);
  store_.ClearPending(path_);
  store_.PutCodeLenses(uri_, store_.VersionOf(path_), {Lens(0)});
  EXPECT_EQ(store_.GetCodeLenses(uri_).value.size(), 1u);
}

InlayHint Hint(int64_t line, int64_t character) {
  InlayHint hint;
  hint.position = {line, character};
  hint.label = std::to_string(line) + ":" + std::to_string(character);
  return hint;
}

TEST_F(ResultCacheTest, InlayHintsByExactRange) {
  const Range all{{0, 0}, {100, 0}};
  const Range part{{0, 0}, {50, 0}};
  store_.PutInlayHints(uri_, store_.VersionOf(path_), all, {Hint(0, 1), Hint(2, 0), Hint(100, 0)});
  EXPECT_FALSE(store_.GetInlayHints(uri_, part).hit);
  auto got = store_.GetInlayHints(uri_, all);
  ASSERT_TRUE(got.hit);
  // The hint at the range's end is left out.
  ASSERT_EQ(got.value.size(), 2u);
  EXPECT_EQ(got.value[1].label, "2:0");
  EXPECT_FALSE(store_.GetStaleInlayHints(uri_, all).hit);  // the version is current
  store_.StoreOpenText(path_, "l0\nl1!\nl2");
  EXPECT_FALSE(store_.GetInlayHints(uri_, all).hit);
  EXPECT_EQ(store_.GetStaleInlayHints(uri_, all).value.size(), 2u);
  store_.StoreOpenText(path_, "l0\nl1!\nl2\n");
  EXPECT_FALSE(store_.GetStaleInlayHints(uri_, all).hit);
}

TEST_F(ResultCacheTest, FingerprintsAndCodeActions) {
  EXPECT_TRUE(store_.UpdateFingerprint(path_, "sig"));
  EXPECT_FALSE(store_.UpdateFingerprint(path_, "sig"));
  EXPECT_TRUE(store_.UpdateFingerprint(path_, "sig2"));
  EXPECT_FALSE(store_.UpdateFingerprint(path_, ""));

  // The entry is opaque here; any pointer stands for one.
  auto owner = std::make_shared<int>(1);
  std::shared_ptr<const CodeActionAnalysis> entry(
      owner, reinterpret_cast<const CodeActionAnalysis*>(owner.get()));
  store_.PutCodeActionAnalysis(path_, 7, entry);
  EXPECT_FALSE(store_.GetCodeActionAnalysis(path_, 6).hit);
  EXPECT_EQ(store_.GetCodeActionAnalysis(path_, 7).value, entry);
}

TEST_F(ResultCacheTest, PruneKeepsListedAndPendingDocuments) {
  const std::string other = Write("b.php", "");
  const std::string pending = Write("c.php", "");
  for (const std::string& p : {path_, other, pending}) {
    store_.StoreOpenText(p, "x");
    store_.PutCodeLenses(PathToUri(p), store_.VersionOf(p), {Lens(0)});
  }
  store_.MarkPending(pending);
  store_.PruneResultCaches({other});
  EXPECT_FALSE(store_.GetAnyCodeLenses(uri_).hit);
  EXPECT_TRUE(store_.GetAnyCodeLenses(PathToUri(other)).hit);
  EXPECT_TRUE(store_.GetAnyCodeLenses(PathToUri(pending)).hit);
  store_.PruneResultCaches({});
  EXPECT_FALSE(store_.GetAnyCodeLenses(PathToUri(other)).hit);
  EXPECT_TRUE(store_.GetAnyCodeLenses(PathToUri(pending)).hit);
}

TEST_F(ResultCacheTest, CloseDropsCachesButNotTokensOrSymbols) {
  const uint64_t v = store_.VersionOf(path_);
  store_.PutCodeLenses(uri_, v, {Lens(0)});
  store_.PutSemanticTokens(uri_, v, {1});
  store_.UpdateFingerprint(path_, "sig");
  store_.CloseDocument(path_);
  EXPECT_FALSE(store_.GetAnyCodeLenses(uri_).hit);
  EXPECT_TRUE(store_.UpdateFingerprint(path_, "sig"));
  store_.StoreOpenText(path_, "again");
  store_.PutSemanticTokens(uri_, v, {1});  // an old version: dropped
  EXPECT_FALSE(store_.GetSemanticTokens(uri_).hit);
}

}  // namespace
}  // namespace phpq::lsp
