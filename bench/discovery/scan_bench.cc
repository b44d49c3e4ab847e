// A project scan over a real tree: the directory walk with its stats, and
// the checks of the path tests the cache check runs on every cached path.
//
//   scan_bench [--root=DIR] [benchmark flags]     (default /usr/share/php)
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_corpus.h"
#include "discovery/php_files.h"
#include "discovery/project_scan.h"

namespace {

std::string g_root;

void BM_ScanProject(benchmark::State& state) {
  size_t files = 0;
  for (auto _ : state) {
    auto scan = phpq::discovery::ScanProject(g_root);
    if (!scan) {
      state.SkipWithError(scan.error().message.c_str());
      return;
    }
    files = scan->files.size();
    benchmark::DoNotOptimize(scan);
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ScanProject)->Unit(benchmark::kMillisecond)->UseRealTime();

// InExcludedDir and InHiddenDir of every file and directory a scan lists.
void BM_PathTests(benchmark::State& state) {
  auto scan = phpq::discovery::ScanProject(g_root);
  if (!scan) {
    state.SkipWithError(scan.error().message.c_str());
    return;
  }
  std::vector<std::string> paths = scan->files;
  for (const auto& [dir, time] : scan->dirMTimes) paths.push_back(dir);
  for (auto _ : state) {
    size_t hits = 0;
    for (const std::string& p : paths) {
      hits += phpq::discovery::InExcludedDir(p) ? 1 : 0;
      hits += phpq::discovery::InHiddenDir(p) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_PathTests)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  g_root = phpq::bench::TakeArgument(&argc, argv, "--root=", "/usr/share/php");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
