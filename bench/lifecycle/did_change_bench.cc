// The reading task's part of a document change: the text stored, parsed
// outside the cache, its declarations and references filed, the snapshot
// for the comparisons taken; one-character edits in the largest files of a
// code base (WordPress by default), p50 and p99, beside the parse alone.
//
//   did_change_bench [--root=DIR] [--files=N] [--edits=N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/sched/timers.h"
#include "bench/support/bench_corpus.h"
#include "lsp/document_paths.h"
#include "lsp/projects/projects.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace phpq;
  const std::string root = bench::TakeArgument(&argc, argv, "--root=", "/usr/share/wordpress");
  const int files = std::stoi(bench::TakeArgument(&argc, argv, "--files=", "20"));
  const int edits = std::stoi(bench::TakeArgument(&argc, argv, "--edits=", "30"));
  bench::PhpCorpus corpus = bench::ReadPhpCorpus(root);
  if (corpus.paths.empty()) {
    std::fprintf(stderr, "did_change_bench: no PHP files below %s\n", root.c_str());
    return 2;
  }
  std::vector<size_t> order(corpus.paths.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return corpus.texts[a]->size() > corpus.texts[b]->size(); });
  order.resize(std::min<size_t>(order.size(), static_cast<size_t>(files)));

  // Timers that never move: the debounced passes never run.
  auto timers = std::make_shared<base::Timers>(std::make_shared<base::ManualClock>());
  lsp::DocumentStore documents(timers.get());
  lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  const auto started = Clock::now();
  auto project = projects.ProjectFor(corpus.paths[order[0]]);
  if (!project || !projects.WaitProjectReady(project, Clock::now() + std::chrono::minutes(10))) {
    std::fprintf(stderr, "did_change_bench: the project of %s did not get ready\n", root.c_str());
    return 2;
  }
  projects.Join();
  std::printf("project %s indexed in %.0f ms\n", project->ProjectRoot().c_str(),
              Ms(Clock::now() - started));

  std::vector<double> parse_ms, change_ms;
  for (size_t index : order) {
    const std::string& path = corpus.paths[index];
    std::string text = *corpus.texts[index];
    documents.StoreOpenText(path, text);
    projects.lifecycle().Opened(path, lsp::PathToUri(path));
    for (int e = 0; e < edits; ++e) {
      // One character typed at the end of a line in the middle, then taken
      // back on the next edit.
      const size_t at = text.find('\n', text.size() / 2);
      if (at == std::string::npos) break;
      if (e % 2 == 0) {
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), ' ');
      } else {
        text.erase(at - 1, 1);
      }
      auto shared = std::make_shared<const std::string>(text);
      parsecache::ParseOptions options;
      options.version = project->LexerPHPVersion();
      auto t0 = Clock::now();
      (void)parsecache::ParseText(shared, options);
      parse_ms.push_back(Ms(Clock::now() - t0));
      t0 = Clock::now();
      documents.StoreOpenText(path, text);
      projects.lifecycle().Changed(path, lsp::PathToUri(path));
      change_ms.push_back(Ms(Clock::now() - t0));
    }
    documents.CloseDocument(path);
    projects.lifecycle().Closed(path, lsp::PathToUri(path));
  }
  std::printf("files %zu, edits %zu\n", order.size(), change_ms.size());
  std::printf("parse alone   p50 %.2f ms  p99 %.2f ms\n", Percentile(parse_ms, 0.5),
              Percentile(parse_ms, 0.99));
  std::printf("didChange     p50 %.2f ms  p99 %.2f ms  (goal p99 <= 25 ms)\n",
              Percentile(change_ms, 0.5), Percentile(change_ms, 0.99));
  projects.Stop();
  projects.Join();
  return 0;
}
