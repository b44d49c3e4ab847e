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

#include "infer/flow_queries.h"
#include "infer/flow_scope.h"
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
const phpq::parsecache::ParseOptions kPooled85{85, false, phpq::parsecache::ParseMode::kPooled};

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
      benchmark::DoNotOptimize(phpq::parsecache::ParseText(text, kPooled85));
    }
  };
  parse_all();
  for (auto _ : state) state.SetIterationTime(BestOf(parse_all));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_FlowScopeAndQueries(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  if (corpus.texts.empty()) return state.SkipWithError("no corpus");
  // Every file's tree is kept: one pooled parse per file.
  std::vector<phpq::parsecache::ParsedFilePtr> files;
  for (const std::string& text : corpus.texts) {
    files.push_back(phpq::parsecache::ParseText(text, kPooled85));
  }
  size_t findings = 0;
  auto flow_all = [&] {
    findings = 0;
    for (const phpq::parsecache::ParsedFilePtr& file : files) {
      const phpq::ast::Node* root = file->root;
      auto scope = phpq::infer::BuildFlowScope(root, nullptr, false);
      const phpq::infer::FlowScope* s = scope.get();
      findings += phpq::infer::UndefinedInFunctions(s).size();
      findings += phpq::infer::UndefinedAtFileLevel(s).size();
      findings += phpq::infer::MaybeUndefinedReads(s).size();
      findings += phpq::infer::UnusedVariables(s).size();
      findings += phpq::infer::UnusedParameters(s, nullptr).size();
      findings += phpq::infer::GlobalDeclarations(s).size();
    }
  };
  flow_all();
  flow_all();
  const long before = g_allocations.load();
  long passes = 0;
  for (auto _ : state) {
    state.SetIterationTime(BestOf(flow_all));
    passes += kPasses;
  }
  const long allocations = g_allocations.load() - before;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
  state.counters["files"] = static_cast<double>(corpus.texts.size());
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["allocs_per_build"] =
      static_cast<double>(allocations) / static_cast<double>(passes * corpus.texts.size());
}
BENCHMARK(BM_FlowScopeAndQueries)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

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
