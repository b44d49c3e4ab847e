/*
 * Checks what a DocumentStore knows about open documents: the key they are filed under, their
 * text, version, project root, marks and timers. A document keeps the spelling it was opened with
 * as its key, and other spellings of the same file reach it through an alias. While it is open its
 * stored text wins over the file, and after the close reads go to the disk again. Files and links
 * are real ones in a fresh directory for each test.
 */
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
    // Keys are compared as strings, so the root must already be in resolved form. Otherwise a link
    // in /tmp itself would make the expected paths differ.
    root_ = fs::canonical(pattern);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path p = root_ / name;
    fs::create_directories(p.parent_path());
    // Binary mode keeps the bytes as given, so that reads can be compared exactly.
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
  // The key is the spelling used at opening, here the link, and not the resolved path.
  EXPECT_EQ(store_.DocumentKey(link), link);
  EXPECT_EQ(store_.DocumentKey(real), link);
  EXPECT_EQ(*store_.OpenText(real), "<?php echo 1;");
  // Closing through the other spelling must remove both the document and its alias, so neither
  // path finds a key afterwards.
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
  // The close has to release the key as well as the text. Otherwise the next store through the
  // link would still be filed under the real path.
  store_.CloseDocument(real);
  store_.StoreOpenText(link, "two");    // the alias now names the link
  store_.StoreOpenText(real, "three");  // found through the alias: same key
  EXPECT_EQ(store_.DocumentKey(real), link);
  store_.RemoveAlias(real);  // names another key: left alone
  EXPECT_EQ(store_.DocumentKey(real), link);
}

// The count goes on across a close: two stores give 1 and 2, the close gives 3 and the next store
// 4. A result computed for version 2 therefore cannot pass for one of the reopened document.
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
  // An open but empty document gives a pointer to an empty string, while null is kept for a
  // document that is not open. Mixing up the two would bring the file's old text back.
  ASSERT_NE(store_.OpenText(p), nullptr);
  EXPECT_EQ(*store_.OpenText(p), "");
  EXPECT_EQ(store_.OpenTextCopy(p), std::optional<std::string>(""));
  // The first star unwraps the result, the second reads the text it points to.
  EXPECT_EQ(**store_.ReadDocumentText(p), "");
  store_.CloseDocument(p);
  EXPECT_EQ(store_.OpenTextCopy(p), std::nullopt);
  EXPECT_EQ(**store_.ReadDocumentText(p), "<?php on disk");
  auto missing = store_.ReadDocumentText((root_ / "missing.php").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().IsNotFound());
}

TEST_F(DocumentStoreTest, ClosedFileReadsWholeFromDisk) {
  // Larger than a read block, with a NUL byte and a last partial block.
  std::string text = "<?php\n";
  // The NUL is appended by itself because it would end a string literal. From these 7 bytes the
  // loop adds 8 at a time and stops at 200007.
  text.push_back('\0');
  while (text.size() < 200001) text += "echo 1;\n";
  const std::string p = Write("big.php", text);
  EXPECT_EQ(**store_.ReadDocumentText(p), text);
  EXPECT_EQ(**store_.ReadDocumentText(Write("empty.php", "")), "");
}

TEST_F(DocumentStoreTest, ProjectRootsAndMarks) {
  const std::string p = Write("a.php", "");
  store_.SetProjectRoot(p, root_.string());
  EXPECT_EQ(store_.ProjectRootOf(p), "");  // not open: nothing stored
  store_.StoreOpenText(p, "x");
  store_.SetProjectRoot(p, root_.string());
  EXPECT_EQ(store_.ProjectRootOf(p), root_.string());

  // Marking returns a token for that mark. Clearing with the older token must leave the newer mark
  // in place, so work that finishes late cannot clear the mark of its successor.
  const uint64_t older = store_.MarkPending(p);
  store_.StoreOpenText(p, "y");
  const uint64_t newer = store_.MarkPending(p);
  store_.ClearPendingIf(p, older);
  EXPECT_TRUE(store_.IsPending(p));
  store_.ClearPendingIf(p, newer);
  EXPECT_FALSE(store_.IsPending(p));

  EXPECT_FALSE(store_.ProjectHasWaitingDocument(root_.string()));
  store_.MarkWaiting(p, 0);  // the current version
  // The root is cleaned before it is compared, so a trailing "/." finds the same project.
  EXPECT_TRUE(store_.ProjectHasWaitingDocument(root_.string() + "/."));
  // Two stores have been made, so 1 is an outdated version, while 0 stands for whatever is
  // current.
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
  // An hour is long enough that no callback fires during the test, so timers go away just by being
  // cancelled.
  const auto first = timers.After(std::chrono::hours(1), [&] { first_ran = true; });
  store.SetChangeTimer(p, first);
  const auto second = timers.After(std::chrono::hours(1), [] {});
  store.SetChangeTimer(p, second);  // stops the first
  // Cancel returns false for a timer that is already gone, which shows that the store stopped it.
  EXPECT_FALSE(timers.Cancel(first));
  // A callback that runs late forgets its timer by id. The outdated id is refused, and the next
  // line proves that the second timer was still registered.
  EXPECT_FALSE(store.ForgetChangeTimer(p, first));
  EXPECT_TRUE(store.ForgetChangeTimer(p, second));
  // Forgetting drops the store's record without cancelling, so the second timer is still live and
  // can serve as the save timer here.
  store.SetSaveTimer(p, second);
  store.StopSaveTimer(p);
  EXPECT_FALSE(timers.Cancel(second));
  EXPECT_EQ(timers.Pending(), 0u);
  EXPECT_FALSE(first_ran);
}

}  // namespace
}  // namespace phpq::lsp
