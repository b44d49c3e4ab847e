// The PHP formatter core's tag scanner beside the project's lexer, over the
// same files: the island walk reads every byte once, as lexing does.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "format/php/source_text.h"
#include "format_inputs.h"
#include "lexer/lexer.h"

namespace phpq::bench {
namespace {

// Compares lexing PHP files with finding their islands. Both benchmarks take the texts of
// PhpInputs() before timing starts, stop with an error when there are none, and report the same
// byte total, so their rates are directly comparable. The token and island counts add up over the
// iterations and serve to keep the work alive.
void BM_LexPhp(benchmark::State& state) {
  const FormatInputs& inputs = PhpInputs();
  if (inputs.texts.empty()) {
    state.SkipWithError("no PHP files (--list=FILE)");
    return;
  }
  lexer::Lexer lx;
  size_t tokens = 0;
  for (auto _ : state) {
    for (const auto& text : inputs.texts) {
      // One lexer serves all the files; it is reset to each text in turn and then read until a
      // token with ID 0, which is not counted.
      lx.Reset(*text, 0, false, false, nullptr);
      while (lx.Lex()->ID != 0) ++tokens;
    }
  }
  benchmark::DoNotOptimize(tokens);
  state.SetBytesProcessed(static_cast<int64_t>(inputs.bytes * state.iterations()));
  state.counters["files"] = static_cast<double>(inputs.texts.size());
}
BENCHMARK(BM_LexPhp)->Unit(benchmark::kMillisecond);

void BM_IslandWalk(benchmark::State& state) {
  const FormatInputs& inputs = PhpInputs();
  if (inputs.texts.empty()) {
    state.SkipWithError("no PHP files (--list=FILE)");
    return;
  }
  size_t islands = 0;
  for (auto _ : state) {
    for (const auto& text : inputs.texts) islands += format::php::WalkPhpIslands(*text).size();
  }
  benchmark::DoNotOptimize(islands);
  state.SetBytesProcessed(static_cast<int64_t>(inputs.bytes * state.iterations()));
  state.counters["files"] = static_cast<double>(inputs.texts.size());
}
BENCHMARK(BM_IslandWalk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace phpq::bench
