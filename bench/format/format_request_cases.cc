// What a formatting request computes, over the same files as the core's
// cases: the whole pipeline (line breaks, short tags, parse, core, template
// blocks, final and post pass, line endings) alone, and with the line edits
// of a range over the whole text (the costliest answer), on one thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/formatconfig/document_settings.h"
#include "format/formatconfig/format_options.h"
#include "format/formatconfig/format_settings.h"
#include "format/formatconfig/formatting_store.h"
#include "format/php/format_text.h"
#include "format/php/minimal_edits.h"
#include "format_inputs.h"
#include "lexer/php_version.h"

namespace phpq::bench {
namespace {

void FormatRequests(benchmark::State& state, bool edits) {
  const FormatInputs& inputs = PhpInputs();
  if (inputs.texts.empty()) {
    state.SkipWithError("no PHP files (--list=FILE)");
    return;
  }
  // The settings a request builds under the default configuration.
  format::FormattingStore store;
  const format::DocumentFormatSettings built =
      format::BuildFormatSettings({&store, nullptr, nullptr}, "/request.php", 4, true);
  const format::FormatSettings& settings = *built.settings;
  const format::FormatOptions& layout = *built.layout;
  size_t out = 0;
  for (auto _ : state) {
    for (const auto& text : inputs.texts) {
      format::php::FormatTextResult r =
          format::php::FormatText(*text, lexer::kPhpNewest, settings, layout);
      if (r.has_errors) continue;
      if (!edits) {
        out += r.text.size();
        continue;
      }
      // A range request over the whole text: the whole replacement when the
      // line count changes, else the line diff.
      const std::vector<format::php::FormatEdit> e =
          format::php::ComputeEdits(*text, r.text, 0, INT64_MAX);
      out += e.size();
    }
  }
  benchmark::DoNotOptimize(out);
  state.SetBytesProcessed(static_cast<int64_t>(inputs.bytes * state.iterations()));
  state.counters["files"] = static_cast<double>(inputs.texts.size());
}

void BM_FormatText(benchmark::State& state) { FormatRequests(state, false); }
BENCHMARK(BM_FormatText)->Unit(benchmark::kMillisecond);

// Goal: at least 60 MB/s.
void BM_FormatTextEdits(benchmark::State& state) { FormatRequests(state, true); }
BENCHMARK(BM_FormatTextEdits)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace phpq::bench
