// Parsing alone beside parsing and formatting with the PHP formatter core
// (statement list, gaps, final pass), HTML formatting off and on, over the
// same files: the formatter's own cost is the difference.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/formatconfig/format_options.h"
#include "format/formatconfig/format_settings.h"
#include "format/php/final_pass.h"
#include "format/php/format_state.h"
#include "format/php/statement_list.h"
#include "format_inputs.h"
#include "parsecache/parse_source.h"

namespace phpq::bench {
namespace {

// The files with their line breaks as the formatter reads them.
const std::vector<std::string>& NormalizedTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (const auto& text : PhpInputs().texts) {
      std::string t;
      t.reserve(text->size());
      for (size_t i = 0; i < text->size(); ++i) {
        const char c = (*text)[i];
        if (c == '\r') {
          t += '\n';
          if (i + 1 < text->size() && (*text)[i + 1] == '\n') ++i;
        } else {
          t += c;
        }
      }
      out.push_back(std::move(t));
    }
    return out;
  }();
  return texts;
}

size_t Bytes(const std::vector<std::string>& texts) {
  size_t n = 0;
  for (const auto& t : texts) n += t.size();
  return n;
}

void BM_ParsePhp(benchmark::State& state) {
  const auto& texts = NormalizedTexts();
  if (texts.empty()) {
    state.SkipWithError("no PHP files (--list=FILE)");
    return;
  }
  size_t statements = 0;
  for (auto _ : state) {
    for (const auto& text : texts) {
      parsecache::WithParsed(
          text, 0, [&](const ast::Node* root, const auto&) { statements += root != nullptr; });
    }
  }
  benchmark::DoNotOptimize(statements);
  state.SetBytesProcessed(static_cast<int64_t>(Bytes(texts) * state.iterations()));
  state.counters["files"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_ParsePhp)->Unit(benchmark::kMillisecond);

// Parses and formats every file with the settings given.
void FormatAll(benchmark::State& state, const format::FormatSettings& settings) {
  const auto& texts = NormalizedTexts();
  if (texts.empty()) {
    state.SkipWithError("no PHP files (--list=FILE)");
    return;
  }
  format::FormatOptions options;
  format::NormalizeFormatOptions(options);
  size_t out_bytes = 0;
  for (auto _ : state) {
    for (const auto& text : texts) {
      format::php::FormatState fs = format::php::NewFormatState(text, "    ", options);
      fs.Settings = &settings;
      bool ok = false;
      parsecache::WithParsed(text, 0, [&](const ast::Node* root, const auto& errors) {
        if (!errors.empty()) return;
        format::php::FormatRoot(fs, text, root);
        ok = true;
      });
      if (ok) out_bytes += format::php::FinalPass(fs).size();
    }
  }
  benchmark::DoNotOptimize(out_bytes);
  state.SetBytesProcessed(static_cast<int64_t>(Bytes(texts) * state.iterations()));
  state.counters["files"] = static_cast<double>(texts.size());
}

void BM_FormatPhp(benchmark::State& state) {
  format::FormatSettings settings;
  settings.HtmlEnabled = false;
  FormatAll(state, settings);
}
BENCHMARK(BM_FormatPhp)->Unit(benchmark::kMillisecond);

// The same files with the markup around their islands re-emitted, script
// and style content through their formatters.
void BM_FormatPhpHtml(benchmark::State& state) {
  format::FormatSettings settings;
  settings.HtmlEnabled = true;
  FormatAll(state, settings);
}
BENCHMARK(BM_FormatPhpHtml)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace phpq::bench
