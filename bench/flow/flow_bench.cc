// Flow scope build plus the six finding queries over whole real files,
// beside lex + parse of the same files in the same run. Both sides: CPU
// time, best of kPasses warm passes.
//
//   flow_bench [--corpus=DIR,DIR...] [benchmark flags]
//
// Counters: MB/s (bytes_per_second), allocs_per_build (heap allocations per
// file once the pools are warm), findings.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "bench_corpus.h"
#include "infer/flow_queries.h"
#include "infer/flow_scope.h"
#include "parsecache/parse_text.h"

namespace {

namespace fs = std::filesystem;
// Times a parse and the flow analysis over the same corpus, each as the best of several passes
// over all files. main() sets the folders before the benchmarks run, because GetCorpus() reads
// them once, on its first call. The flow benchmark parses everything beforehand and keeps the
// trees, then builds a scope per file and runs the queries on it. Warm-up passes come first in
// both, so the time and the allocation count describe steady use.
constexpr int kPasses = 5;
// Both benchmarks parse with these options, so the flow analysis runs on trees made the way the
// timed parse makes them.
const phpq::parsecache::ParseOptions kPooled85{85, false, phpq::parsecache::ParseMode::kPooled};

std::string g_corpus_dirs = "/usr/share/php/Symfony,/usr/share/php/Illuminate,/usr/share/wordpress";

using Corpus = phpq::bench::PhpCorpus;

// Later changes to g_corpus_dirs have no effect once this has been called.
const Corpus& GetCorpus() {
  static const Corpus corpus = phpq::bench::ReadPhpCorpus(g_corpus_dirs);
  return corpus;
}

void BM_Parse(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  if (corpus.texts.empty()) return state.SkipWithError("no corpus");
  auto parse_all = [&] {
    for (const auto& text : corpus.texts) {
      benchmark::DoNotOptimize(phpq::parsecache::ParseText(text, kPooled85));
    }
  };
  // An untimed pass, so that the measured ones start warm.
  parse_all();
  // The manual time is that of the best single pass, so corpus.bytes is counted once per iteration
  // and not kPasses times.
  for (auto _ : state) state.SetIterationTime(phpq::bench::BestOf(kPasses, parse_all));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_FlowScopeAndQueries(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  if (corpus.texts.empty()) return state.SkipWithError("no corpus");
  // Every file's tree is kept: one pooled parse per file.
  std::vector<phpq::parsecache::ParsedFilePtr> files;
  for (const auto& text : corpus.texts) {
    files.push_back(phpq::parsecache::ParseText(text, kPooled85));
  }
  size_t findings = 0;
  auto flow_all = [&] {
    // Reset on each pass, so the counter shows the findings of one pass and not their sum.
    findings = 0;
    for (const phpq::parsecache::ParsedFilePtr& file : files) {
      const phpq::ast::Node* root = file->root;
      auto scope = phpq::infer::BuildFlowScope(root, nullptr, false);
      // A borrowed pointer: scope owns the object for the duration of this file's queries and
      // releases it before the next file.
      const phpq::infer::FlowScope* s = scope.get();
      findings += phpq::infer::UndefinedInFunctions(s).size();
      findings += phpq::infer::UndefinedAtFileLevel(s).size();
      findings += phpq::infer::MaybeUndefinedReads(s).size();
      findings += phpq::infer::UnusedVariables(s).size();
      findings += phpq::infer::UnusedParameters(s, nullptr).size();
      findings += phpq::infer::GlobalDeclarations(s).size();
    }
  };
  // Both calls lie before the first reading of the allocation count, which keeps the allocations
  // of warming up out of the result.
  flow_all();
  flow_all();
  const long before = phpq::test::AllocationCount();
  long passes = 0;
  for (auto _ : state) {
    state.SetIterationTime(phpq::bench::BestOf(kPasses, flow_all));
    passes += kPasses;
  }
  const long allocations = phpq::test::AllocationCount() - before;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
  state.counters["files"] = static_cast<double>(corpus.texts.size());
  state.counters["findings"] = static_cast<double>(findings);
  // Divides by passes times files: 10 000 allocations in 5 passes over 1000 files give 2. The
  // divisor is not zero, since an empty corpus has returned above and the loop runs one iteration.
  state.counters["allocs_per_build"] =
      static_cast<double>(allocations) / static_cast<double>(passes * corpus.texts.size());
}
BENCHMARK(BM_FlowScopeAndQueries)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Taken before Initialize, which then handles the benchmark library's own flags; the current
  // value serves as the default.
  g_corpus_dirs = phpq::bench::TakeCorpusArgument(&argc, argv, g_corpus_dirs);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
