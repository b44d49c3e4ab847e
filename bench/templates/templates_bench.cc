// Template support speed over a generated set of 10 MB of templates:
// DiagnoseTemplate over whole templates beside ScanTemplateExpression over
// their tag bodies alone, and TemplateSemanticTokens over the set and over
// one template of 1 MB beside one of 4 MB (whose time should be four times
// as long). MB/s in the bytes_per_second column.
//
//   templates_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include "template_set.h"
#include "templates/diagnostics.h"
#include "templates/scanner.h"
#include "templates/semantic_tokens.h"

namespace {

using phpq::bench::TemplateSet;

const TemplateSet& Set() {
  static const TemplateSet set = phpq::bench::MakeTemplateSet(10 << 20);
  return set;
}

void BM_DiagnoseTemplate(benchmark::State& state) {
  const TemplateSet& set = Set();
  const phpq::templates::KnownNames names{.variables = {"user", "items", "price", "quantity"}};
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& text : set.texts) {
      found += phpq::templates::DiagnoseTemplate(text, names).size();
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.bytes));
}
BENCHMARK(BM_DiagnoseTemplate)->Unit(benchmark::kMillisecond);

void BM_ScanTagBodies(benchmark::State& state) {
  const TemplateSet& set = Set();
  std::vector<std::string_view> bodies;
  size_t bytes = 0;
  for (const std::string& text : set.texts) {
    for (std::string_view b : phpq::bench::TagBodies(text)) {
      bodies.push_back(b);
      bytes += b.size();
    }
  }
  std::vector<phpq::templates::TemplateToken> tokens;
  size_t count = 0;
  for (auto _ : state) {
    for (std::string_view b : bodies) {
      phpq::templates::ScanTemplateExpression(b, &tokens);
      count += tokens.size();
    }
  }
  benchmark::DoNotOptimize(count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ScanTagBodies)->Unit(benchmark::kMillisecond);

void BM_SemanticTokens(benchmark::State& state) {
  const TemplateSet& set = Set();
  size_t count = 0;
  for (auto _ : state) {
    for (const std::string& text : set.texts) {
      count += phpq::templates::TemplateSemanticTokens(text).size();
    }
  }
  benchmark::DoNotOptimize(count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.bytes));
}
BENCHMARK(BM_SemanticTokens)->Unit(benchmark::kMillisecond);

// One template of range(0) MB: the time grows linearly with the size.
void BM_SemanticTokensOneTemplate(benchmark::State& state) {
  const std::string text = phpq::bench::MakeTemplate(static_cast<size_t>(state.range(0)) << 20);
  size_t count = 0;
  for (auto _ : state) count += phpq::templates::TemplateSemanticTokens(text).size();
  benchmark::DoNotOptimize(count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SemanticTokensOneTemplate)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
