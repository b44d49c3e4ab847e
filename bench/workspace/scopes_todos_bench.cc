// Scope-tree building and TODO scanning over the parsed files of a real code
// base (parsing left out): MB/s of source text.
//
//   scopes_todos_bench [--corpus=DIR,DIR...] [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "parsecache/parse_text.h"
#include "symbols/scope_tree.h"
#include "workspace/todo_scanner.h"

namespace {

// Filled once by LoadCorpus before the benchmarks run and only read after that, so both benchmarks
// work on the same parsed files.
std::vector<phpq::parsecache::ParsedFilePtr> g_files;
int64_t g_bytes = 0;

// Appends the ".php" files below each directory of a comma-separated list to g_files; "/a,/b"
// gives two walks in that order.
void LoadCorpus(const std::string& dirs) {
  std::stringstream list(dirs);
  std::string dir;
  while (std::getline(list, dir, ',')) {
    std::error_code ec;
    // A missing directory or a failed step is reported in ec instead of thrown; it ends this
    // directory's walk, keeps the files already read and goes on to the next directory.
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->path().extension() != ".php" || !it->is_regular_file()) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Counted before the move below, which leaves the size of text unspecified.
      g_bytes += static_cast<int64_t>(text.size());
      g_files.push_back(phpq::parsecache::ParseText(std::move(text)));
    }
  }
}

void BM_BuildScopeTrees(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& f : g_files) {
      auto tree = phpq::symbols::BuildScopeTree("/bench/file.php", f->root, {});
      benchmark::DoNotOptimize(tree);
    }
  }
  // Each iteration covers the whole corpus, so 3 iterations over 2,000,000 bytes count as
  // 6,000,000.
  state.SetBytesProcessed(state.iterations() * g_bytes);
}
BENCHMARK(BM_BuildScopeTrees)->Unit(benchmark::kMillisecond);

void BM_ScanTodos(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& f : g_files) {
      auto items = phpq::workspace::ScanTodos(f->root, *f->text, {});
      benchmark::DoNotOptimize(items);
    }
  }
  state.SetBytesProcessed(state.iterations() * g_bytes);
}
BENCHMARK(BM_ScanTodos)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string corpus = "/usr/share/wordpress";
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus=", 9) == 0) {
      // The prefix is 9 characters long, so "--corpus=/a,/b" leaves "/a,/b"; a later one replaces
      // an earlier one.
      corpus = argv[i] + 9;
    } else {
      rest.push_back(argv[i]);
    }
  }
  LoadCorpus(corpus);
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
