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

#include "infer/codestyle/style_rules.h"
#include "parsecache/parse_text.h"

namespace {

namespace fs = std::filesystem;
using phpq::parsecache::ParsedFilePtr;

struct Corpus {
  std::vector<std::shared_ptr<const std::string>> texts;
  std::vector<ParsedFilePtr> parsed;
  size_t bytes = 0;
};

const Corpus& GetCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    const char* env = std::getenv("PHPQ_STYLE_CORPUS");
    std::stringstream dirs(env != nullptr ? env : "/usr/share/wordpress,/usr/share/php/Symfony");
    std::string dir;
    while (std::getline(dirs, dir, ',')) {
      std::error_code ec;
      for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".php" || !it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        auto text = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
        c.bytes += text->size();
        c.parsed.push_back(phpq::parsecache::ParseText(text));
        c.texts.push_back(std::move(text));
      }
    }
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
      findings += phpq::infer::codestyle::RunStyleScan("8.5", *parsed->text, parsed->root).size();
    }
    benchmark::DoNotOptimize(findings);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_StyleScan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
