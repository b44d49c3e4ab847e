/*
 * Calls one ParseCache from many threads and checks that they share results, drop outdated ones
 * and never hang. The hook of the fake parser makes the timing repeatable: it slows a parse down,
 * or holds it at a Gate while the test changes the entry. The hook is a plain std::function that
 * parses read without a lock, so each test sets it before starting its threads. Results are read
 * only after the threads that write them are joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "fake_parse.h"
#include "parsecache/parse_cache.h"

namespace phpq::parsecache {
namespace {

using testing::FakeParser;
using testing::Gate;

class ParseCacheConcurrencyTest : public testing::CacheFixture {
 protected:
  ParseCacheConcurrencyTest() : CacheFixture("conc") {}
};

TEST_F(ParseCacheConcurrencyTest, SixteenThreadsShareOneParsePerFile) {
  constexpr int kThreads = 16;
  constexpr int kFiles = 8;
  std::vector<std::string> paths;
  for (int f = 0; f < kFiles; ++f) paths.push_back(File(std::to_string(f) + ".php", "f"));
  // Slow parses so that the threads really meet on the same entries.
  fake_.hook = [](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };

  std::vector<std::vector<ParsedFilePtr>> got(kThreads, std::vector<ParsedFilePtr>(kFiles));
  std::barrier start(kThreads);
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kFiles; ++i) {
        // Each thread starts at another file and wraps round: thread 3 takes 3 to 7 and then 0 to
        // 2. With 16 threads and 8 files, two threads start on each file.
        int f = (t + i) % kFiles;
        auto r = cache_.GetParse(paths[f], 0);
        if (r) got[t][f] = *r;
      }
    });
  }
  // Destroying a jthread joins it, so from here on the counts and the result table are final.
  threads.clear();
  EXPECT_EQ(fake_.calls, kFiles);
  for (int f = 0; f < kFiles; ++f) {
    ASSERT_NE(got[0][f], nullptr);
    // Equal pointers mean one shared object; equal text alone would not show that, since every
    // file holds the same byte.
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t][f], got[0][f]);
  }
}

TEST_F(ParseCacheConcurrencyTest, TouchedFileIsNotParsedAgainByAnyThread) {
  constexpr int kThreads = 16;
  std::string path = File("t.php", "same bytes");
  ParsedFilePtr first = *cache_.GetParse(path, 0);
  // Only the file time changes, by five seconds. The cache can therefore not answer from the time
  // alone and has to find that the bytes are the same.
  std::filesystem::last_write_time(
      path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  std::vector<ParsedFilePtr> got(kThreads);
  std::barrier start(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        got[t] = *cache_.GetParse(path, 0);
      });
    }
  }
  EXPECT_EQ(fake_.calls, 1);
  for (const ParsedFilePtr& r : got) EXPECT_EQ(r, first);
}

TEST_F(ParseCacheConcurrencyTest, NewTextDuringParseDiscardsTheStaleResult) {
  Gate entered, release;
  fake_.hook = [&](const std::string& text) {
    // Only the parse of the old text is held; the parse of the new text passes straight through.
    if (text == "old") {
      entered.Open();
      release.Wait();
    }
  };
  cache_.SetText("/e.php", 0, "old");
  ParsedFilePtr a, b;
  std::jthread parser([&] { a = *cache_.GetParse("/e.php", 0); });
  entered.Wait();
  std::jthread waiter([&] { b = *cache_.GetParse("/e.php", 0); });
  // Gives the waiter time to join the parse in flight. The checks hold as well if it comes later,
  // because it then gets the new text.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The new text must be in place before the gate opens, or the old parse could finish as a valid
  // result and a would hold the old text.
  cache_.SetText("/e.php", 0, "new");
  release.Open();
  parser.join();
  waiter.join();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(FakeParser::TextOf(a), "new");
  EXPECT_EQ(a, b);
  EXPECT_EQ(FakeParser::TextOf(*cache_.Peek("/e.php", 0)), "new");
}

TEST_F(ParseCacheConcurrencyTest, DroppedEntryInFlightIsParsedAgain) {
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear);
    cache_.Clear();
    fake_.calls = 0;
    std::string path = File("d.php", "disk");
    Gate entered, release;
    std::atomic<bool> first{true};
    fake_.hook = [&](const std::string&) {
      // The exchange yields true once, so the first parse blocks and the repeated one runs
      // through.
      if (first.exchange(false)) {
        entered.Open();
        release.Wait();
      }
    };
    ParsedFilePtr a;
    std::optional<ParsedFilePtr> peeked;
    std::jthread parser([&] { a = *cache_.GetParse(path, 0); });
    entered.Wait();
    // Peek waits while the parse is in flight and is woken by the drop.
    std::jthread peeker([&] { peeked = cache_.Peek(path, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (clear) {
      cache_.Clear();
    } else {
      cache_.Invalidate(path);
    }
    // The first parse is still held at this point, so a Peek that waited for it to end, not for
    // the drop, would hang in this join.
    peeker.join();
    release.Open();
    parser.join();
    // One parse was cut off from its entry by the drop and one replaced it; Peek adds none.
    EXPECT_EQ(fake_.calls, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(*cache_.Peek(path, 0), a);
    // The peek either ran before the drop and waited, or after it.
    if (peeked) {
      EXPECT_EQ(*peeked, a);
    }
    // The hook refers to the gates and the flag of this round, so it is taken out before they are
    // destroyed.
    fake_.hook = nullptr;
  }
}

TEST_F(ParseCacheConcurrencyTest, MixedOperationsNeverHangOrServeWrongText) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 400;
  std::vector<std::string> paths;
  for (int f = 0; f < 4; ++f) paths.push_back(File(std::to_string(f) + ".php", "disk"));
  std::atomic<int> bad{0};
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string& p = paths[(t + i) % paths.size()];
        // Any nine rounds in a row take a thread through each value once, and 6, 7 and 8 fall to
        // the default, so a third of the rounds parse. The factor 7 sets the threads apart: in
        // round 0 thread 0 invalidates while thread 1 gets 7 and parses.
        switch ((t * 7 + i) % 9) {
          case 0:
            cache_.Invalidate(p);
            break;
          case 1:
            if (i % 50 == 0) cache_.Clear();
            break;
          case 2:
            cache_.SetText(p, 0, "buf" + std::to_string(t));
            break;
          case 3:
            cache_.MarkOpen(p);
            cache_.MarkClosed(p);
            break;
          case 4:
            (void)cache_.PruneClosed();
            break;
          case 5:
            (void)cache_.Peek(p, 0);
            break;
          default: {
            auto r = cache_.GetParse(p, i % 2 ? 0 : 80);
            // Another thread may set or drop the text at any time, so both the disk text and any
            // thread's buffer are right answers.
            if (!r ||
                (FakeParser::TextOf(*r) != "disk" && FakeParser::TextOf(*r).rfind("buf", 0) != 0))
              ++bad;
          }
        }
      }
    });
  }
  threads.clear();
  EXPECT_EQ(bad, 0);
  // Four paths at the two levels 0 and 80 make at most eight keys.
  EXPECT_LE(cache_.Len(), 8u);
}

}  // namespace
}  // namespace phpq::parsecache
