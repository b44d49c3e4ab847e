#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "includes/include_graph.h"

namespace phpq::includes {
namespace {

// Writers keep replacing records while readers query; every answer a reader
// gets must be one that some complete record produced.
TEST(IncludeGraphConcurrencyTest, QueriesSeeWholeUpdates) {
  IncludeGraph g;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < 4; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < 2000; ++i) {
        IncludeInfo info;
        info.path = "/w" + std::to_string(w) + ".php";
        info.static_includes = {"/lib.php", "/lib" + std::to_string(i % 3) + ".php"};
        info.include_entry_constants["/lib.php"] = {{"root", "/srv"}};
        if (i % 2 == 0) info.exported_constants = {{"dir", "/srv/w"}};
        g.Update(info);
        if (i % 100 == 50) g.Remove(info.path);
      }
    });
  }
  for (int r = 0; r < 4; ++r) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        for (const std::string& p : g.IncludersOf("/lib.php")) EXPECT_EQ(p.rfind("/w", 0), 0u);
        IncludeGraph::EntryConstants ec = g.EntryConstantsFor("/lib.php");
        if (ec.contributed) {
          EXPECT_EQ(ec.constants, (ConstantMap{{"root", "/srv"}}));
        }
        EXPECT_LE(g.TransitiveIncludes("/w0.php").size(), 2u);
        g.ForEachAbsoluteExporter([](const std::string&, const IncludeInfo& rec) {
          EXPECT_FALSE(rec.exported_constants.empty());
          return true;
        });
      }
    });
  }
  for (int w = 0; w < 4; ++w) threads[w].join();
  stop = true;
  for (size_t t = 4; t < threads.size(); ++t) threads[t].join();
  for (int w = 0; w < 4; ++w) EXPECT_TRUE(g.Has("/w" + std::to_string(w) + ".php"));
}

// One writer revises a record in place, patching entries that share one
// map, while readers copy the record and read their copies without the
// lock: a copy keeps the constants it was taken with.
TEST(IncludeGraphConcurrencyTest, CopiesKeepTheirConstantsWhileRevisionsPatch) {
  IncludeGraph g;
  const std::vector<std::string> targets = {"/x.php", "/y.php", "/z.php"};
  IncludeInfo first;
  first.path = "/i.php";
  first.static_includes = targets;
  const SharedConstants shared = ConstantMap{{"n", "0"}};
  for (const std::string& t : targets) first.include_entry_constants[t] = shared;
  g.Update(first);
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        std::optional<IncludeInfo> copy = g.Get("/i.php");
        ASSERT_TRUE(copy);
        // Every entry of one record took the same patches.
        const std::string n = copy->include_entry_constants.at("/x.php").at("n");
        for (const std::string& t : targets) {
          EXPECT_EQ(copy->include_entry_constants.at(t), (ConstantMap{{"n", n}}));
        }
      }
    });
  }
  for (int i = 1; i <= 2000; ++i) {
    IncludeRevision revision;
    revision.info.path = "/i.php";
    revision.info.static_includes = targets;
    revision.base = g.Shared("/i.php");
    revision.patches.push_back({{"n", std::to_string(i)}});
    for (const std::string& t : targets) revision.patched.emplace_back(t, 0);
    g.Revise(std::move(revision));
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(g.Get("/i.php")->include_entry_constants.at("/z.php"), (ConstantMap{{"n", "2000"}}));
}

}  // namespace
}  // namespace phpq::includes
