// The JavaScript tokenizer alone and with the token printer, over the
// scripts of `JsInputs()` (--js-list=FILE, default WordPress's .js files).
#include <benchmark/benchmark.h>

#include <vector>

#include "format/formatconfig/format_settings.h"
#include "format/js/js_printer.h"
#include "format/js/js_tokenizer.h"
#include "format_inputs.h"

namespace phpq::bench {
namespace {

void BM_TokenizeJs(benchmark::State& state) {
  const FormatInputs& inputs = JsInputs();
  std::vector<format::js::JsToken> tokens;
  size_t count = 0;
  for (auto _ : state) {
    for (const auto& text : inputs.texts) {
      tokens.clear();
      format::js::TokenizeJavaScript(*text, {}, {}, tokens);
      count += tokens.size();
    }
  }
  benchmark::DoNotOptimize(count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputs.bytes));
  state.counters["files"] = static_cast<double>(inputs.texts.size());
}
BENCHMARK(BM_TokenizeJs)->Unit(benchmark::kMillisecond);

void BM_FormatJs(benchmark::State& state) {
  const FormatInputs& inputs = JsInputs();
  const format::FormatSettings settings;
  std::vector<format::js::JsToken> tokens;
  size_t out = 0;
  for (auto _ : state) {
    for (const auto& text : inputs.texts) {
      tokens.clear();
      format::js::TokenizeJavaScript(*text, {}, {}, tokens);
      out += format::js::PrintJsTokens(tokens, 1, "    ", settings).size();
    }
  }
  benchmark::DoNotOptimize(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputs.bytes));
  state.counters["files"] = static_cast<double>(inputs.texts.size());
}
BENCHMARK(BM_FormatJs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace phpq::bench
