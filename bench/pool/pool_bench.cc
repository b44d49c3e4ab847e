// Worker pool throughput: a trivial function, and parsing a real code base
// (PHPQ_POOL_CORPUS, default Symfony and Composer) with 1, 2, 4 and 8 workers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_corpus.h"
#include "parsecache/parse_text.h"
#include "workspace/worker_pool.h"

namespace {

using phpq::base::Result;
namespace fs = std::filesystem;

void BM_TrivialItems(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  constexpr int kItems = 100000;
  for (auto _ : state) {
    auto pool = phpq::workspace::WorkerPool<int, int>::StartWorkers(
        {}, workers, [](std::stop_token, int& in) -> Result<int> { return in + 1; });
    std::jthread producer([&] {
      for (int i = 0; i < kItems; ++i) pool->Submit(i);
      pool->Close();
    });
    long sum = 0;
    while (auto r = pool->NextResult()) sum += *r;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TrivialItems)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

using Corpus = phpq::bench::PhpCorpus;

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
  options.mode = phpq::parsecache::ParseMode::kPooled;
  using Text = std::shared_ptr<const std::string>;
  for (auto _ : state) {
    auto pool = phpq::workspace::WorkerPool<Text, size_t>::StartWorkers(
        {}, workers, [&](std::stop_token, Text& text) -> Result<size_t> {
          return phpq::parsecache::ParseText(text, options)->errors.size();
        });
    std::jthread producer([&] {
      for (const auto& text : corpus.texts) pool->Submit(text);
      pool->Close();
    });
    size_t errors = 0;
    while (auto r = pool->NextResult()) errors += *r;
    benchmark::DoNotOptimize(errors);
  }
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
