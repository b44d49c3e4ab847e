// Indexes a corpus as the index pass would (declarations, reference edges,
// include records, type graphs, scope trees), then saves the project cache
// and loads it back several times, printing the file sizes, what the
// snapshot holds and the best wall time of each step.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "includes/include_resolver.h"
#include "infer/fixture_symbols.h"
#include "infer/infer_context.h"
#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/reference_collector.h"
#include "symbols/scope_tree.h"
#include "symbols/symbol_index.h"
#include "typecache/cache_codecs.h"
#include "typecache/cache_files.h"

namespace {

namespace fs = std::filesystem;
using namespace phpq;

// How often each save or load runs; the fastest run is reported.
constexpr int kPasses = 5;

// Returns the shortest of the runs, since other load on the machine only adds time. fn runs
// kPasses times, so it must be repeatable, and what its last run leaves behind is what the code
// after it sees.
template <typename Fn>
double BestWallMs(Fn fn) {
  double best = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The first pass always sets best; its starting value of 0 would otherwise never be beaten.
    if (pass == 0 || ms < best) best = ms;
  }
  return best;
}

double Mb(uintmax_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main(int argc, char** argv) {
  const std::string folders = bench::TakeCorpusArgument(&argc, argv, "/usr/share/wordpress");
  const bench::PhpCorpus corpus = bench::ReadPhpCorpus(folders);
  if (corpus.paths.empty()) {
    std::fprintf(stderr, "cache_bench: no PHP files below %s\n", folders.c_str());
    return 2;
  }
  // Comes before the first save or load, as the cache files are written and read with these
  // codecs.
  typecache::RegisterCacheCodecs();

  // Keeps every parsed file until the end, because the second loop walks the same trees again.
  std::vector<parsecache::ParsedFilePtr> parsed;
  std::vector<symbols::FileSymbolList> declared;
  typecache::SymbolList all;
  includes::IncludeGraph deps;
  // This loop has to finish before the next one starts: references and type graphs of one file are
  // worked out against the symbols of all files.
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    parsed.push_back(parsecache::ParseText(corpus.texts[i]));
    declared.push_back(
        {corpus.paths[i], symbols::CollectSharedFileSymbols(corpus.paths[i], parsed[i]->root)});
    all.insert(all.end(), declared[i].symbols.begin(), declared[i].symbols.end());
    deps.Update(includes::BuildIncludeInfo(corpus.paths[i], parsed[i]->root));
  }
  symbols::SymbolIndex index;
  index.ReplaceFileSymbolsBatch(declared);
  infer::FixtureSymbols source;
  for (const symbols::SymbolPtr& s : all) source.Add(*s);
  typecache::EdgeMap edges;
  typecache::CacheStore types;
  typecache::ScopeTreeMap scopes;
  size_t edge_count = 0, expr_types = 0, var_types = 0, scope_count = 0;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    const std::string& path = corpus.paths[i];
    // Creates the entry even for a file without references, so edges has one key per file.
    auto& list = edges[path];
    for (symbols::RefEdge& e : symbols::CollectReferences(path, parsed[i]->root, &index, {})) {
      list.push_back(std::make_shared<const symbols::RefEdge>(std::move(e)));
    }
    edge_count += list.size();
    auto graph = infer::BuildTypeGraph(path, parsed[i]->root, &source, false);
    // The counts are taken before the graph is moved into types, after which the pointer can no
    // longer be used. The tree below is handled in the same order.
    expr_types += graph->Vertices().size();
    var_types += graph->VarBindings().size();
    types.Put(path, std::move(graph));
    auto tree = symbols::BuildScopeTree(path, parsed[i]->root, declared[i].symbols);
    scope_count += tree->nodes().size();
    scopes[path] = std::move(tree);
  }

  const fs::path dir = fs::temp_directory_path() / ("cache_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  typecache::CacheFiles files(dir.string());
  // Shared by all the steps and looked at once after the last. While it holds an error the
  // remaining saves do nothing, so a failed save is not repeated.
  typecache::Status failed;
  const double save_ms = BestWallMs([&] {
    if (!failed) failed = files.SaveSnapshot(all, edges, &types, &scopes, deps, {}, {});
  });
  const double aux_ms = BestWallMs([&] {
    if (!failed) failed = files.SaveAuxiliary(&scopes, deps, {}, {});
  });
  size_t loaded_graphs = 0;
  // Reads what the saves above left on disk, so it must follow them. The loaded snapshot is local
  // to the lambda, so the time includes releasing it.
  const double load_ms = BestWallMs([&] {
    auto loaded = files.LoadSnapshot();
    // Two checks are needed: the call itself can fail, or it can succeed and hold no snapshot.
    if (!loaded || !*loaded) {
      failed = base::Error("the snapshot did not load");
      return;
    }
    loaded_graphs = (*loaded)->types ? (*loaded)->types->Len() : 0;
  });
  // Both sizes must be read before the next save, which writes a smaller snapshot to the same
  // path.
  const uintmax_t full_bytes = fs::file_size(files.SnapshotPath());
  const uintmax_t aux_bytes = fs::file_size(files.AuxiliaryPath());
  // The same index without type graphs and scope trees, for comparison.
  const double bare_save_ms = BestWallMs([&] {
    // This overload takes neither graphs nor scope trees. The load after it therefore measures the
    // smaller snapshot.
    if (!failed) failed = files.SaveSnapshot(all, edges, deps, {}, {});
  });
  const uintmax_t bare_bytes = fs::file_size(files.SnapshotPath());
  const double bare_load_ms = BestWallMs([&] {
    auto loaded = files.LoadSnapshot();
    if (!loaded || !*loaded) failed = base::Error("the snapshot did not load");
  });
  if (failed) {
    std::fprintf(stderr, "cache_bench: %s\n", failed->message.c_str());
    fs::remove_all(dir);
    return 1;
  }
  size_t records = 0;
  deps.ForEach([&records](const std::string&, const includes::IncludeInfo&) {
    ++records;
    return true;
  });
  std::printf("files %zu (%.1f MB of PHP), symbols %zu, edges %zu, include records %zu\n",
              corpus.paths.size(), Mb(corpus.bytes), all.size(), edge_count, records);
  std::printf(
      "type graphs %zu (%zu expression and %zu variable entries), scope trees %zu (%zu scopes)\n",
      types.Len(), expr_types, var_types, scopes.size(), scope_count);
  std::printf("snapshot %.2f MB (level 2), auxiliary file %.2f MB (level 0)\n", Mb(full_bytes),
              Mb(aux_bytes));
  std::printf(
      "best of %d: save snapshot %.0f ms, save auxiliary %.0f ms, load both %.0f ms (%zu type "
      "graphs)\n",
      kPasses, save_ms, aux_ms, load_ms, loaded_graphs);
  std::printf("without type graphs and scope trees: snapshot %.2f MB, save %.0f ms, load %.0f ms\n",
              Mb(bare_bytes), bare_save_ms, bare_load_ms);
  fs::remove_all(dir);
  return 0;
}
