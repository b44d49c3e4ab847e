// Streams large enough for the paths that use several threads: a body cut
// into many frames, lists and maps decoded in runs side by side, and a body
// that compresses too well to be held in memory. Each must read back what a
// plain, in-order read gives, failures included.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/sched/executor.h"
#include "base/sched/task_group.h"
#include "binser/atomic_file.h"
#include "binser/sources.h"
#include "binser/stream.h"
#include "test_support.h"
#include "typecache/records.h"

namespace phpq::binser {
namespace testing {
namespace {

// Record types that only entries late in a list hold.
struct Late {
  int64_t at = 0;
  bool operator==(const Late&) const = default;
};
#define PHPQ_LATE_FIELDS(X) X(at, "at")
struct Later {
  std::string why;
  bool operator==(const Later&) const = default;
};
#define PHPQ_LATER_FIELDS(X) X(why, "why")
struct Last {
  int64_t at = 0;
  bool operator==(const Last&) const = default;
};
#define PHPQ_LAST_FIELDS(X) X(at, "at")

struct Item {
  std::string name;
  int64_t n = 0;
  std::vector<std::string> tags;
  std::optional<Late> late;
  std::optional<Later> later;
  std::optional<Last> last;

  bool operator==(const Item&) const = default;
};
#define PHPQ_ITEM_FIELDS(X) \
  X(name, "name") X(n, "n") X(tags, "tags") X(late, "late") X(later, "later") X(last, "last")

struct Big {
  std::vector<std::shared_ptr<const Item>> items;
  std::map<std::string, std::vector<Item>> by_file;
  std::vector<uint8_t> blob;
};
#define PHPQ_BIG_FIELDS(X) X(items, "items") X(by_file, "by_file") X(blob, "blob")

}  // namespace
}  // namespace testing

PHPQ_BINSER_RECORD(testing::Late, "Late", PHPQ_LATE_FIELDS);
PHPQ_BINSER_RECORD(testing::Later, "Later", PHPQ_LATER_FIELDS);
PHPQ_BINSER_RECORD(testing::Last, "Last", PHPQ_LAST_FIELDS);
PHPQ_BINSER_RECORD(testing::Item, "Item", PHPQ_ITEM_FIELDS);
PHPQ_BINSER_RECORD(testing::Big, "Big", PHPQ_BIG_FIELDS);

namespace testing {
namespace {

// Holds every worker of the default pool until it is destroyed, which lets
// them go and waits until each has left its task (the tasks use its
// members).
class EveryPoolWorkerHeld {
 public:
  EveryPoolWorkerHeld() {
    base::Executor& pool = base::Executor::Default();
    for (int i = 0; i < pool.Workers(); ++i) {
      pool.Post(base::Lane::kIndexing, [this] {
        std::unique_lock lock(mu_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return done_; });
        --held_;
        changed_.notify_all();
      });
    }
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return held_ == pool.Workers(); });
  }
  ~EveryPoolWorkerHeld() {
    std::unique_lock lock(mu_);
    done_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return held_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int held_ = 0;  // guarded by mu_, as is done_
  bool done_ = false;
};

// Distinct, uneven entries, so a lost, doubled or misplaced one shows;
// `pad` makes the items' names longer.
Big MakeBig(size_t items, size_t files, size_t pad = 0) {
  Big big;
  for (size_t i = 0; i < items; ++i) {
    auto item = std::make_shared<Item>();
    item->name = "item-" + std::to_string(i) + std::string(pad, static_cast<char>('a' + i % 26));
    item->n = static_cast<int64_t>(i * 7919 % 100003);
    for (size_t t = 0; t < i % 5; ++t) item->tags.push_back(std::string(t + i % 40, 'a' + t));
    if (i == 21000 || i == 33000) item->late = Late{static_cast<int64_t>(i)};
    if (i == 27000) item->later = Later{"late"};
    big.items.push_back(item);
  }
  for (size_t f = 0; f < files; ++f) {
    auto& list = big.by_file["/p/" + std::to_string(f) + ".php"];
    for (size_t i = 0; i < 1 + f % 17; ++i) {
      list.push_back(Item{"e" + std::to_string(i), static_cast<int64_t>(f), {"x"}, {}, {}, {}});
    }
  }
  return big;
}

void ExpectSame(const Big& got, const Big& want) {
  ASSERT_EQ(got.items.size(), want.items.size());
  for (size_t i = 0; i < want.items.size(); ++i) {
    ASSERT_TRUE(got.items[i]);
    EXPECT_EQ(*got.items[i], *want.items[i]) << i;
  }
  EXPECT_EQ(got.by_file, want.by_file);
  EXPECT_EQ(got.blob, want.blob);
}

std::vector<uint8_t> Write(const Big& big, unsigned level) {
  RecordingSink sink;
  Status failed = WriteStream(sink, big, level, true);
  EXPECT_FALSE(failed) << failed->message;
  return sink.bytes;
}

// Reads the stream back and compares it with what was written.
void ExpectReadsBack(const std::vector<uint8_t>& bytes, const Big& want) {
  Big back;
  MemorySource source(bytes);
  Status failed = ReadStream(source, back, true);
  ASSERT_FALSE(failed) << failed->message;
  ExpectSame(back, want);
}

// The error (empty for none) of the threaded read and of an in-order read
// of the same plain stream.
std::pair<std::string, std::string> BothReads(const std::vector<uint8_t>& plain) {
  Big split, in_order;
  MemorySource source(plain);
  Status a = ReadStream(source, split, true);
  MemorySource body(std::span<const uint8_t>(plain).subspan(kHeaderSize));
  Reader reader(&body, true);
  Status b = reader.ReadSchemaTable();
  if (!b) b = reader.ReadInto(in_order);
  if (!a && !b) ExpectSame(split, in_order);
  return {a ? a->message : "", b ? b->message : ""};
}

// The bytes of a plain stream as one writer encoding in order gives them.
std::vector<uint8_t> WriteInOrder(const Big& big) {
  RecordingSink first;
  Writer collect(&first, true);
  EXPECT_FALSE(collect.Encode(big));
  EXPECT_FALSE(collect.Flush());
  RecordingSink sink;
  const uint8_t header[kHeaderSize] = {kMagic[0], kMagic[1], kMagic[2], kMagic[3], kModeBit};
  EXPECT_TRUE(sink.Write(header));
  Writer w(&sink, true);
  w.InstallSchemas(collect.Schemas());
  EXPECT_FALSE(w.WriteSchemaTable());
  EXPECT_FALSE(w.Encode(big));
  EXPECT_FALSE(w.Flush());
  return sink.bytes;
}

TEST(StreamSplitTest, EncodingOnSeveralThreadsGivesTheBytesOfOneWriter) {
  // Record types first met late in the list get the IDs they get in order.
  const Big big = MakeBig(40000, 3000);
  EXPECT_TRUE(Write(big, 0) == WriteInOrder(big));
}

TEST(StreamSplitTest, LargeValuesReadBackWholeAndInOrder) {
  const Big big = MakeBig(40000, 3000);
  for (unsigned level : {0u, 2u}) {
    const std::vector<uint8_t> bytes = Write(big, level);
    if (level != 0) {
      // Several frames, and equal input still gives equal bytes.
      EXPECT_GT(bytes.size(), 5u);
      EXPECT_EQ(bytes, Write(big, level));
    }
    ExpectReadsBack(bytes, big);
  }
  const auto [split, in_order] = BothReads(Write(big, 0));
  EXPECT_EQ(split, "");
  EXPECT_EQ(in_order, "");
}

TEST(StreamSplitTest, RunsCompressedWholeReadBackInOrder) {
  // Runs of entries large enough to become frames of their own, between
  // smaller bytes that fill the current frame.
  const Big big = MakeBig(40000, 3000, 800);
  const std::vector<uint8_t> bytes = Write(big, 2);
  EXPECT_EQ(bytes, Write(big, 2));
  ExpectReadsBack(bytes, big);
}

TEST(StreamSplitTest, BodyOfSeveralHugePagesReadsBackWhole) {
  // Decompressed into huge pages and given back in whole ones as decoding
  // leaves them: the values read, including those in the last, partly
  // filled page, are those written.
  Big big = MakeBig(40000, 3000, 40);
  big.blob.resize((size_t{5} << 20) + 12345);
  uint32_t x = 12345;
  for (uint8_t& b : big.blob) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  ASSERT_GT(Write(big, 0).size(), size_t{8} << 20);
  const std::vector<uint8_t> bytes = Write(big, 2);
  ExpectReadsBack(bytes, big);
}

TEST(StreamSplitTest, BodyFarLongerThanTheReadersLookaheadReadsBackWhole) {
  // Frames are decompressed only a while ahead of the reader: a list whose
  // entries are found bit by bit, then one value that needs all the rest at
  // once, each far beyond that distance.
  Big big = MakeBig(400000, 3000, 60);
  big.blob.resize(size_t{48} << 20);
  uint32_t x = 777;
  for (uint8_t& b : big.blob) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  const std::vector<uint8_t> bytes = Write(big, 2);
  ASSERT_GT(bytes.size(), size_t{48} << 20);
  ExpectReadsBack(bytes, big);
}

// Reads `count` texts into `texts`; the second is passed unread when
// `pass_second`, and then read as empty.
Status ReadTexts(Reader& r, int count, bool pass_second, std::vector<std::string>& texts) {
  for (int i = 0; i < count; ++i) {
    if (*r.ReadByte() != kTagString) return base::Error("not a text");
    if (i == 1 && pass_second) {
      auto n = r.ReadU32();
      if (Status passed = r.PassBytes(*n)) return passed;
      texts.emplace_back();
      continue;
    }
    auto text = r.ReadStringBytes();
    if (!text) return std::move(text.error());
    texts.push_back(std::move(*text));
  }
  return std::nullopt;
}

TEST(StreamSplitTest, PoolWorkersDoNotWaitWithFramesFarAheadOfTheReader) {
  // A text far longer than the reader's lookahead after a short one, read
  // in a pool of two workers. While the reader, on one, stands still after
  // the short text, the frames beyond the lookahead wait for it, but the
  // other worker does not wait with them: a task posted to the pool runs.
  std::string blob(size_t{48} << 20, '\0');
  uint32_t x = 99;
  for (char& c : blob) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  RecordingSink sink;
  ASSERT_FALSE(WriteStreamWith(sink, 2, true, [&](Writer& w) -> Status {
    w.WriteByte(kTagList);
    w.WriteU32(2);
    for (const std::string& text : {std::string("head"), blob}) {
      w.WriteByte(kTagString);
      w.WriteStringBytes(text);
    }
    return std::nullopt;
  }));
  std::mutex mu;
  std::condition_variable changed;
  bool ran = false;  // guarded by mu, as are the two below
  bool ran_in_time = false;
  std::optional<std::pair<Status, std::vector<std::string>>> result;
  base::Executor pool(2);
  pool.Post(base::Lane::kIndexing, [&] {
    std::vector<std::string> texts;
    MemorySource source(sink.bytes);
    Status failed = ReadStreamWith(source, true, [&](Reader& r) -> Status {
      if (*r.ReadByte() != kTagList || *r.ReadU32() != 2) return base::Error("not the list");
      if (Status failed = ReadTexts(r, 1, false, texts)) return failed;
      pool.Post(base::Lane::kIndexing, [&] {
        std::lock_guard lock(mu);
        ran = true;
        changed.notify_all();
      });
      {
        // Only a pool whose other worker is stuck takes this long.
        std::unique_lock lock(mu);
        ran_in_time = changed.wait_for(lock, std::chrono::seconds(60), [&] { return ran; });
      }
      return ReadTexts(r, 1, false, texts);
    });
    std::lock_guard lock(mu);
    result.emplace(std::move(failed), std::move(texts));
    changed.notify_all();
  });
  std::unique_lock lock(mu);
  changed.wait(lock, [&] { return result.has_value(); });
  EXPECT_TRUE(ran_in_time);
  EXPECT_FALSE(result->first);
  ASSERT_EQ(result->second.size(), 2u);
  EXPECT_TRUE(result->second[1] == blob);
}

TEST(StreamSplitTest, BytesPassedUnreadNeedNotArrive) {
  // A text far longer than the reader's lookahead between two short ones.
  // Passed unread, the frames wholly within it are not decompressed, so a
  // damaged one goes unnoticed, and the text after it reads back; read, the
  // damage fails the stream, as it does a stream passed in plain form.
  const std::string head = "head", tail = "tail";
  std::string blob(size_t{48} << 20, '\0');
  uint32_t x = 4242;
  for (char& c : blob) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  const std::string* const texts[] = {&head, &blob, &tail};
  const auto encode = [&](Writer& w) -> Status {
    w.WriteByte(kTagList);
    w.WriteU32(3);
    for (const std::string* text : texts) {
      w.WriteByte(kTagString);
      w.WriteStringBytes(*text);
    }
    return std::nullopt;
  };
  // Passes the long text when `pass`, else reads it; gives the texts read.
  const auto read = [](const std::vector<uint8_t>& bytes, bool pass) {
    std::vector<std::string> texts;
    MemorySource source(bytes);
    Status failed = ReadStreamWith(source, true, [&](Reader& r) -> Status {
      if (*r.ReadByte() != kTagList || *r.ReadU32() != 3) return base::Error("not the list");
      return ReadTexts(r, 3, pass, texts);
    });
    return std::pair{std::move(texts), failed ? failed->message : std::string()};
  };
  for (unsigned level : {0u, 2u}) {
    SCOPED_TRACE(level);
    RecordingSink sink;
    ASSERT_FALSE(WriteStreamWith(sink, level, true, encode));
    auto [passed, passed_failed] = read(sink.bytes, true);
    EXPECT_EQ(passed_failed, "");
    EXPECT_EQ(passed, (std::vector<std::string>{head, "", tail}));
    auto [whole, whole_failed] = read(sink.bytes, false);
    EXPECT_EQ(whole_failed, "");
    EXPECT_TRUE(whole == (std::vector<std::string>{head, blob, tail}));
    if (level == 0) continue;
    // A trailer after the last frame is handed to the reader before the
    // body decodes, and changes nothing else.
    std::vector<uint8_t> trailed = sink.bytes;
    {
      RecordingSink trailer;
      const uint8_t said[] = {7, 0, 9};
      ASSERT_FALSE(WriteStreamTrailer(trailer, said));
      trailed.insert(trailed.end(), trailer.bytes.begin(), trailer.bytes.end());
      MemorySource source(trailed);
      std::vector<uint8_t> heard = {1};
      size_t heard_before_decode = 0;
      ASSERT_FALSE(ReadStreamWith(
          source, true,
          [&](Reader& r) {
            heard_before_decode = heard.size();
            return r.SkipValue();
          },
          nullptr, &heard));
      EXPECT_EQ(heard, (std::vector<uint8_t>{7, 0, 9}));
      EXPECT_EQ(heard_before_decode, 3u);
      EXPECT_EQ(read(trailed, true).first, (std::vector<std::string>{head, "", tail}));
    }
    // A byte 40 MiB into the body: well past the frames decompressed ahead
    // of the reader when it passes the text.
    std::vector<uint8_t> bad = sink.bytes;
    bad[kHeaderSize + (size_t{40} << 20)] ^= 0x01;
    EXPECT_EQ(read(bad, true).second, "");
    EXPECT_NE(read(bad, false).second.find("binser: decompressing"), std::string::npos);
  }
  // Passing more than is left fails.
  RecordingSink sink;
  ASSERT_FALSE(WriteStreamWith(sink, 2, true, [](Writer& w) -> Status {
    w.WriteByte(kTagBool);
    w.WriteByte(1);
    return std::nullopt;
  }));
  MemorySource source(sink.bytes);
  Status failed = ReadStreamWith(source, true, [](Reader& r) { return r.PassBytes(3); });
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->message.find("binser: passing 3 bytes"), std::string::npos) << failed->message;
}

TEST(StreamSplitTest, BytesToBePassedAreNotDecompressedAheadOfTheReader) {
  // A long text read whole, then one passed unread, then a short one. Told
  // at the start where the second lies, the reader never has its frames
  // decompressed, though it asks for bytes that near them while it reads
  // the first: a damaged one goes unnoticed, and the frames after it come
  // in their turn.
  std::string first(size_t{40} << 20, '\0'), passed(size_t{48} << 20, '\0');
  uint32_t x = 99;
  for (std::string* text : {&first, &passed}) {
    for (char& c : *text) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  }
  std::string tail = "tail";
  RecordingSink sink;
  ASSERT_FALSE(WriteStreamWith(sink, 2, true, [&](Writer& w) -> Status {
    for (const std::string* text : {&first, &passed, &tail}) {
      w.WriteByte(kTagString);
      w.WriteStringBytes(*text);
    }
    return std::nullopt;
  }));
  std::vector<uint8_t> bad = sink.bytes;
  // Random texts hardly compress: 60 MiB into the stream is well inside
  // the second.
  bad[kHeaderSize + (size_t{60} << 20)] ^= 0x01;
  MemorySource source(bad);
  std::vector<std::string> texts;
  Status failed = ReadStreamWith(source, true, [&](Reader& r) -> Status {
    const uint64_t passed_at = (1 + 4 + first.size()) + (1 + 4);
    r.WillPass(passed_at, passed_at + passed.size());
    return ReadTexts(r, 3, true, texts);
  });
  EXPECT_FALSE(failed) << failed->message;
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_TRUE(texts[0] == first);
  EXPECT_EQ(texts[1], "");
  EXPECT_EQ(texts[2], tail);
}

TEST(StreamSplitTest, DamageInsideASplitListFailsAsAnInOrderRead) {
  const std::vector<uint8_t> good = Write(MakeBig(40000, 3000), 0);
  // Find the text of one item deep in the list and one file's entry in the
  // map, and damage each in three ways: an unknown tag before it (or a key
  // length of 0), a length past the end, an unknown tag after it.
  auto find = [&](std::string_view text) {
    auto it = std::search(good.begin(), good.end(), text.begin(), text.end());
    EXPECT_NE(it, good.end());
    return static_cast<size_t>(it - good.begin());
  };
  for (size_t at : {find("item-31234"), find("/p/2345.php")}) {
    for (int damage = 0; damage < 3; ++damage) {
      std::vector<uint8_t> bad = good;
      const bool text = bad[at] == 'i';  // else a map key, with a u16 length
      const size_t after = at + (text ? 10 : 11);
      if (damage == 0) bad[text ? at - 5 : at - 2] = text ? 0x55 : 0x00;
      if (damage == 1) bad[at - 1] = 0x7F;
      if (damage == 2) bad[after] = 0x3F;
      const auto [split, in_order] = BothReads(bad);
      EXPECT_NE(split, "") << at << " " << damage;
      EXPECT_EQ(split, in_order) << at << " " << damage;
    }
  }
}

TEST(StreamSplitTest, DamagedEmptyListsFailAsAnInOrderRead) {
  // Empty lists are passed in line while the entries of a split list are
  // found: each damage to one must give what an in-order read gives.
  const std::vector<uint8_t> good = Write(MakeBig(40000, 3000), 0);
  const std::string name = "item-30000";  // its tags are an empty typed array of texts
  auto it = std::search(good.begin(), good.end(), name.begin(), name.end());
  ASSERT_NE(it, good.end());
  const size_t tags = static_cast<size_t>(it - good.begin()) + name.size() + 9;
  ASSERT_EQ(Hex(std::vector<uint8_t>(good.begin() + tags, good.begin() + tags + 6)),
            "10 03 00 00 00 00");
  const struct {
    size_t at;
    uint8_t byte;
  } damages[] = {
      {1, kTagNil},     // an element tag without a payload
      {1, kTagStruct},  // elements of a record, its ID read from the count
      {1, 0x3F},        // an unknown element tag
      {0, kTagList},    // a list whose count is read from the element tag on
      {0, kTagMap},     // a map likewise
      {2, 1},           // one text promised where the next field follows
      {5, 0xFF},        // a count past the end
  };
  for (const auto& damage : damages) {
    std::vector<uint8_t> bad = good;
    bad[tags + damage.at] = damage.byte;
    const auto [split, in_order] = BothReads(bad);
    EXPECT_EQ(split, in_order) << damage.at << " " << int{damage.byte};
  }
}

// Reads a plain stream's body from a copy whose bytes are zeroed as the
// reader says it is done with them, as the pages of a decompressed body are
// given back; `consumed` gets every position it says so with.
Status ReadGivingBack(const std::vector<uint8_t>& plain, Big& into, std::vector<size_t>& consumed) {
  std::vector<uint8_t> body(plain.begin() + kHeaderSize, plain.end());
  Reader r(body, true);
  r.SetParallel(true);
  size_t zeroed = 0;
  r.SetOnConsumed([&](size_t upto) {
    consumed.push_back(upto);
    if (upto > zeroed) std::fill(body.begin() + zeroed, body.begin() + upto, 0);
    zeroed = std::max(zeroed, upto);
  });
  if (Status failed = r.ReadSchemaTable()) return failed;
  return r.ReadInto(into);
}

TEST(StreamSplitTest, EntriesDecodedOnSeveralThreadsAreDoneWithAsTheyGo) {
  const Big big = MakeBig(40000, 3000, 40);
  const std::vector<uint8_t> good = Write(big, 0);
  const auto body_at = [&](std::string_view text) {
    return static_cast<size_t>(std::search(good.begin(), good.end(), text.begin(), text.end()) -
                               good.begin()) -
           kHeaderSize;
  };
  const size_t list_end = body_at("item-39999");
  // The bytes of a split list's first entries are done with while later
  // ones are still decoded, and never read again: the values are whole.
  // Which thread ends which run first is up to the scheduler: on a loaded
  // machine the first run can end last, and then all bytes go at once. So
  // every read must give whole values and positions in order, and one of a
  // few reads must give bytes back before the list's end.
  {
    bool early = false;
    for (int attempt = 0; attempt < 8 && !early; ++attempt) {
      Big back;
      std::vector<size_t> consumed;
      Status failed = ReadGivingBack(good, back, consumed);
      ASSERT_FALSE(failed) << failed->message;
      ExpectSame(back, big);
      ASSERT_FALSE(consumed.empty());
      EXPECT_TRUE(std::is_sorted(consumed.begin(), consumed.end()));
      early = consumed.front() < list_end;
    }
    EXPECT_TRUE(early) << "no read gave bytes back before the list's end";
  }
  // Damage late in the list, once earlier entries may be gone, fails the
  // read with what the damage is and where, not with what is left of the
  // bytes.
  for (const size_t item : {39990, 30000}) {
    std::vector<uint8_t> bad = good;
    const size_t at = kHeaderSize + body_at("item-" + std::to_string(item));
    bad[at - 5] = 0x55;  // an unknown tag for the item's name
    Big back;
    std::vector<size_t> consumed;
    Status failed = ReadGivingBack(bad, back, consumed);
    ASSERT_TRUE(failed) << item;
    EXPECT_NE(failed->message.find("unknown tag 0x55"), std::string::npos) << failed->message;
    EXPECT_NE(failed->message.find("slice element " + std::to_string(item) + ":"),
              std::string::npos)
        << failed->message;
  }
}

TEST(StreamSplitTest, BodyReadWhileEveryPoolWorkerIsHeldReadsBackWhole) {
  // The frames are decompressed on threads of the read's own, or by the
  // reading thread, and the runs of its large list by the reading thread
  // itself when no pool worker comes: a read does not wait for the pool.
  Big big = MakeBig(200000, 3000, 60);
  const std::vector<uint8_t> bytes = Write(big, 2);
  std::optional<EveryPoolWorkerHeld> held{std::in_place};
  ExpectReadsBack(bytes, big);
  held.reset();
}

TEST(StreamSplitTest, CountsThatDisagreeWithTheEntriesReadAsInOrder) {
  // Runs of a split list or map are decoded while its later entries are
  // still being found: a count promising more or fewer entries than follow
  // must still give what an in-order read gives.
  const std::vector<uint8_t> good = Write(MakeBig(40000, 3000), 0);
  auto count_at = [&](uint8_t tag, uint32_t count) {
    uint8_t head[5] = {tag};
    std::memcpy(head + 1, &count, 4);
    auto it = std::search(good.begin(), good.end(), head, head + 5);
    EXPECT_NE(it, good.end());
    return static_cast<size_t>(it - good.begin()) + 1;
  };
  for (const auto& [at, count] : {std::pair{count_at(kTagList, 40000), uint32_t{40000}},
                                  std::pair{count_at(kTagMap, 3000), uint32_t{3000}}}) {
    for (const uint32_t wrong : {count + 1, count - 1, count * 2, uint32_t{0xFFFFFFFF}}) {
      std::vector<uint8_t> bad = good;
      std::memcpy(bad.data() + at, &wrong, 4);
      const auto [split, in_order] = BothReads(bad);
      EXPECT_EQ(split, in_order) << count << " as " << wrong;
    }
  }
}

TEST(StreamSplitTest, DamagedOrMissingFramesFail) {
  const std::vector<uint8_t> good = Write(MakeBig(40000, 3000), 2);
  Big ignored;
  // A byte changed inside an early or a later frame fails its checksum,
  // and that failure wins over the decoding that stopped at the frame.
  for (const size_t at : {good.size() / 10, good.size() * 2 / 3}) {
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0x01;
    MemorySource damaged(bad);
    Status failed = ReadStream(damaged, ignored, true);
    ASSERT_TRUE(failed) << at;
    EXPECT_NE(failed->message.find("binser: decompressing"), std::string::npos)
        << at << ": " << failed->message;
  }
  // The last frames cut away: the body ends early.
  std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
  MemorySource shorter(cut);
  EXPECT_TRUE(ReadStream(shorter, ignored, true));
}

TEST(StreamSplitTest, BodyThatCompressesTooWellIsReadInPassing) {
  // Tens of megabytes of zeros compress to a few kilobytes: too little to
  // vouch for the memory, so the frames are decompressed as the read goes.
  Big big = MakeBig(10, 10);
  big.blob.assign(size_t{40} << 20, 0);
  big.blob.back() = 1;
  const std::vector<uint8_t> bytes = Write(big, 2);
  EXPECT_LT(bytes.size(), size_t{1} << 20);
  ExpectReadsBack(bytes, big);
  std::vector<uint8_t> bad = bytes;
  bad[bad.size() - 2] ^= 0x10;
  MemorySource damaged(bad);
  Big back;
  EXPECT_TRUE(ReadStream(damaged, back, true));
}

// The body of a compressed stream, decompressed: the schema table, then the
// root value.
std::vector<uint8_t> Decompressed(const std::vector<uint8_t>& stream) {
  std::span<const uint8_t> frames = std::span(stream).subspan(kHeaderSize);
  std::vector<uint8_t> out;
  while (!frames.empty()) {
    const size_t frame = ZSTD_findFrameCompressedSize(frames.data(), frames.size());
    const unsigned long long size = ZSTD_getFrameContentSize(frames.data(), frame);
    EXPECT_FALSE(ZSTD_isError(frame));
    EXPECT_LT(size, ZSTD_CONTENTSIZE_ERROR);
    if (ZSTD_isError(frame) || size >= ZSTD_CONTENTSIZE_ERROR) return {};
    const size_t at = out.size();
    out.resize(at + size);
    EXPECT_EQ(ZSTD_decompress(out.data() + at, size, frames.data(), frame), size);
    frames = frames.subspan(frame);
  }
  return out;
}

size_t FrameCount(const std::vector<uint8_t>& stream) {
  std::span<const uint8_t> frames = std::span(stream).subspan(kHeaderSize);
  size_t count = 0;
  for (; !frames.empty(); ++count) {
    const size_t frame = ZSTD_findFrameCompressedSize(frames.data(), frames.size());
    if (ZSTD_isError(frame)) return 0;
    frames = frames.subspan(frame);
  }
  return count;
}

TEST(StreamSplitTest, RunsCutAtEveryEntryGiveTheBytesOfOneWriter) {
  // A small map and list cut into runs of every length, so a run boundary
  // falls between every two entries. Large entries make runs that the
  // encoding threads compress themselves, small ones bytes the stream
  // copies; record types first met in a later run (one of them a large
  // run) are taken from it, and a run after it that met one of them, or
  // others, from its own encoding is encoded again.
  Big big;
  for (size_t f = 0; f < 9; ++f) {
    const size_t size = f % 3 == 0 ? 300000 : 10;
    big.by_file["/p/" + std::to_string(f) + ".php"].push_back(Item{
        std::string(size, static_cast<char>('a' + f)), static_cast<int64_t>(f), {"x"}, {}, {}, {}});
  }
  std::next(big.by_file.begin(), 3)->second.back().late = Late{3};
  std::next(big.by_file.begin(), 5)->second.back().last = Last{5};
  std::next(big.by_file.begin(), 7)->second.back().later = Later{"seven"};
  for (int64_t i = 0; i < 5; ++i) {
    big.items.push_back(std::make_shared<Item>(Item{"i", i, {}, {}, {}, {}}));
  }
  big.items[2] = std::make_shared<Item>(Item{"i", 2, {}, {}, Later{"two"}, {}});
  const std::vector<uint8_t> plain = WriteInOrder(big);
  const std::vector<uint8_t> body(plain.begin() + kHeaderSize, plain.end());
  for (size_t run = 1; run <= big.by_file.size(); ++run) {
    RecordingSink sink;
    Status failed = WriteStreamWith(sink, 2, true, [&](Writer& w) {
      w.SetParallel(true, run);
      return w.Encode(big);
    });
    ASSERT_FALSE(failed) << failed->message;
    EXPECT_TRUE(Decompressed(sink.bytes) == body) << "runs of " << run;
    // The schema table, the large entries' runs and what lies between.
    EXPECT_GE(FrameCount(sink.bytes), 4u) << "runs of " << run;
    ExpectReadsBack(sink.bytes, big);
  }
}

// The schemas a writer holds after the fields of `big` below kEnd.
template <size_t kEnd>
SchemaState SchemasAfter(const Big& big) {
  RecordingSink ignored;
  Writer w(&ignored, true);
  EXPECT_FALSE(w.EncodeRecordHead<kEnd>(big));
  return w.Schemas();
}

// The stream of `big` written as a head holding its fields below kSplit,
// encoded ahead, and the rest after it: with kTail, the fields from there
// are a part encoded ahead too, from the schemas `tail_from` (those it
// meets in the stream when none).
// With `own_threads`, that many threads of each part's own compress it.
template <size_t kSplit, size_t kTail = 0>
std::vector<uint8_t> WriteInParts(const Big& big, std::optional<SchemaState> tail_from = {},
                                  bool* tail_taken = nullptr,
                                  const std::shared_ptr<FrameSpool>& spool = nullptr,
                                  size_t own_threads = 0) {
  auto head = EncodeStreamPart(
      2, true, {}, [&](Writer& w) { return w.EncodeRecordHead<kSplit>(big); }, 0, spool,
      own_threads);
  EXPECT_TRUE(head) << head.error().message;
  std::optional<StreamPart> tail;
  if constexpr (kTail != 0) {
    tail = *EncodeStreamPart(
        2, true, tail_from ? *tail_from : SchemasAfter<kTail>(big),
        [&](Writer& w) { return w.EncodeRecordTail<kTail>(big); }, 1, spool, own_threads);
  }
  RecordingSink sink;
  const uint64_t tail_bytes = tail ? ContentBytes(*tail) : 0;
  std::optional<uint64_t> tail_at;
  Status failed = WriteStreamAfter(
      sink, std::move(*head),
      [&](Writer& w) {
        if constexpr (kTail == 0) {
          return w.EncodeRecordTail<kSplit>(big);
        } else {
          if (Status failed = w.EncodeRecordFields<kSplit, kTail>(big)) return failed;
          tail_at = w.BodyAt();
          const bool taken = w.AppendFrames(tail->from, tail->to, tail->frames);
          if (tail_taken != nullptr) *tail_taken = taken;
          if (!taken) tail_at.reset();
          return taken ? Status{} : w.EncodeRecordTail<kTail>(big);
        }
      },
      spool);
  EXPECT_FALSE(failed) << failed->message;
  if (tail_at) {
    // Where the writer said the tail went: after the schema table (the
    // first frame), the body's last bytes.
    const std::span<const uint8_t> frames = std::span(sink.bytes).subspan(kHeaderSize);
    const uint64_t table = ZSTD_getFrameContentSize(
        frames.data(), ZSTD_findFrameCompressedSize(frames.data(), frames.size()));
    EXPECT_EQ(table + *tail_at + tail_bytes, Decompressed(sink.bytes).size());
  }
  return sink.bytes;
}

TEST(StreamSplitTest, PartsEncodedAheadGiveTheBytesOfOneStream) {
  // Record types met first in the head (Item), and some only later.
  Big big = MakeBig(20000, 3000);
  std::next(big.by_file.begin(), 1500)->second.back().late = Late{5};
  std::next(big.by_file.begin(), 2000)->second.back().later = Later{"rest"};
  big.blob.assign(1000, 7);
  const std::vector<uint8_t> whole = Decompressed(Write(big, 2));
  bool taken = false;
  for (const std::vector<uint8_t>& bytes :
       {WriteInParts<0>(big), WriteInParts<1>(big), WriteInParts<2>(big), WriteInParts<3>(big),
        WriteInParts<1, 2>(big, {}, &taken), WriteInParts<0, 1>(big)}) {
    EXPECT_TRUE(Decompressed(bytes) == whole);
    ExpectReadsBack(bytes, big);
  }
  EXPECT_TRUE(taken);
  // A part encoded from other schemas than the stream holds there is left
  // out, and the writer encodes its fields itself.
  for (const SchemaState& other : {SchemasAfter<1>(big), SchemaState{}}) {
    taken = true;
    EXPECT_TRUE(Decompressed(WriteInParts<1, 2>(big, other, &taken)) == whole);
    EXPECT_FALSE(taken);
  }
  // Only a compressed stream has frames to keep, and a first part starts
  // from no schemas.
  EXPECT_FALSE(
      EncodeStreamPart(0, true, {}, [&](Writer& w) { return w.EncodeRecordHead<1>(big); }));
  auto late = EncodeStreamPart(2, true, SchemasAfter<1>(big), [](Writer&) { return Status{}; });
  ASSERT_TRUE(late);
  RecordingSink sink;
  EXPECT_TRUE(WriteStreamAfter(sink, std::move(*late), [](Writer&) { return Status{}; }));
}

// Parts whose frames threads of their own compress, as those encoded while
// other work keeps the pool busy, give the bytes of parts the pool
// compressed: a head of runs large enough to be frames of their own and a
// tail of chunks, each with one to three such threads, while every worker
// of the pool is held.
TEST(StreamSplitTest, PartsCompressedOnThreadsOfTheirOwnGiveTheBytesOfThePools) {
  const Big big = MakeBig(40000, 3000, 800);
  const std::vector<uint8_t> pooled = WriteInParts<1, 2>(big);
  std::optional<EveryPoolWorkerHeld> held{std::in_place};
  for (size_t own : {1, 2, 3}) {
    EXPECT_TRUE((WriteInParts<1, 2>(big, {}, nullptr, nullptr, own) == pooled)) << own;
  }
  held.reset();
  ExpectReadsBack(pooled, big);
}

// Bodies written side by side share their compressors: each stream, of
// any level, whole or in parts on threads of their own, has the bytes it
// has written alone, also when written on several stage threads at once.
TEST(StreamSplitTest, BodiesWrittenSideBySideGiveTheBytesOfEachAlone) {
  const Big big = MakeBig(20000, 2000, 400);
  const std::vector<std::vector<uint8_t>> alone = {
      Write(big, 1), Write(big, 2), Write(big, 3),
      WriteInParts<1, 2>(big, {}, nullptr, nullptr, 2)};
  constexpr size_t kWriters = 8;
  std::vector<std::vector<uint8_t>> written(kWriters);
  {
    base::TaskGroup writers;
    for (size_t i = 0; i < kWriters; ++i) {
      writers.RunLong([&, i] {
        const size_t kind = i % alone.size();
        written[i] = kind < 3 ? Write(big, static_cast<unsigned>(kind + 1))
                              : WriteInParts<1, 2>(big, {}, nullptr, nullptr, 2);
      });
    }
    writers.Wait();
  }
  for (size_t i = 0; i < kWriters; ++i) {
    EXPECT_TRUE(written[i] == alone[i % alone.size()]) << i;
  }
}

// Frames spooled to a file as they are made give the bytes of frames kept
// in memory, whether the kernel copies them into the written file or they
// are read back for another sink, and no file is left of the spool, also
// when the write fails.
TEST(StreamSplitTest, FramesSpooledToAFileGiveTheBytesOfFramesInMemory) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("binser_spool_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  EXPECT_FALSE(FrameSpool::In((dir / "missing").string()));
  std::shared_ptr<FrameSpool> spool = FrameSpool::In(dir.string());
  ASSERT_TRUE(spool);
  EXPECT_TRUE(fs::is_empty(dir));

  const Big big = MakeBig(40000, 3000);
  const auto encode = [&big](Writer& w) { return w.Encode(big); };
  const std::vector<uint8_t> whole = Write(big, 2);
  RecordingSink sink;
  ASSERT_FALSE(WriteStreamWith(sink, 2, true, encode, spool));
  EXPECT_TRUE(sink.bytes == whole);
  EXPECT_TRUE((WriteInParts<1, 2>(big, {}, nullptr, spool) == WriteInParts<1, 2>(big)));
  EXPECT_TRUE((WriteInParts<2>(big, {}, nullptr, spool) == WriteInParts<2>(big)));

  auto file = CreateAtomicFile((dir / "out.bin").string());
  ASSERT_TRUE(file);
  ASSERT_FALSE(WriteStreamWith(**file, 2, true, encode, spool));
  ASSERT_FALSE((*file)->Close());
  std::ifstream in(dir / "out.bin", std::ios::binary);
  const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
  EXPECT_TRUE(written == whole);

  auto failing = CreateAtomicFile((dir / "failed.bin").string());
  ASSERT_TRUE(failing);
  EXPECT_TRUE(WriteStreamWith(
      **failing, 2, true,
      [&big](Writer& w) {
        if (Status failed = w.Encode(big)) return failed;
        return Status(base::Error("stopped"));
      },
      spool));
  EXPECT_FALSE((*failing)->Abort());
  spool.reset();
  std::vector<std::string> left;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    left.push_back(e.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"out.bin"});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace testing
}  // namespace phpq::binser
