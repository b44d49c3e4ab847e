// The suppression scan plus one inspection run over whole real files,
// beside the parse of the same files in the same run. Both sides: CPU time,
// best of kPasses warm passes.
//
//   inspect_bench [--corpus=DIR,DIR...] [--project=DIR [--unused-symbols]] [benchmark flags]
//
// Counters: MB/s (bytes_per_second), allocs_per_file (heap allocations per
// file once the pools are warm), findings, ranges.
//
// With --project=DIR the project is indexed as the server indexes it (its
// files, the program's built-ins) and every file of it is inspected with
// the real views: the workspace and the file's type graph, built before
// the timing; BM_ProjectParse parses the same files in the same run.
// --unused-symbols adds the run's unused-symbol passes, as the tool's flag.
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
#include "binser/type_names.h"
#include "infer/infer_context.h"
#include "inspect/run.h"
#include "inspect/suppression.h"
#include "lsp/diagnostics/inspect_views.h"
#include "parsecache/parse_text.h"
#include "stubs/stub_dir.h"
#include "stubs/stub_store.h"
#include "workspace/workspace.h"

namespace {

namespace fs = std::filesystem;
// BestOf gets this count, and the allocation figures are divided by it too, so the two uses must
// stay in step.
constexpr int kPasses = 5;

std::string g_corpus_dirs = "/usr/share/php/Symfony,/usr/share/php/Illuminate,/usr/share/wordpress";

using Corpus = phpq::bench::PhpCorpus;

// Reads the folders on the first call only, so main has to set g_corpus_dirs before any benchmark
// runs.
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
  // An untimed pass first, so that the measured ones do not pay for filling the pools.
  parse_all();
  // The reported time is whatever SetIterationTime receives: the best single pass, although the
  // iteration runs kPasses of them. That is why the bytes below count the corpus once per
  // iteration.
  for (auto _ : state) state.SetIterationTime(phpq::bench::BestOf(kPasses, parse_all));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
}
// The repeats are inside BestOf, so the library is held to one iteration; manual time makes it
// report the value handed over instead of its own clock.
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// No project: the run's own checks, its pre-passes and the flow analysis.
class NoProject final : public phpq::inspect::WorkspaceView {
 public:
  // A fixed version, so checks that depend on it behave the same in each run.
  std::string PHPVersion() const override { return "8.2"; }
  // Null stands for an unknown name, so every class or function lookup of a check misses.
  phpq::symbols::SymbolPtr LookupSymbol(std::string_view) const override { return nullptr; }
  phpq::symbols::SymbolPtr LookupSymbolByShortName(std::string_view) const override {
    return nullptr;
  }
  // Leaves the caller's vector untouched, which reads as no members when it was empty.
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

// Parses the files up front, so the timed part is the suppression scan and the inspections. The
// parse cost is what BM_Parse shows.
void BM_SuppressionsAndRun(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  if (corpus.texts.empty()) return state.SkipWithError("no corpus");
  std::vector<phpq::parsecache::ParsedFilePtr> files;
  for (const auto& text : corpus.texts) files.push_back(phpq::parsecache::ParseText(text));
  NoProject project;
  // One flow view serves all files and passes, so its creation is not in the timing.
  auto flow = phpq::inspect::NewInferFlowView();
  const phpq::inspect::InspectionSettings settings;
  size_t findings = 0, ranges = 0;
  auto run_all = [&] {
    // Reset at the start of each pass, so the counters show the findings of one pass and not a sum
    // over warm-up and timed passes.
    findings = ranges = 0;
    for (const auto& file : files) {
      // Suppressions belong to one file, so each file gets its own copy of the settings. The copy
      // is part of the measured time and of the allocations.
      phpq::inspect::InspectionSettings run = settings;
      run.Suppressions = phpq::inspect::BuildSuppressions(file->root, *file->text);
      // BuildSuppressions can give null, which adds no ranges.
      if (run.Suppressions != nullptr) ranges += run.Suppressions->Ranges.size();
      phpq::inspect::RunInput in;
      // The input holds plain pointers to run, project and the flow view, so it must not outlive
      // this turn of the loop.
      in.root = file->root;
      in.workspace = &project;
      in.settings = &run;
      in.text = *file->text;
      in.flow = flow.get();
      findings += phpq::inspect::RunInspections(in).size();
    }
  };
  // Two untimed passes before the allocation counter is read, so that first-use growth does not
  // show up in allocs_per_file.
  run_all();
  run_all();
  const long before = phpq::test::AllocationCount();
  long passes = 0;
  for (auto _ : state) {
    state.SetIterationTime(phpq::bench::BestOf(kPasses, run_all));
    passes += kPasses;
  }
  // Read before the counters are filled in, since adding to that map allocates as well.
  const long allocations = phpq::test::AllocationCount() - before;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
  state.counters["files"] = static_cast<double>(corpus.texts.size());
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["ranges"] = static_cast<double>(ranges);
  // Divides by file runs: 5 passes over 200 files are 1000 runs, so 50,000 allocations give 50 per
  // file.
  state.counters["allocs_per_file"] =
      static_cast<double>(allocations) / static_cast<double>(passes * corpus.texts.size());
}
BENCHMARK(BM_SuppressionsAndRun)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Empty means that no project was asked for; main then leaves the project benchmarks unregistered.
std::string g_project;
bool g_unused_symbols = false;

// The project's files with their parses and type graphs.
struct Project {
  std::shared_ptr<phpq::workspace::Workspace> ws;
  // paths, texts, files and graphs run in parallel: index i is the same file in each, and the
  // benchmarks rely on that.
  std::vector<std::string> paths;
  std::vector<std::string> texts;
  std::vector<phpq::parsecache::ParsedFilePtr> files;
  std::vector<std::shared_ptr<const phpq::infer::TypeGraph>> graphs;
  size_t bytes = 0;
  // Empty on success. The benchmarks check it before they touch ws, which may be null when it is
  // set.
  std::string error;
};

// Built once on the first call and never deleted. The order matters: built-ins first, then the
// index, then the references, and only then the type graphs, which ask the workspace for symbols.
const Project& GetProject() {
  static const Project* project = [] {
    auto* p = new Project;
    auto created = phpq::workspace::Workspace::CreateWithoutCache(g_project, "");
    if (!created) {
      p->error = created.error().message;
      return p;
    }
    p->ws = *created;
    if (const std::string dir = phpq::stubs::StubDirBesideProgram(); !dir.empty()) {
      phpq::binser::RegisterTypeNames();
      auto built = phpq::stubs::LoadStubIndex(dir, p->ws->PHPVersion());
      if (built) p->ws->SetStubSymbols(built->index);
    }
    if (auto failed = p->ws->IndexProject(std::stop_token{}).error) {
      p->error = failed->message;
      return p;
    }
    // The graphs below and the timed runs should see a finished index, with no reference work
    // still going on beside them.
    p->ws->ReferencesDone()->Wait();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(g_project, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const std::string path = it->path().string();
      // Files that the workspace does not know are left out, so anything the index skipped is
      // neither parsed nor inspected here.
      if (!it->is_regular_file(ec) || !path.ends_with(".php") || !p->ws->IsFileKnown(path)) {
        continue;
      }
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      p->paths.push_back(path);
      p->texts.push_back(text.str());
      p->bytes += p->texts.back().size();
    }
    phpq::parsecache::ParseOptions options;
    // The project's own PHP version decides how the files are lexed. BM_ProjectParse uses the same
    // option, so its time is for the same parse.
    options.version = p->ws->LexerPHPVersion();
    for (size_t i = 0; i < p->texts.size(); ++i) {
      p->files.push_back(phpq::parsecache::ParseText(p->texts[i], options));
      // Built here, outside the timing, from the tree just added. Each turn adds exactly one file
      // and one graph, which keeps the vectors parallel.
      p->graphs.push_back(
          phpq::infer::BuildTypeGraph(p->paths[i], p->files.back()->root, p->ws.get(), false));
    }
    return p;
  }();
  return *project;
}

void BM_ProjectParse(benchmark::State& state) {
  const Project& p = GetProject();
  // The pointer stays valid, because the project lives until the process ends.
  if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
  if (p.texts.empty()) return state.SkipWithError("no files");
  phpq::parsecache::ParseOptions options;
  options.version = p.ws->LexerPHPVersion();
  auto parse_all = [&] {
    for (const auto& text : p.texts) {
      benchmark::DoNotOptimize(phpq::parsecache::ParseText(text, options));
    }
  };
  parse_all();
  for (auto _ : state) state.SetIterationTime(phpq::bench::BestOf(kPasses, parse_all));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
}

void BM_ProjectRun(benchmark::State& state) {
  const Project& p = GetProject();
  if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
  if (p.texts.empty()) return state.SkipWithError("no files");
  // One view over the shared workspace for all files; ws is non-null here, since the error check
  // above has passed.
  const phpq::lsp::diagnostics::WorkspaceInspectView view(p.ws.get());
  auto flow = phpq::inspect::NewInferFlowView();
  const phpq::inspect::InspectionSettings settings;
  size_t findings = 0;
  auto run_all = [&] {
    findings = 0;
    for (size_t i = 0; i < p.files.size(); ++i) {
      const auto& file = p.files[i];
      // Only a wrapper around the finished graph is made per file, so the timing leaves out type
      // inference for the file itself.
      const phpq::lsp::diagnostics::TypeGraphView types(p.graphs[i]);
      phpq::inspect::InspectionSettings run = settings;
      // Scanned again on each pass, so the suppression scan is part of the measured time, as in
      // the corpus benchmark.
      run.Suppressions = phpq::inspect::BuildSuppressions(file->root, *file->text);
      phpq::inspect::RunInput in;
      in.root = file->root;
      in.workspace = &view;
      in.file_path = p.paths[i];
      in.types = &types;
      in.settings = &run;
      in.text = *file->text;
      in.flow = flow.get();
      in.unused_symbol_passes = g_unused_symbols;
      findings += phpq::inspect::RunInspections(in).size();
    }
  };
  // Other files the run parses (declarations read where they were written).
  const uint64_t parses_before = p.ws->ParseCount();
  run_all();
  // Taken after the first pass alone, so other_files_parsed is what one run over a fresh project
  // needs; parses in the later passes are not added.
  const uint64_t other_files_parsed = p.ws->ParseCount() - parses_before;
  run_all();
  // Counting starts after two full passes, so parses and other one-time work of the first pass
  // stay out of allocs_per_file.
  const long before = phpq::test::AllocationCount();
  long passes = 0;
  for (auto _ : state) {
    state.SetIterationTime(phpq::bench::BestOf(kPasses, run_all));
    passes += kPasses;
  }
  const long allocations = phpq::test::AllocationCount() - before;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
  state.counters["files"] = static_cast<double>(p.files.size());
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["other_files_parsed"] = static_cast<double>(other_files_parsed);
  state.counters["allocs_per_file"] =
      static_cast<double>(allocations) / static_cast<double>(passes * p.files.size());
}

}  // namespace

int main(int argc, char** argv) {
  g_corpus_dirs = phpq::bench::TakeCorpusArgument(&argc, argv, g_corpus_dirs);
  // --project=DIR: the project benchmarks run instead of the corpus ones.
  for (int i = 1; i < argc;) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--project=")) {
      g_project = std::string(arg.substr(10));
    } else if (arg == "--unused-symbols") {
      g_unused_symbols = true;
    } else {
      // The index moves on only past an argument that stays. After a removal the next argument has
      // slid into slot i and must be looked at too: with `--project=X --unused-symbols --foo`, i
      // stays 1 until `--foo` is there.
      ++i;
      continue;
    }
    // Closes the gap by moving the later arguments down one place, so the benchmark library never
    // sees this program's own flags.
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
  }
  if (!g_project.empty()) {
    // Registered at run time, so these two cases exist only when a project was given. This has to
    // happen before RunSpecifiedBenchmarks.
    benchmark::RegisterBenchmark("BM_ProjectParse", BM_ProjectParse)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_ProjectRun", BM_ProjectRun)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    // Only they run: the corpus cases would read the default corpus.
    static std::string filter = "--benchmark_filter=BM_Project";
    // The write stays within argv: a non-empty project means that at least one argument was
    // removed, which freed this slot. With `--project=X` alone argc goes from 2 to 1 and back to
    // 2. Being last, the filter also wins over one given on the command line. The string is
    // static, so the pointer outlives this block.
    argv[argc++] = filter.data();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
