#include "infer/kept_scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "infer/infer_context.h"
#include "infer/type_graph.h"
#include "parse_helpers.h"
#include "typecache/flat_records.h"

namespace phpq::infer {
namespace {

std::atomic<int> live{0};

struct Counted {
  Counted() { ++live; }
  ~Counted() { --live; }
  int value = 0;
  std::vector<int> room;
};

// A lease taken inside another of the same kind on one thread gets scratch
// of its own, freed with it; the outer one's kept scratch is untouched.
TEST(KeptScratchTest, ALeaseInsideAnotherGetsScratchOfItsOwn) {
  ReleaseKeptScratch();
  const int before = live.load();
  {
    const KeptScratch<Counted>::Lease outer = KeptScratch<Counted>::Take();
    outer->value = 3;
    {
      const KeptScratch<Counted>::Lease inner = KeptScratch<Counted>::Take();
      EXPECT_NE(&*inner, &*outer);
      EXPECT_EQ(inner->value, 0);
      inner->value = 9;
      EXPECT_EQ(live.load(), before + 2);
    }
    EXPECT_EQ(live.load(), before + 1);
    EXPECT_EQ(outer->value, 3);
  }
  EXPECT_EQ(KeptScratch<Counted>::Take()->value, 3);
  ReleaseKeptScratch();
  EXPECT_EQ(live.load(), before);
}

// A thread keeps its scratch from lease to lease; a release frees it unless
// the thread uses it at the moment, and the next lease makes it anew; a
// thread's end frees what it kept.
TEST(KeptScratchTest, KeptUntilReleasedUnlessInUse) {
  ReleaseKeptScratch();
  const int before = live.load();
  KeptScratch<Counted>::Take()->value = 7;
  EXPECT_EQ(KeptScratch<Counted>::Take()->value, 7);
  EXPECT_EQ(live.load(), before + 1);
  ReleaseKeptScratch();
  EXPECT_EQ(live.load(), before);
  EXPECT_EQ(KeptScratch<Counted>::Take()->value, 0);

  {
    // In use here while another thread releases: it stays, whole.
    const KeptScratch<Counted>::Lease held = KeptScratch<Counted>::Take();
    held->value = 9;
    std::thread([] { ReleaseKeptScratch(); }).join();
    EXPECT_EQ(held->value, 9);
  }
  EXPECT_EQ(KeptScratch<Counted>::Take()->value, 9);

  std::thread([] { KeptScratch<Counted>::Take()->value = 1; }).join();
  EXPECT_EQ(live.load(), before + 1);  // this thread's alone
}

// Threads using their scratch while others release it again and again each
// find their own, made anew or as they left it.
TEST(KeptScratchTest, ReleasesBesideThreadsThatUseTheirScratch) {
  constexpr int kThreads = 6;
  std::atomic<bool> stop{false};
  std::atomic<int> releases{0};
  std::atomic<int> wrong{0};
  std::thread releaser([&] {
    while (!stop.load()) {
      ReleaseKeptScratch();
      ++releases;
    }
  });
  std::vector<std::thread> users;
  for (int t = 1; t <= kThreads; ++t) {
    users.emplace_back([&, t] {
      while (releases.load() == 0) std::this_thread::yield();
      for (int round = 0; round < 100000; ++round) {
        const KeptScratch<Counted>::Lease scratch = KeptScratch<Counted>::Take();
        if (scratch->value != 0 && scratch->value != t) ++wrong;
        scratch->value = t;
        scratch->room.assign(16, t);
      }
    });
  }
  for (std::thread& user : users) user.join();
  stop = true;
  releaser.join();
  EXPECT_GT(releases.load(), 1);
  EXPECT_EQ(wrong.load(), 0);
}

// A type graph built after the walks' and the builds' kept scratch went is
// the graph built before.
TEST(KeptScratchTest, GraphsBuiltAfterAReleaseAreTheSame) {
  const std::string code =
      "<?php\n"
      "/** @var int|string $v */\n"
      "$v = f();\n"
      "function g(?array $a, $b) {\n"
      "  if (isset($a['k']) && $b instanceof Foo) { $c = $a['k']; $b->m(); }\n"
      "  foreach ($a ?? [] as $k => $x) { $d[] = $x . $k; }\n"
      "  return $c ?? $d;\n"
      "}\n";
  auto parsed = testing::Parse(code);
  const auto before = BuildTypeGraph("/src/x.php", parsed.root(), nullptr, false);
  ReleaseKeptScratch();
  const auto after = BuildTypeGraph("/src/x.php", parsed.root(), nullptr, false);
  EXPECT_FALSE(before->Vertices().empty());
  EXPECT_EQ(typecache::TypeGraphRecordOf(*after), typecache::TypeGraphRecordOf(*before));
}

}  // namespace
}  // namespace phpq::infer
