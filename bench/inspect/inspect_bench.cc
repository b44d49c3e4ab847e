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

#include "inspect/run.h"
#include "inspect/suppression.h"
#include "parsecache/parse_text.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;
constexpr int kPasses = 5;

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string g_corpus_dirs = "/usr/share/php/Symfony,/usr/share/php/Illuminate,/usr/share/wordpress";

struct Corpus {
  std::vector<std::string> texts;
  size_t bytes = 0;
};

const Corpus& GetCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    std::vector<std::string> paths;
    std::stringstream dirs(g_corpus_dirs);
    for (std::string dir; std::getline(dirs, dir, ',');) {
      if (!fs::exists(dir)) continue;
      for (const auto& e :
           fs::recursive_directory_iterator(dir, fs::directory_options::follow_directory_symlink)) {
        if (e.is_regular_file() && e.path().extension() == ".php") paths.push_back(e.path());
      }
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& p : paths) {
      std::ifstream in(p, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      c.texts.push_back(s.str());
      c.bytes += c.texts.back().size();
    }
    return c;
  }();
  return corpus;
}

template <typename Fn>
double BestOf(Fn fn) {
  double best = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    const double start = ThreadCpuSeconds();
    fn();
    const double seconds = ThreadCpuSeconds() - start;
    if (pass == 0 || seconds < best) best = seconds;
  }
  return best;
}

void BM_Parse(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  if (corpus.texts.empty()) return state.SkipWithError("no corpus");
  auto parse_all = [&] {
    for (const std::string& text : corpus.texts) {
      benchmark::DoNotOptimize(phpq::parsecache::ParseText(text));
    }
  };
  parse_all();
  for (auto _ : state) state.SetIterationTime(BestOf(parse_all));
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
  for (const std::string& text : corpus.texts) files.push_back(phpq::parsecache::ParseText(text));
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
  const long before = g_allocations.load();
  long passes = 0;
  for (auto _ : state) {
    state.SetIterationTime(BestOf(run_all));
    passes += kPasses;
  }
  const long allocations = g_allocations.load() - before;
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
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus=", 9) == 0) {
      g_corpus_dirs = argv[i] + 9;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
