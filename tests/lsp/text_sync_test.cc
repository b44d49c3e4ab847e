/*
 * Feeds hand-written JSON notifications to ApplyTextSync and checks what they leave in a
 * DocumentStore: the open text, the language id, the version and the pending mark. A test talks to
 * the fixture's single store, so a notification acts on the state the ones before it left and the
 * steps cannot be reordered. Each test works on a fresh temporary directory, since a change to a
 * file nobody opened reads its text from disk.
 */
#include "lsp/text_sync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lsp/document_paths.h"

namespace phpq::lsp {
namespace {

namespace fs = std::filesystem;

class TextSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/phpq_sync_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // Resolves symbolic links first, so path_ and uri_ are both built from the real path even
    // where /tmp is itself a link.
    root_ = fs::canonical(pattern);
    path_ = (root_ / "a.php").string();
    uri_ = PathToUri(path_);
  }
  void TearDown() override { fs::remove_all(root_); }

  base::Result<SyncedDocument> Apply(std::string method, std::string params) {
    Message m;
    m.jsonrpc = "2.0";
    m.method = std::move(method);
    m.params.bytes = std::move(params);
    return ApplyTextSync(store_, m);
  }
  std::string Doc() { return "{\"uri\":\"" + uri_ + "\"}"; }
  std::string Change(const std::string& changes) {
    return "{\"textDocument\":{\"uri\":\"" + uri_ +
           "\",\"version\":2},\"contentChanges\":" + changes + "}";
  }

  fs::path root_;
  std::string path_;
  std::string uri_;
  DocumentStore store_;
};

TEST_F(TextSyncTest, OpenChangeSaveClose) {
  ASSERT_TRUE(Apply("textDocument/didOpen", "{\"textDocument\":{\"uri\":\"" + uri_ +
                                                "\",\"languageId\":\"php\",\"version\":1,"
                                                "\"text\":\"ab\\ncd\"}}"));
  EXPECT_EQ(store_.LanguageIdOf(path_), "php");
  EXPECT_EQ(*store_.OpenText(path_), "ab\ncd");

  // Every change applies in order, the full text first.
  auto doc = Apply("textDocument/didChange",
                   Change("[{\"text\":\"xy\\nz\"},{\"range\":{\"start\":{\"line\":1,"
                          "\"character\":1},\"end\":{\"line\":1,\"character\":1}},\"text\":\"!\"},"
                          "{\"range\":{\"start\":{\"line\":0,\"character\":0},\"end\":{\"line\":0,"
                          "\"character\":0}},\"text\":\"xy\\nz!\"}]"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->uri, uri_);
  EXPECT_EQ(doc->path, path_);
  EXPECT_EQ(*store_.OpenText(path_), "xy\nz!xy\nz!");
  EXPECT_EQ(store_.VersionOf(path_), 2u);
  ASSERT_TRUE(Apply("textDocument/didChange", Change("[]")));
  EXPECT_EQ(store_.VersionOf(path_), 2u);  // nothing to do

  // Sets the mark by hand, so the check after the save does not depend on whether didChange set
  // one.
  store_.MarkPending(path_);
  ASSERT_TRUE(Apply("textDocument/didSave", "{\"textDocument\":" + Doc() + "}"));
  EXPECT_FALSE(store_.IsPending(path_));

  ASSERT_TRUE(Apply("textDocument/didClose", "{\"textDocument\":" + Doc() + "}"));
  EXPECT_EQ(store_.OpenText(path_), nullptr);
  EXPECT_EQ(store_.LanguageIdOf(path_), "");
  // The close message carries no version, yet the number moves from 2 to 3.
  EXPECT_EQ(store_.VersionOf(path_), 3u);
}

TEST_F(TextSyncTest, RangedChangeOfAnUnopenedFileEditsTheDisk) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // change reads it.
  std::ofstream(path_) << "<?php\necho 1;\n";
  ASSERT_TRUE(
      Apply("textDocument/didChange",
            Change("[{\"range\":{\"start\":{\"line\":1,\"character\":5},\"end\":{\"line\":1,"
                   "\"character\":6}},\"text\":\"2\"}]")));
  // Characters 5 to 6 of "echo 1;" are the digit. The store now holds an open text although no
  // didOpen came.
  EXPECT_EQ(*store_.OpenText(path_), "<?php\necho 2;\n");
  // An unreadable file counts as empty.
  const std::string missing = PathToUri((root_ / "none.php").string());
  Message m;
  m.method = "textDocument/didChange";
  m.params.bytes = "{\"textDocument\":{\"uri\":\"" + missing +
                   "\"},\"contentChanges\":[{\"range\":{\"start\":{\"line\":3,\"character\":0},"
                   "\"end\":{\"line\":3,\"character\":0}},\"text\":\"x\"}]}";
  ASSERT_TRUE(ApplyTextSync(store_, m));
  EXPECT_EQ(*store_.OpenText((root_ / "none.php").string()), "x");
}

TEST_F(TextSyncTest, BadParamsDropTheNotification) {
  auto bad = Apply("textDocument/didOpen", "{\"textDocument\":{\"uri\":7}}");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("textDocument/didOpen"), std::string::npos);
  EXPECT_EQ(store_.OpenText(path_), nullptr);
  // Cut-off JSON fails, and so does well-formed JSON for a method that is no text notification.
  EXPECT_FALSE(Apply("textDocument/didChange", "[1"));
  EXPECT_FALSE(Apply("textDocument/hover", "{}"));
}

}  // namespace
}  // namespace phpq::lsp
