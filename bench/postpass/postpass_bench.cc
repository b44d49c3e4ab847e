// The post-pass over real files with every step on (PHPQ_POSTPASS_CORPUS,
// default WordPress and Symfony); bytes per second give the time per MB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "format/postpass/lexer_regions.h"
#include "format/postpass/post_pass.h"

namespace {

namespace fs = std::filesystem;
using namespace phpq::format;

struct Corpus : phpq::bench::PhpCorpus {
  std::vector<FormatRegionList> regions;
};

const Corpus& GetCorpus() {
  static const Corpus corpus = [] {
    Corpus c{phpq::bench::ReadPhpCorpus(phpq::bench::CorpusFolders(
                 "PHPQ_POSTPASS_CORPUS", "/usr/share/wordpress,/usr/share/php/Symfony")),
             {}};
    for (const auto& text : c.texts) c.regions.push_back(LexerLiteralRegions(*text, 0));
    return c;
  }();
  return corpus;
}

void BM_PostPassAllOn(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  FormatSettingsValues settings;  // the template: all eight switches on
  FormatOptions layout;
  layout.spaceAfterDoubleSlash = "always";
  layout.maxConsecutiveBlankLines = "1";
  for (auto _ : state) {
    for (size_t i = 0; i < c.texts.size(); ++i) {
      benchmark::DoNotOptimize(ApplyPostPass(*c.texts[i], settings, layout, c.regions[i]));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_PostPassAllOn)->Unit(benchmark::kMillisecond);

}  // namespace
