// The semantic-tokens request over the largest files of a code base
// (WordPress by default) after its project is indexed: p50 and p99 of a
// first request (computed) and of a repeated one (cached), beside one lexer
// pass of the same files in the same run. The goal: computing costs at most
// twice the lexer pass.
//
//   semantic_tokens_bench [--root=DIR] [--files=N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/sched/timers.h"
#include "bench/support/bench_corpus.h"
#include "lexer/lexer.h"
#include "lsp/assist/semantic_tokens.h"
#include "lsp/document_paths.h"
#include "lsp/projects/projects.h"
#include "lsp/session/semantic_tokens_handlers.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes the vector by value because it sorts it, which leaves the caller's order alone. The index
// is p times the size, cut to a whole number and capped at the last element: for 200 values, p50
// is element 100 and p99 element 198, counted from 0. An empty vector gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return v[i];
}

double Sum(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s;
}

}  // namespace

// Works in three stages: pick the largest files, wait until their project is indexed, then time
// each file on its own and print totals and percentiles. Exit code 2 means that there was nothing
// to measure or the project was not ready.
int main(int argc, char** argv) {
  using namespace phpq;
  const std::string root = bench::TakeArgument(&argc, argv, "--root=", "/usr/share/wordpress");
  const int files = std::stoi(bench::TakeArgument(&argc, argv, "--files=", "200"));
  bench::PhpCorpus corpus = bench::ReadPhpCorpus(root);
  if (corpus.paths.empty()) {
    std::fprintf(stderr, "semantic_tokens_bench: no PHP files below %s\n", root.c_str());
    return 2;
  }
  // Sorting indices and not the corpus itself keeps paths[i] and texts[i] paired.
  std::vector<size_t> order(corpus.paths.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return corpus.texts[a]->size() > corpus.texts[b]->size(); });
  // The minimum lets this only shrink the list: asking for 200 of 50 files keeps 50.
  order.resize(std::min<size_t>(order.size(), static_cast<size_t>(files)));

  // The document store receives a bare pointer to the timers, so they are declared before it and
  // destroyed after it.
  auto timers = std::make_shared<base::Timers>(std::make_shared<base::ManualClock>());
  lsp::DocumentStore documents(timers.get());
  lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  // The project of the largest file supplies the PHP version for the lexer, marker and bare passes
  // of every file below. Waiting here keeps indexing out of the timings.
  auto project = projects.ProjectFor(corpus.paths[order[0]]);
  if (!project || !projects.WaitProjectReady(project, Clock::now() + std::chrono::minutes(10))) {
    std::fprintf(stderr, "semantic_tokens_bench: the project of %s did not get ready\n",
                 root.c_str());
    return 2;
  }
  // A path that belongs to no project gets version 0.
  const lsp::session::PHPVersionOf version_of = [&projects](const std::string& path) {
    auto p = projects.ProjectFor(path);
    return p ? p->LexerPHPVersion() : 0;
  };

  std::vector<double> computed, cached, lexed, markers, bare;
  size_t integers = 0;
  for (size_t i : order) {
    const std::string& path = corpus.paths[i];
    const std::string& text = *corpus.texts[i];
    // Storing the text happens before the first clock reading, so it is not counted as part of the
    // request.
    documents.StoreOpenText(path, text);
    const std::string uri = lsp::PathToUri(path);
    auto t0 = Clock::now();
    integers += lsp::session::SemanticTokensOf(documents, uri, version_of).size();
    // The same request follows at once with the document unchanged, so t1 to t2 times the repeated
    // one.
    auto t1 = Clock::now();
    (void)lsp::session::SemanticTokensOf(documents, uri, version_of);
    auto t2 = Clock::now();
    lexer::Lexer lex;
    lex.Reset(text, project->LexerPHPVersion(), true, false, nullptr);
    size_t count = 0;
    // A token with ID 0 marks the end of the input. The count gives the loop a visible result and
    // reveals a file that produced no tokens.
    for (const lexer::Token* t = lex.Lex(); t->ID != 0; t = lex.Lex()) ++count;
    auto t3 = Clock::now();
    std::vector<lsp::assist::SemanticToken> marker_tokens;
    std::vector<int64_t> line_starts = {0};
    lsp::assist::CollectCommentMarkerTokens(&marker_tokens, text, line_starts,
                                            project->LexerPHPVersion());
    auto t4 = Clock::now();
    markers.push_back(Ms(t4 - t3));
    (void)lsp::assist::ComputePHPSemanticTokens(text, project->LexerPHPVersion());
    bare.push_back(Ms(Clock::now() - t4));
    if (count == 0) std::fprintf(stderr, "no tokens in %s\n", path.c_str());
    computed.push_back(Ms(t1 - t0));
    cached.push_back(Ms(t2 - t1));
    lexed.push_back(Ms(t3 - t2));
  }
  std::printf("%zu files of %s, %zu integers\n", order.size(), root.c_str(), integers);
  std::printf("computed: p50 %.3f ms, p99 %.3f ms, total %.1f ms\n", Percentile(computed, 0.5),
              Percentile(computed, 0.99), Sum(computed));
  std::printf("cached:   p50 %.3f ms, p99 %.3f ms, total %.1f ms\n", Percentile(cached, 0.5),
              Percentile(cached, 0.99), Sum(cached));
  std::printf("lexer:    p50 %.3f ms, p99 %.3f ms, total %.1f ms\n", Percentile(lexed, 0.5),
              Percentile(lexed, 0.99), Sum(lexed));
  // Both figures come from separate runs made after the request, so they need not add up to the
  // computed total.
  std::printf("of which the tokens alone: total %.1f ms, the marker pass: total %.1f ms\n",
              Sum(bare), Sum(markers));
  // A ratio of totals gives large files more weight than a mean of ratios per file would. The
  // lower bound avoids dividing by zero.
  std::printf("computed / lexer: %.2f\n", Sum(computed) / std::max(Sum(lexed), 1e-9));
  projects.Join();
  return 0;
}
