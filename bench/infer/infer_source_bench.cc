// BuildTypeGraph over a project's files with the project's workspace (its
// own declarations and the built-ins) as the symbol source, beside the same
// files without one, in the same run. Parsing is done before the timing.
// MB/s is bytes_per_second.
//
// The slowest file of each is printed on stderr.
//
//   infer_source_bench [--project=DIR] [benchmark flags]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "binser/type_names.h"
#include "infer/infer_context.h"
#include "parsecache/parse_text.h"
#include "stubs/stub_dir.h"
#include "stubs/stub_store.h"
#include "workspace/workspace.h"

namespace {

// Used both as the workspace root and as the corpus folder, so the indexed project and the timed
// files come from the same place.
std::string g_project = "/usr/share/php";

// A null ws marks a project that could not be created or indexed. Entry i of paths and entry i of
// files belong to the same file.
struct Project {
  std::shared_ptr<phpq::workspace::Workspace> ws;
  std::vector<std::string> paths;
  std::vector<phpq::parsecache::ParsedFilePtr> files;
  size_t bytes = 0;
};

// Built once, on the first call, and never deleted, so the workspace is not torn down at exit. The
// early returns leave ws null, which Run turns into a skipped benchmark.
const Project& GetProject() {
  static const Project* project = [] {
    auto* p = new Project();
    auto created = phpq::workspace::Workspace::CreateWithoutCache(g_project, "");
    if (!created) return p;
    p->ws = *created;
    // The built-ins are set before IndexProject, so they are in place while the project is
    // indexed. With no stub folder or a failed load the project is still indexed, just without
    // them.
    if (const std::string dir = phpq::stubs::StubDirBesideProgram(); !dir.empty()) {
      phpq::binser::RegisterTypeNames();
      if (auto built = phpq::stubs::LoadStubIndex(dir, p->ws->PHPVersion()))
        p->ws->SetStubSymbols(built->index);
    }
    // Dropping the workspace is how the failure reaches Run, which checks ws and not an error
    // text.
    if (p->ws->IndexProject(std::stop_token{}).error) {
      p->ws.reset();
      return p;
    }
    // Waits for the references to be finished, so that no leftover index work competes for the CPU
    // with the timed builds.
    p->ws->ReferencesDone()->Wait();
    const phpq::bench::PhpCorpus corpus = phpq::bench::ReadPhpCorpus(g_project);
    for (size_t i = 0; i < corpus.texts.size(); ++i) {
      p->paths.push_back(corpus.paths[i]);
      // The trees are kept for the life of the process, so each iteration builds its graphs from
      // the same parsed files.
      p->files.push_back(phpq::parsecache::ParseText(*corpus.texts[i]));
    }
    p->bytes = corpus.bytes;
    return p;
  }();
  return *project;
}

// The shared body of both benchmarks. They differ only in the source pointer, so the gap between
// their times is the cost of asking the workspace.
void Run(benchmark::State& state, bool with_source) {
  // The first benchmark to get here pays for indexing and parsing, but outside the timed loop.
  const Project& p = GetProject();
  if (!p.ws || p.files.empty()) return state.SkipWithError("no project");
  const phpq::infer::SymbolSource* source = with_source ? p.ws.get() : nullptr;
  double slowest = 0;
  size_t slowest_index = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < p.files.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      auto graph = phpq::infer::BuildTypeGraph(p.paths[i], p.files[i]->root, source, false);
      benchmark::DoNotOptimize(graph.get());
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Kept over all iterations, so one slow build of a file is enough to make it the slowest.
      if (seconds > slowest) {
        slowest = seconds;
        slowest_index = i;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(p.bytes));
  state.counters["files"] = static_cast<double>(p.files.size());
  std::fprintf(stderr, "slowest file %s: %s (%.1f ms)\n", with_source ? "with source" : "without",
               p.paths[slowest_index].c_str(), slowest * 1e3);
}

void BM_TypeGraphWithoutSource(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_TypeGraphWithoutSource)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TypeGraphWithWorkspace(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_TypeGraphWithWorkspace)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Must come before the first GetProject call, which reads the folder once.
  g_project = phpq::bench::TakeArgument(&argc, argv, "--project=", g_project);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
