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

#include "format/postpass/lexer_regions.h"
#include "format/postpass/post_pass.h"

namespace {

namespace fs = std::filesystem;
using namespace phpq::format;

struct Corpus {
  std::vector<std::string> texts;
  std::vector<FormatRegionList> regions;
  size_t bytes = 0;
};

const Corpus& GetCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    const char* env = std::getenv("PHPQ_POSTPASS_CORPUS");
    std::stringstream dirs(env != nullptr ? env : "/usr/share/wordpress,/usr/share/php/Symfony");
    std::string dir;
    while (std::getline(dirs, dir, ',')) {
      std::error_code ec;
      for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".php" || !it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        c.bytes += text.size();
        c.regions.push_back(LexerLiteralRegions(text, 0));
        c.texts.push_back(std::move(text));
      }
    }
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
      benchmark::DoNotOptimize(ApplyPostPass(c.texts[i], settings, layout, c.regions[i]));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_PostPassAllOn)->Unit(benchmark::kMillisecond);

}  // namespace
