// Parse plus BuildTypeGraph over whole real files, beside the parse alone of
// the same files in the same run. MB/s is bytes_per_second; the slowest file
// of the build is printed once on stderr.
//
//   infer_bench [--corpus=DIR,DIR...] [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "infer/infer_context.h"
#include "parsecache/parse_text.h"

namespace {

namespace fs = std::filesystem;

// The default list of folders. main may replace it, but only before the first GetCorpus call,
// since the corpus is read from it once and a later change has no effect.
std::string g_corpus_dirs = "/usr/share/php/Symfony,/usr/share/php/Illuminate,/usr/share/wordpress";

using Corpus = phpq::bench::PhpCorpus;

// The static local is filled on the first call and shared by both benchmarks, so they work on the
// same texts in the same order.
const Corpus& GetCorpus() {
  static const Corpus corpus = phpq::bench::ReadPhpCorpus(g_corpus_dirs);
  return corpus;
}

void BM_Parse(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  // An empty corpus ends the benchmark here, which also keeps index 0 valid for the slowest-file
  // lookup in the build benchmark.
  if (corpus.texts.empty()) return state.SkipWithError("no corpus");
  for (auto _ : state) {
    for (const auto& text : corpus.texts) {
      auto file = phpq::parsecache::ParseText(text);
      benchmark::DoNotOptimize(file.get());
    }
  }
  // Each iteration goes over the whole corpus, so the bytes are corpus size times iterations: 10
  // iterations over 30 MB count as 300 MB.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(corpus.bytes));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseAndBuildTypeGraph(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  if (corpus.texts.empty()) return state.SkipWithError("no corpus");
  double slowest = 0;
  size_t slowest_index = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < corpus.texts.size(); ++i) {
      // The clock starts before the parse, so the slowest-file figure covers parse and build
      // together.
      const auto start = std::chrono::steady_clock::now();
      auto file = phpq::parsecache::ParseText(corpus.texts[i]);
      // The null symbol source means that types are worked out from the file alone, with no
      // project declarations to look up.
      auto graph = phpq::infer::BuildTypeGraph(corpus.paths[i], file->root, nullptr, false);
      benchmark::DoNotOptimize(graph.get());
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The maximum runs over all iterations, not per iteration, and on a tie the earlier file
      // stays.
      if (seconds > slowest) {
        slowest = seconds;
        slowest_index = i;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(corpus.bytes));
  state.counters["files"] = static_cast<double>(corpus.texts.size());
  std::fprintf(stderr, "slowest file: %s (%zu bytes, %.1f ms)\n",
               corpus.paths[slowest_index].c_str(), corpus.texts[slowest_index]->size(),
               slowest * 1e3);
}
BENCHMARK(BM_ParseAndBuildTypeGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // This has to run before the benchmarks, because the first GetCorpus call fixes the folders.
  g_corpus_dirs = phpq::bench::TakeCorpusArgument(&argc, argv, g_corpus_dirs);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
