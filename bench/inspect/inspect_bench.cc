// The suppression scan plus one inspection run over whole real files,
// beside the parse of the same files in the same run. Both sides: CPU time,
// best of kPasses warm passes.
//
//   inspect_bench [--corpus=DIR,DIR...] [benchmark flags]
//
// Counters: MB/s (bytes_per_second), allocs_per_file (heap allocations per
// file once the pools are warm), findings, ranges.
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
#include "inspect/run.h"
#include "inspect/suppression.h"
#include "parsecache/parse_text.h"

namespace {

namespace fs = std::filesystem;
constexpr int kPasses = 5;

std::string g_corpus_dirs = "/usr/share/php/Symfony,/usr/share/php/Illuminate,/usr/share/wordpress";

using Corpus = phpq::bench::PhpCorpus;

const Corpus& GetCorpus() {
  static const Corpus corpus = phpq::bench::ReadPhpCorpus(g_corpus_dirs);
  return corpus;
}

void BM_Parse(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  if (corpus.texts.empty()) return state.SkipWithError("no corpus");
  auto parse_all = [&] {
    for (const auto& text : corpus.texts) {
      benchmark::DoNotOptimize(phpq::parsecache::ParseText(text));
    }
  };
  parse_all();
  for (auto _ : state) state.SetIterationTime(phpq::bench::BestOf(kPasses, parse_all));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// No project: the run's own checks, its pre-passes and the flow analysis.
class NoProject final : public phpq::inspect::WorkspaceView {
 public:
  std::string PHPVersion() const override { return "8.2"; }
  phpq::symbols::SymbolPtr LookupSymbol(std::string_view) const override { return nullptr; }
  phpq::symbols::SymbolPtr LookupSymbolByShortName(std::string_view) const override {
    return nullptr;
  }
  void MembersByOwner(std::string_view, std::vector<phpq::symbols::SymbolPtr>*) const override {}
  std::vector<phpq::symbols::SymbolPtr> All() const override { return {}; }
  int64_t Len() const override { return 0; }
  std::vector<phpq::symbols::SymbolPtr> LookupGlobalVariable(std::string_view) const override {
    return {};
  }
  std::vector<phpq::symbols::SymbolPtr> SymbolsForFile(std::string_view) const override {
    return {};
  }
  phpq::inspect::UsageCounts UsageCountersOf(std::string_view) const override { return {}; }
};

void BM_SuppressionsAndRun(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  if (corpus.texts.empty()) return state.SkipWithError("no corpus");
  std::vector<phpq::parsecache::ParsedFilePtr> files;
  for (const auto& text : corpus.texts) files.push_back(phpq::parsecache::ParseText(text));
  NoProject project;
  auto flow = phpq::inspect::NewInferFlowView();
  const phpq::inspect::InspectionSettings settings;
  size_t findings = 0, ranges = 0;
  auto run_all = [&] {
    findings = ranges = 0;
    for (const auto& file : files) {
      phpq::inspect::InspectionSettings run = settings;
      run.Suppressions = phpq::inspect::BuildSuppressions(file->root, *file->text);
      if (run.Suppressions != nullptr) ranges += run.Suppressions->Ranges.size();
      phpq::inspect::RunInput in;
      in.root = file->root;
      in.workspace = &project;
      in.settings = &run;
      in.text = *file->text;
      in.flow = flow.get();
      findings += phpq::inspect::RunInspections(in).size();
    }
  };
  run_all();
  run_all();
  const long before = phpq::test::AllocationCount();
  long passes = 0;
  for (auto _ : state) {
    state.SetIterationTime(phpq::bench::BestOf(kPasses, run_all));
    passes += kPasses;
  }
  const long allocations = phpq::test::AllocationCount() - before;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
  state.counters["files"] = static_cast<double>(corpus.texts.size());
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["ranges"] = static_cast<double>(ranges);
  state.counters["allocs_per_file"] =
      static_cast<double>(allocations) / static_cast<double>(passes * corpus.texts.size());
}
BENCHMARK(BM_SuppressionsAndRun)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  g_corpus_dirs = phpq::bench::TakeCorpusArgument(&argc, argv, g_corpus_dirs);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
