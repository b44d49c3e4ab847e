// Readers iterate what the index handed out while writers replace files;
// the snapshot of the counts runs beside edge filing. Run under TSan too.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "symbols/symbol_index.h"

namespace phpq::symbols {
namespace {

// One class and 19 methods, m1 to m19, all in the same file. The round goes into every return
// type: FileOf(3, 5) gives App\C3, App\C3::m1 and so on, each returning "r5". Symbols of two
// rounds therefore never compare equal, so a refiling has something to replace, and a reader can
// tell which round an answer came from.
std::vector<SymbolPtr> FileOf(int file, int round) {
  std::vector<SymbolPtr> out;
  std::string path = "f" + std::to_string(file) + ".php";
  for (int i = 0; i < 20; ++i) {
    Symbol s;
    s.kind = i == 0 ? SymbolKind::kClass : SymbolKind::kMethod;
    s.file = path;
    s.namespace_name = "App";
    if (i == 0) {
      s.name = "C" + std::to_string(file);
      s.fqcn = "App\\" + s.name;
      s.set_extends(std::vector<std::string>{"App\\Base"});
    } else {
      s.owner_fqcn = "App\\C" + std::to_string(file);
      s.name = "m" + std::to_string(i);
      s.fqcn = s.owner_fqcn + "::" + s.name;
    }
    s.return_type = "r" + std::to_string(round);
    out.push_back(Share(std::move(s)));
  }
  return out;
}

TEST(SymbolIndexConcurrencyTest, ReadersIterateWhileWritersReplaceFiles) {
  SymbolIndex index;
  for (int f = 0; f < 8; ++f)
    index.ReplaceFileSymbols("f" + std::to_string(f) + ".php", FileOf(f, 0));
  std::atomic<bool> stop{false};
  std::vector<std::jthread> threads;
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      for (int round = 1; round < 200; ++round) {
        // The two writers walk the eight files one step apart, so no file belongs to one writer.
        // In round 7 writer 0 removes f7.php and writer 1 f0.php; later rounds file them again.
        int f = (round + w) % 8;
        if (round % 7 == 0) {
          index.RemoveFileSymbols("f" + std::to_string(f) + ".php");
        } else {
          index.ReplaceFileSymbols("f" + std::to_string(f) + ".php", FileOf(f, round));
        }
        RefEdge e;
        e.target_fqcn = "App\\C" + std::to_string(f);
        e.kind = RefKind::kTypeRef;
        // Two equal edges, from the one file that names this class. Filing the file again replaces
        // them, so the count stays at 2 however the writers interleave, which the end of the test
        // relies on.
        index.SetFileEdges("u" + std::to_string(f) + ".php", {e, e});
      }
    });
  }
  std::atomic<size_t> seen{0};
  for (int r = 0; r < 3; ++r) {
    threads.emplace_back([&] {
      // At least one round each, however late the thread starts: the
      // writers may be done by then.
      do {
        size_t n = 0;
        for (const SymbolPtr& s : index.All()) n += s->fqcn.size();
        for (const SymbolPtr& s : index.SymbolsInNamespace("app")) n += s->name.size();
        for (const SymbolPtr& s : index.MembersWithTraits("App\\C3")) n += s->name.size();
        for (const SymbolPtr& s : index.AllSubtypes("App\\Base")) n += s->name.size();
        for (const SymbolPtr& s : index.SearchByPrefix("c")) n += s->name.size();
        (void)index.InheritedMethod("App\\C2::m3");
        (void)index.OverridingMethods("App\\Base::m1");
        for (const auto& [key, counts] : index.SnapshotUsageCounts()) n += counts.type_refs;
        n += index.EdgesTo("App\\C1").size();
        seen += n;
      } while (!stop.load());
    });
  }
  // Threads 0 and 1 are the writers. Joining them before stop is raised keeps the readers running
  // through all the writing; clear() then joins the readers, as the destructor of a jthread does.
  threads[0].join();
  threads[1].join();
  stop = true;
  threads.clear();
  EXPECT_GT(seen.load(), 0u);
  for (const auto& [key, counts] : index.SnapshotUsageCounts()) EXPECT_EQ(counts.type_refs, 2);
}

// More readers than the index has read locks, so threads share one: each
// lookup made after a replacement was filed answers with that round or a
// later one, never an older Symbol.
TEST(SymbolIndexConcurrencyTest, LookupsAfterAChangeSeeIt) {
  SymbolIndex index;
  index.ReplaceFileSymbols("f0.php", FileOf(0, 0));
  std::atomic<int> filed{0};
  std::atomic<bool> stop{false};
  std::atomic<int> stale{0}, missing{0};
  std::vector<std::jthread> readers;
  for (int r = 0; r < 20; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        // Read before the lookups: the acquire pairs with the release store made after filing, so
        // that round is already in the index. Read afterwards, it could be newer than the answer
        // and count a right one as stale.
        const int at_least = filed.load(std::memory_order_acquire);
        const SymbolPtr m = index.Lookup("app\\c0::M1");
        const SymbolList all = index.LookupAll("App\\C0");
        // A replacement must show as one step. A gap between taking out the old class and filing
        // the new one would appear here as a null or an empty list.
        if (m == nullptr || all.size() != 1) {
          ++missing;
          continue;
        }
        if (std::stoi(m->return_type.substr(1)) < at_least) ++stale;
      }
    });
  }
  for (int round = 1; round <= 300; ++round) {
    index.ReplaceFileSymbols("f0.php", FileOf(0, round));
    filed.store(round, std::memory_order_release);
  }
  stop = true;
  readers.clear();
  EXPECT_EQ(stale.load(), 0);
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(index.Lookup("App\\C0::m1")->return_type, "r300");
}

}  // namespace
}  // namespace phpq::symbols
