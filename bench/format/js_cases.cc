// The JavaScript tokenizer alone and the whole formatter (tokenizer,
// printer and line passes), over the scripts of `JsInputs()`
// (--js-list=FILE, default WordPress's .js files).
#include <benchmark/benchmark.h>

#include <vector>

#include "format/formatconfig/format_settings.h"
#include "format/js/js_format.h"
#include "format/js/js_tokenizer.h"
#include "format_inputs.h"

namespace phpq::bench {
namespace {

// Runs the tokenizer by itself and then the full formatter over the same scripts, so the share of
// the tokenizer in the formatting time can be seen. JsInputs() is called before the timed loop,
// which keeps the reading of the files out of the result.
void BM_TokenizeJs(benchmark::State& state) {
  const FormatInputs& inputs = JsInputs();
  std::vector<format::js::JsToken> tokens;
  size_t count = 0;
  for (auto _ : state) {
    for (const auto& text : inputs.texts) {
      // Emptied for each script but with its capacity kept, so after the largest script the vector
      // need not grow again.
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
  size_t out = 0;
  for (auto _ : state) {
    for (const auto& text : inputs.texts) {
      // The output sizes are summed and handed to DoNotOptimize after the loop, so the formatting
      // counts as used.
      out += format::FormatJavaScript(*text, 1, "    ", settings, {}, {}).first.size();
    }
  }
  benchmark::DoNotOptimize(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputs.bytes));
  state.counters["files"] = static_cast<double>(inputs.texts.size());
}
BENCHMARK(BM_FormatJs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace phpq::bench
