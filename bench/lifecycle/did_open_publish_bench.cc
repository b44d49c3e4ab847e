// A document opened in an indexed project until its diagnostics are
// published: the open's parse and indexing, the whole list computed
// (syntax, open tags, includes, inspections) and handed to the sink; over
// the first N PHP files of a code base (WordPress by default), p50 and p99,
// beside the computation alone and the parse alone of the same files.
//
//   did_open_publish_bench [--root=DIR] [--files=N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/sched/timers.h"
#include "bench/support/bench_corpus.h"
#include "lsp/diagnostics/pipeline.h"
#include "lsp/document_paths.h"
#include "lsp/projects/document_fingerprints.h"
#include "lsp/projects/projects.h"
#include "lsp/settings/session_settings.h"

namespace {

using namespace phpq;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its samples by value, so the sort leaves the caller's vector in the order it was filled.
// The rank is truncated: with 50 samples, p 0.99 gives 49.5 and so index 49, the slowest one; the
// min keeps p 1.0 from reading past the end. An empty list yields 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return v[i];
}

// The session's steps as far as diagnostics go, the sink counting.
class BenchSteps final : public lsp::projects::DocumentSteps, public lsp::diagnostics::PublishEnv {
 public:
  explicit BenchSteps(lsp::DocumentStore& documents) : documents_(documents) {}
  // Turns the opened document into the input of the real publishing code. The text, tree and error
  // pointer are taken from doc.parsed, which has to stay alive until the call below returns.
  void DiagnoseAndPublish(const lsp::projects::ProjectPtr& project,
                          const lsp::projects::DocumentToPublish& doc, bool syntax_only) override {
    // Without a parse nothing is published, the counter stays put, and main leaves that open out
    // of its samples.
    if (!doc.parsed) return;
    lsp::diagnostics::DocumentToDiagnose d;
    d.uri = doc.uri;
    d.path = base::AbsoluteCleanPath(doc.key);
    d.text = *doc.parsed->text;
    d.tree = doc.parsed->root;
    d.syntax_errors = &doc.parsed->errors;
    d.syntax_only = syntax_only;
    // The file's symbols are fetched only when there is both a project and a syntax error, so a
    // file that parses without errors doesn't pay for this check.
    if (project && !doc.parsed->errors.empty()) {
      d.skip_deep = lsp::projects::WouldDropDeclarations(d.path, *doc.parsed,
                                                         project->SymbolsForFile(d.path));
    }
    lsp::diagnostics::PublishDocumentDiagnostics(*this, project, d);
  }
  // Counts as a publication but adds nothing to diagnostics.
  void PublishEmptyDiagnostics(std::string_view) override { ++published; }
  // The empty steps from here on keep work other than diagnostics out of the measured time.
  void RediagnoseFromDisk(const lsp::projects::ProjectPtr&, std::string_view,
                          std::string_view) override {}
  void PublishComposerDiagnostics(std::string_view, std::string_view, std::string_view,
                                  bool) override {}
  void SendEmptyTodos(std::string_view) override {}
  void RefreshCodeLenses() override {}
  void RefreshSemanticTokens(std::string_view, uint64_t, std::string_view, int) override {}

  bool InWorkspaceFolders(std::string_view) override { return true; }
  std::string OpenDocumentRoot(std::string_view path) override {
    return documents_.ProjectRootOf(path);
  }
  bool IsDiagnosticsExcluded(std::string_view) override { return false; }
  std::shared_ptr<const inspect::InspectionSettings> InspectionConfigFor(
      std::string_view root) override {
    // main takes its configuration from this same store, so the computation alone and the full
    // open run under the same inspection settings.
    return store.InspectionConfigFor(root);
  }
  lsp::diagnostics::CodeFixSwitch CodeFixSettingsFor(std::string_view) override { return {}; }
  // Stands in for the client: nothing is serialized or written. An empty list still counts as
  // published, since a file without findings has gone the whole way too.
  void Send(std::string_view,
            const std::vector<lsp::diagnostics::DocumentDiagnostic>& list) override {
    ++published;
    diagnostics += list.size();
  }

  lsp::settings::SettingsStore store;
  size_t published = 0;
  size_t diagnostics = 0;

 private:
  // Not owned; main declares the store before the steps, so it outlives them.
  lsp::DocumentStore& documents_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string root = bench::TakeArgument(&argc, argv, "--root=", "/usr/share/wordpress");
  const int files = std::stoi(bench::TakeArgument(&argc, argv, "--files=", "200"));
  bench::PhpCorpus corpus = bench::ReadPhpCorpus(root);
  if (corpus.paths.empty()) {
    std::fprintf(stderr, "did_open_publish_bench: no PHP files below %s\n", root.c_str());
    return 2;
  }
  // The smaller of the two wins: 120 files found with the default of 200 gives 120.
  const size_t count = std::min<size_t>(corpus.paths.size(), static_cast<size_t>(files));

  // Timers that never move: no debounced pass runs.
  auto timers = std::make_shared<base::Timers>(std::make_shared<base::ManualClock>());
  lsp::DocumentStore documents(timers.get());
  lsp::projects::Projects projects(documents, nullptr);
  BenchSteps steps(documents);
  // Has to be in place before the first Opened call, as the publications are counted through these
  // steps.
  projects.lifecycle().SetSteps(&steps);
  projects.SetWorkspaceFolders({root});
  const auto started = Clock::now();
  // The project of the first path serves all files of the run: its PHP version and settings apply
  // to each parse and computation below.
  auto project = projects.ProjectFor(corpus.paths[0]);
  if (!project || !projects.WaitProjectReady(project, Clock::now() + std::chrono::minutes(10))) {
    std::fprintf(stderr, "did_open_publish_bench: the project of %s did not get ready\n",
                 root.c_str());
    return 2;
  }
  // Waits for the remaining background work before anything is timed; the printed indexing time
  // includes this wait.
  projects.Join();
  std::printf("project %s indexed in %.0f ms\n", project->ProjectRoot().c_str(),
              Ms(Clock::now() - started));

  std::vector<double> parse_ms, compute_ms, open_ms;
  for (size_t i = 0; i < count; ++i) {
    const std::string& path = corpus.paths[i];
    parsecache::ParseOptions options;
    options.version = project->LexerPHPVersion();
    auto t0 = Clock::now();
    const parsecache::ParsedFilePtr parsed = parsecache::ParseText(corpus.texts[i], options);
    parse_ms.push_back(Ms(Clock::now() - t0));

    // The input points into parsed, which lives until the end of this iteration.
    lsp::diagnostics::DiagnosticsInput in;
    in.workspace = project.get();
    in.path = base::AbsoluteCleanPath(path);
    in.text = *parsed->text;
    in.tree = parsed->root;
    in.syntax_errors = &parsed->errors;
    // Looked up before the clock restarts, so compute_ms holds the computation only.
    in.config = steps.store.InspectionConfigFor(project->ProjectRoot());
    t0 = Clock::now();
    (void)lsp::diagnostics::ComputeDiagnostics(in);
    compute_ms.push_back(Ms(Clock::now() - t0));

    // Read anew for each file, so a publication caused by closing the previous one is not mistaken
    // for this one's.
    const size_t before = steps.published;
    t0 = Clock::now();
    // The text is stored before Opened is called, and both are part of the measured time.
    documents.StoreOpenText(path, *corpus.texts[i]);
    projects.lifecycle().Opened(path, lsp::PathToUri(path));
    const double took = Ms(Clock::now() - t0);
    // An open that published nothing gives no sample, so open_ms can be shorter than parse_ms and
    // compute_ms.
    if (steps.published > before) open_ms.push_back(took);
    // Closing is not timed; it leaves no document open when the next file's turn comes.
    documents.CloseDocument(path);
    projects.lifecycle().Closed(path, lsp::PathToUri(path));
  }
  std::printf("files %zu, published %zu, diagnostics %zu\n", count, open_ms.size(),
              steps.diagnostics);
  std::printf("parse alone        p50 %.2f ms  p99 %.2f ms\n", Percentile(parse_ms, 0.5),
              Percentile(parse_ms, 0.99));
  std::printf("ComputeDiagnostics p50 %.2f ms  p99 %.2f ms\n", Percentile(compute_ms, 0.5),
              Percentile(compute_ms, 0.99));
  std::printf("didOpen -> publish p50 %.2f ms  p99 %.2f ms  (goal p50 <= 50 ms, p99 <= 500 ms)\n",
              Percentile(open_ms, 0.5), Percentile(open_ms, 0.99));
  projects.Stop();
  projects.Join();
  return 0;
}
