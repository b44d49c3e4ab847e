// A table of shared texts written before the records that share them: each
// text stored once, read back shared, with the records encoded and decoded
// on several threads as an in-order pass gives them.

#include "binser/shared_texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binser/sources.h"
#include "binser/stream.h"
#include "test_support.h"

namespace phpq::binser {
namespace testing {

struct Documented {
  int64_t n = 0;
  SharedString doc;
};
#define DOCUMENTED_FIELDS(X) \
  X(n, "n")                  \
  X(doc, "doc")

struct Documents {
  SharedTextTable table;
  std::vector<std::shared_ptr<const Documented>> items;
};
#define DOCUMENTS_FIELDS(X) \
  X(table, "table")         \
  X(items, "items")

// The same records without a table, as streams before it were written.
struct PlainDocuments {
  std::vector<std::shared_ptr<const Documented>> items;
};
#define PLAIN_DOCUMENTS_FIELDS(X) X(items, "items")

}  // namespace testing

PHPQ_BINSER_RECORD(testing::Documented, "Documented", DOCUMENTED_FIELDS);
PHPQ_BINSER_RECORD(testing::Documents, "Documents", DOCUMENTS_FIELDS);
PHPQ_BINSER_RECORD(testing::PlainDocuments, "Documents", PLAIN_DOCUMENTS_FIELDS);

namespace {

using testing::Documented;
using testing::Documents;
using testing::PlainDocuments;
using testing::RecordingSink;

SharedTextTable TableOf(const std::vector<std::shared_ptr<const Documented>>& items) {
  return SharedTextTable::Of([&items](const auto& visit) {
    for (const auto& item : items) visit(item->doc);
  });
}

// Classes of `members` members, each sharing its class's long comment, as
// the members a class's tags declare do; every fifth class alone, and an
// empty comment between them.
std::vector<std::shared_ptr<const Documented>> MakeItems(size_t classes, size_t members) {
  std::vector<std::shared_ptr<const Documented>> items;
  const SharedString empty = std::make_shared<const std::string>();
  for (size_t c = 0; c < classes; ++c) {
    const SharedString doc = std::make_shared<const std::string>(
        "/** class " + std::to_string(c) + " " + std::string(2000, 'x') + " */");
    const size_t count = c % 5 == 4 ? 1 : members;
    for (size_t m = 0; m < count; ++m) {
      items.push_back(
          std::make_shared<const Documented>(Documented{static_cast<int64_t>(items.size()), doc}));
    }
    items.push_back(
        std::make_shared<const Documented>(Documented{static_cast<int64_t>(items.size()), empty}));
  }
  return items;
}

std::vector<uint8_t> Write(const Documents& docs, unsigned level, size_t run) {
  RecordingSink sink;
  Status failed = WriteStreamWith(sink, level, true, [&](Writer& w) {
    w.SetParallel(run != 0, run);
    return w.Encode(docs);
  });
  EXPECT_FALSE(failed) << failed->message;
  return sink.bytes;
}

template <class T>
Status Read(const std::vector<uint8_t>& bytes, T& back, bool strict = true) {
  MemorySource source(bytes);
  return ReadStream(source, back, strict);
}

TEST(SharedTextsTest, TableHoldsTextsOfTwoRecordsOrMoreInTheOrderFirstMet) {
  const SharedString a = std::make_shared<const std::string>("a");
  const SharedString b = std::make_shared<const std::string>("b");
  const SharedString b_again = std::make_shared<const std::string>("b");
  const SharedString alone = std::make_shared<const std::string>("alone");
  const SharedString empty = std::make_shared<const std::string>();
  const std::vector<SharedString> held = {alone, b, empty, a, empty, a, b_again, nullptr};
  const SharedTextTable table = SharedTextTable::Of([&held](const auto& visit) {
    for (const SharedString& text : held) visit(text);
  });
  ASSERT_EQ(table.texts.size(), 2u);
  EXPECT_EQ(*table.texts[0], "b");
  EXPECT_EQ(*table.texts[1], "a");
  // Equal bytes behind two strings are one entry.
  EXPECT_EQ(table.index.at(b.get()), 0u);
  EXPECT_EQ(table.index.at(b_again.get()), 0u);
  EXPECT_EQ(table.index.at(a.get()), 1u);
  EXPECT_EQ(table.index.count(alone.get()), 0u);
  EXPECT_EQ(table.index.count(empty.get()), 0u);
}

TEST(SharedTextsTest, SharedTextsAreStoredOnceAndReadBackSharedOnSeveralThreads) {
  Documents docs;
  docs.items = MakeItems(60, 12);
  docs.table = TableOf(docs.items);
  const std::vector<uint8_t> in_order = Write(docs, 0, 0);
  // Sixty comments of about 2 KB, once each, and an index per record.
  EXPECT_LT(in_order.size(), size_t{60} * 2100 + docs.items.size() * 40);
  for (size_t run : {size_t{1}, size_t{7}, size_t{100}}) {
    EXPECT_TRUE(Write(docs, 0, run) == in_order) << "runs of " << run;
  }
  for (unsigned level : {0u, 2u}) {
    Documents back;
    Status failed = Read(Write(docs, level, 5), back);
    ASSERT_FALSE(failed) << failed->message;
    ASSERT_EQ(back.items.size(), docs.items.size());
    for (size_t i = 0; i < docs.items.size(); ++i) {
      ASSERT_NE(back.items[i]->doc, nullptr) << i;
      EXPECT_EQ(*back.items[i]->doc, *docs.items[i]->doc) << i;
      EXPECT_EQ(back.items[i]->n, docs.items[i]->n);
      // Records that shared a text share it again.
      if (i > 0 && docs.items[i]->doc == docs.items[i - 1]->doc) {
        EXPECT_EQ(back.items[i]->doc, back.items[i - 1]->doc) << i;
      }
    }
  }
}

TEST(SharedTextsTest, StreamWithoutTableIsRefusedStrictAndReadsAsBeforeElse) {
  PlainDocuments plain;
  plain.items = MakeItems(6, 3);
  RecordingSink sink;
  ASSERT_FALSE(WriteStream(sink, plain, 0, true));
  Documents back;
  Status failed = Read(sink.bytes, back);
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->message.find("fields only in the program: table"), std::string::npos)
      << failed->message;
  back = Documents();
  failed = Read(sink.bytes, back, /*strict=*/false);
  ASSERT_FALSE(failed) << failed->message;
  ASSERT_EQ(back.items.size(), plain.items.size());
  for (size_t i = 0; i < plain.items.size(); ++i) {
    EXPECT_EQ(*back.items[i]->doc, *plain.items[i]->doc);
  }
}

TEST(SharedTextsTest, IndexWithoutItsTextFailsCleanly) {
  Documents docs;
  docs.items = MakeItems(3, 4);
  docs.table = TableOf(docs.items);
  const std::vector<uint8_t> bytes = Write(docs, 0, 0);
  // Read passing over the table: the indexes refer to nothing.
  PlainDocuments no_table;
  Status failed = Read(bytes, no_table, /*strict=*/false);
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->message.find("shared text 0 of a table of 0"), std::string::npos)
      << failed->message;
  // An index past the table's end.
  Documents short_table = docs;
  short_table.table.texts.pop_back();
  Documents back;
  failed = Read(Write(short_table, 0, 0), back);
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->message.find("shared text 2 of a table of 2"), std::string::npos)
      << failed->message;
}

}  // namespace
}  // namespace phpq::binser
