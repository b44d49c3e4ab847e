// The CSS formatter over WordPress's style sheets, beside its tokenizer
// alone on the same texts: MB/s of each on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/css/css_format.h"
#include "format/css/css_tokens.h"

namespace phpq::bench {
namespace {

namespace fs = std::filesystem;

// Measures formatting and bare tokenizing over one shared set of texts, so the two rates can be
// compared directly. The set is read from disk on the first call of WordPressSheets() and kept for
// the whole run, which leaves file reading outside the timed loops. Both benchmarks stop with an
// error when the set is empty, and otherwise report the set's total bytes times the iterations.
struct Sheets {
  std::vector<std::string> texts;
  size_t bytes = 0;
};

const Sheets& WordPressSheets() {
  static const Sheets sheets = [] {
    std::vector<std::string> paths;
    std::error_code ec;
    // A missing or unreadable folder sets `ec` instead of throwing, and the walk ends; with
    // nothing found, the benchmarks skip themselves.
    for (fs::recursive_directory_iterator it("/usr/share/wordpress", ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == ".css") {
        paths.push_back(it->path().string());
      }
    }
    // Directory order is unspecified, so sorting gives each run the same sequence of texts.
    std::sort(paths.begin(), paths.end());
    Sheets s;
    for (const std::string& path : paths) {
      std::ifstream in(path, std::ios::binary);
      s.texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      s.bytes += s.texts.back().size();
    }
    return s;
  }();
  return sheets;
}

void BM_CssFormat(benchmark::State& state) {
  const Sheets& sheets = WordPressSheets();
  if (sheets.texts.empty()) {
    state.SkipWithError("no style sheets below /usr/share/wordpress");
    return;
  }
  auto settings = format::AcquireFormatOptions();
  for (auto _ : state) {
    for (const std::string& text : sheets.texts) {
      auto result = format::FormatCss(text, 1, "    ", *settings, {}, {});
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sheets.bytes));
}
BENCHMARK(BM_CssFormat)->Unit(benchmark::kMillisecond);

void BM_CssTokenize(benchmark::State& state) {
  const Sheets& sheets = WordPressSheets();
  if (sheets.texts.empty()) {
    state.SkipWithError("no style sheets below /usr/share/wordpress");
    return;
  }
  std::vector<format::css::CssToken> tokens;
  for (auto _ : state) {
    for (const std::string& text : sheets.texts) {
      // Clearing keeps the vector's capacity, so later sheets reuse the memory and the rate is
      // less about allocation.
      tokens.clear();
      format::css::TokenizeCss(text, {}, {}, tokens);
      benchmark::DoNotOptimize(tokens.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sheets.bytes));
}
BENCHMARK(BM_CssTokenize)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace phpq::bench
