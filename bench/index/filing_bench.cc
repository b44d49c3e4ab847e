// Files the Symbols and reference edges of an existing project cache's
// snapshot into new symbol indexes as a warm start does (AddSymbols and
// SetPreparedEdges on all processors, the edges made ready by
// PreparedEdgesOf), several times, and prints the best wall time of each
// step and the heap each index holds:
//   filing_bench CACHE_DIR [PASSES]
// The snapshot is read once, before the passes; its texts are interned by
// then, so a pass times the filing alone.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "base/allocator_tuning.h"
#include "base/sched/parallel.h"
#include "symbols/symbol_index.h"
#include "typecache/cache_codecs.h"
#include "typecache/cache_files.h"
#include "typecache/cache_store.h"
#include "typecache/loaded_edges.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double HeapInUseMb() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

struct Times {
  double symbols_ms = 0;
  double prepare_ms = 0;
  double edges_ms = 0;
  double heap_symbols_mb = 0;
  double heap_edges_mb = 0;
};

// One pass into a new index, apart so that callgrind can count it alone
// (--toggle-collect=*FilingPass*).
[[gnu::noinline]] Times FilingPass(const phpq::symbols::SymbolList& symbols,
                                   const phpq::typecache::LoadedEdgeMap& edges) {
  using namespace phpq;
  Times t;
  typecache::LoadedEdgeMap copy = edges;
  std::optional<symbols::SymbolIndex> index;
  index.emplace();
  const double heap_before = HeapInUseMb();
  auto start = Clock::now();
  index->AddSymbols(symbols, base::ParallelFor);
  t.symbols_ms = MsSince(start);
  t.heap_symbols_mb = HeapInUseMb() - heap_before;
  start = Clock::now();
  symbols::PreparedEdges prepared = typecache::PreparedEdgesOf(std::move(copy));
  t.prepare_ms = MsSince(start);
  const double heap_before_edges = HeapInUseMb();
  start = Clock::now();
  index->SetPreparedEdges(std::move(prepared), base::ParallelFor);
  t.edges_ms = MsSince(start);
  t.heap_edges_mb = HeapInUseMb() - heap_before_edges;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  phpq::base::TuneAllocator();
  using namespace phpq;
  if (argc < 2) {
    std::fprintf(stderr, "usage: filing_bench CACHE_DIR [PASSES]\n");
    return 2;
  }
  const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  typecache::RegisterCacheCodecs();
  const typecache::CacheFiles files(argv[1]);
  symbols::SymbolList symbols;
  typecache::LoadedEdgeMap edges;
  typecache::SnapshotLoadHooks hooks;
  hooks.symbols = [&](symbols::SymbolList list) { symbols = std::move(list); };
  hooks.edges = [&](typecache::LoadedEdgeMap map) { edges = std::move(map); };
  hooks.scopes = [](typecache::ScopeTreeMap) {};
  hooks.deps = [](typecache::IncludeRecordMap) {};
  hooks.auxiliary_applied = [] {};
  hooks.proceed = [] { return true; };
  auto loaded = files.LoadSnapshotForIndex(typecache::CacheStore::kIdleCapacity, &hooks);
  if (!loaded || !*loaded) {
    std::fprintf(stderr, "filing_bench: no snapshot in %s\n", argv[1]);
    return 1;
  }
  loaded = {};
  size_t edge_count = 0;
  for (const auto& [path, list] : edges) edge_count += list.size();
  std::printf("symbols %zu, files with edges %zu, edges %zu\n", symbols.size(), edges.size(),
              edge_count);

  Times best;
  for (int pass = 0; pass < passes; ++pass) {
    const Times t = FilingPass(symbols, edges);
    if (pass == 0 || t.symbols_ms < best.symbols_ms) best.symbols_ms = t.symbols_ms;
    if (pass == 0 || t.prepare_ms < best.prepare_ms) best.prepare_ms = t.prepare_ms;
    if (pass == 0 || t.edges_ms < best.edges_ms) best.edges_ms = t.edges_ms;
    best.heap_symbols_mb = t.heap_symbols_mb;
    best.heap_edges_mb = t.heap_edges_mb;
  }
  std::printf(
      "best of %d passes: AddSymbols %.1f ms, PreparedEdgesOf %.1f ms, SetPreparedEdges %.1f ms\n"
      "heap held by the index: symbols %.1f MB, edges %.1f MB\n",
      passes, best.symbols_ms, best.prepare_ms, best.edges_ms, best.heap_symbols_mb,
      best.heap_edges_mb);
  return 0;
}
