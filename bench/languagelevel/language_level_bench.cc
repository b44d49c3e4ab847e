// The language-level scan beside the parse of the same files
// (PHPQ_SCAN_CORPUS, default Symfony and Illuminate): over all trees parsed
// beforehand (far more than the caches hold), and over each tree just after
// its parse, as the editor front runs it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "parsecache/parse_text.h"
#include "workspace/language_level.h"

namespace {

namespace fs = std::filesystem;
using phpq::parsecache::ParsedFilePtr;

struct Corpus : phpq::bench::PhpCorpus {
  std::vector<ParsedFilePtr> parsed;
};

const Corpus& GetCorpus() {
  static const Corpus corpus = [] {
    Corpus c{phpq::bench::ReadPhpCorpus(phpq::bench::CorpusFolders(
                 "PHPQ_SCAN_CORPUS", "/usr/share/php/Symfony,/usr/share/php/Illuminate")),
             {}};
    for (const auto& text : c.texts) c.parsed.push_back(phpq::parsecache::ParseText(text));
    return c;
  }();
  return corpus;
}

void BM_Parse(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  for (auto _ : state) {
    for (const auto& text : c.texts) {
      benchmark::DoNotOptimize(phpq::parsecache::ParseText(text)->root);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ScanLanguageLevel(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  for (auto _ : state) {
    size_t reports = 0;
    for (const auto& parsed : c.parsed) {
      reports +=
          phpq::workspace::ScanLanguageLevel(static_cast<int>(state.range(0)), parsed->root).size();
    }
    benchmark::DoNotOptimize(reports);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_ScanLanguageLevel)
    ->Arg(56)
    ->Arg(85)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Only the scans are timed; each follows the parse of its file.
void BM_ScanAfterParse(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  for (auto _ : state) {
    std::chrono::steady_clock::duration scanning{};
    size_t reports = 0;
    for (const auto& text : c.texts) {
      auto parsed = phpq::parsecache::ParseText(text);
      auto start = std::chrono::steady_clock::now();
      reports +=
          phpq::workspace::ScanLanguageLevel(static_cast<int>(state.range(0)), parsed->root).size();
      scanning += std::chrono::steady_clock::now() - start;
    }
    benchmark::DoNotOptimize(reports);
    state.SetIterationTime(std::chrono::duration<double>(scanning).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_ScanAfterParse)->Arg(56)->Arg(85)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
