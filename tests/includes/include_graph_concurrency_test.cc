#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace phpq::includes
