// Throughput of a parallel map taken in input order (base::ParallelMapInOrder):
// a trivial function, and parsing a real code base (PHPQ_POOL_CORPUS, default
// Symfony and Composer) with 1, 2, 4 and 8 makers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/sched/parallel_stream.h"
#include "bench_corpus.h"
#include "parsecache/parse_text.h"

namespace {

using phpq::base::ParallelMapInOrder;
using phpq::base::StreamOptions;
namespace fs = std::filesystem;

void BM_TrivialItems(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  constexpr int kItems = 100000;
  std::vector<int> items(kItems);
  for (int i = 0; i < kItems; ++i) items[static_cast<size_t>(i)] = i;
  for (auto _ : state) {
    // The results are 1 to 100000 and add up to 5000050000, which is more than a 32-bit int can
    // hold.
    long sum = 0;
    ParallelMapInOrder(
        items, [](const int& in) { return std::optional<int>(in + 1); },
        [&sum](int& r) { sum += r; }, StreamOptions{.workers = workers});
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
// Wall time is what shows the gain from more workers; by default the library goes by the CPU time
// of the main thread, which leaves out work done on others.
BENCHMARK(BM_TrivialItems)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

using Corpus = phpq::bench::PhpCorpus;

// The folders are looked up and read on the first call only, so runs with different worker counts
// parse the same texts from memory.
const Corpus& GetCorpus() {
  static const Corpus corpus = phpq::bench::ReadPhpCorpus(phpq::bench::CorpusFolders(
      "PHPQ_POOL_CORPUS", "/usr/share/php/Symfony,/usr/share/php/Composer"));
  return corpus;
}

void BM_ParseCorpus(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  if (corpus.texts.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  const int workers = static_cast<int>(state.range(0));
  phpq::parsecache::ParseOptions options;
  // The mapping function captures these options by reference, so they are set up before the loop
  // and stay unchanged while it runs.
  options.mode = phpq::parsecache::ParseMode::kPooled;
  using Text = std::shared_ptr<const std::string>;
  for (auto _ : state) {
    size_t errors = 0;
    ParallelMapInOrder(
        corpus.texts,
        [&](const Text& text) {
          // Only the error count leaves this function. The parse result is a temporary that is
          // released at the end of the statement, so trees are not carried over to the summing
          // step.
          return std::optional<size_t>(phpq::parsecache::ParseText(text, options)->errors.size());
        },
        [&errors](size_t& r) { errors += r; }, StreamOptions{.workers = workers});
    benchmark::DoNotOptimize(errors);
  }
  // Together with UseRealTime this gives corpus bytes per second of wall time, which can be
  // compared directly between worker counts.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
  state.counters["files"] = static_cast<double>(corpus.texts.size());
}
BENCHMARK(BM_ParseCorpus)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
