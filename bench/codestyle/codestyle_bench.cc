// The code-style scan beside the parse of the same files
// (PHPQ_STYLE_CORPUS, default WordPress and Symfony).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "infer/codestyle/style_rules.h"
#include "parsecache/parse_text.h"

namespace {

namespace fs = std::filesystem;
using phpq::parsecache::ParsedFilePtr;

// Compares the speed of parsing with that of the style scan over the same texts. GetCorpus() reads
// and parses the files once, on first use and ahead of the timed loops, and both benchmarks share
// the result. Both report against the same byte count, so their rates can be compared directly.
struct Corpus : phpq::bench::PhpCorpus {
  std::vector<ParsedFilePtr> parsed;
};

const Corpus& GetCorpus() {
  static const Corpus corpus = [] {
    Corpus c{phpq::bench::ReadPhpCorpus(phpq::bench::CorpusFolders(
                 "PHPQ_STYLE_CORPUS", "/usr/share/wordpress,/usr/share/php/Symfony")),
             {}};
    // Parsed here so that BM_StyleScan measures the scan alone.
    for (const auto& text : c.texts) c.parsed.push_back(phpq::parsecache::ParseText(text));
    return c;
  }();
  return corpus;
}

void BM_Parse(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  for (auto _ : state) {
    for (const auto& text : c.texts) benchmark::DoNotOptimize(phpq::parsecache::ParseText(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_StyleScan(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  for (auto _ : state) {
    size_t findings = 0;
    for (const auto& parsed : c.parsed) {
      // Summing the findings gives a value that depends on each scan, which the compiler then has
      // to keep.
      findings += phpq::infer::codestyle::RunStyleScan("8.5", *parsed->text, parsed->root).size();
    }
    benchmark::DoNotOptimize(findings);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_StyleScan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
