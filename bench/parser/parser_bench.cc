// Lex + parse of whole real files in reuse mode (one lexer and parser for
// every file, as the language server runs them) and in fresh mode (as the
// project index pass runs them), against PHP's own parser on
// the same files in the same run: token_get_all($src, TOKEN_PARSE), timed
// inside PHP so that start-up and file reading are left out. Both sides are
// measured the same way: CPU time, the best of kPasses warm passes over all
// files, so a busy machine favours neither.
//
//   parser_bench [--corpus=DIR,DIR...] [benchmark flags]
//
// Counters: MB/s (bytes_per_second), allocs_per_parse (heap allocations per
// file once the pools are warm).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "lexer/lexer.h"
#include "lexer/parse_error.h"
#include "parser/parser.h"

namespace {

namespace fs = std::filesystem;

// Timed passes over the corpus per side; the fastest one counts.
constexpr int kPasses = 5;

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Corpus {
  std::vector<std::string> paths;
  std::vector<std::string> texts;
  size_t bytes = 0;
};

// Folders of real code, comma-separated: Symfony, Composer and Laravel as
// Debian packages them.
std::string g_corpus_dirs =
    "/usr/share/php/Symfony,/usr/share/php/Composer,/usr/share/php/Illuminate";

const Corpus& GetCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    std::stringstream dirs(g_corpus_dirs);
    for (std::string dir; std::getline(dirs, dir, ',');) {
      if (!fs::exists(dir)) continue;
      for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().extension() == ".php") c.paths.push_back(e.path());
      }
    }
    std::sort(c.paths.begin(), c.paths.end());
    for (const std::string& p : c.paths) {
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

// Times each iteration as the best CPU time of kPasses calls of parse_all;
// gives the number of calls.
template <class ParseAll>
long TimeBestPasses(benchmark::State& state, const ParseAll& parse_all) {
  long passes = 0;
  for (auto _ : state) {
    double best = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
      const double start = ThreadCpuSeconds();
      parse_all();
      const double seconds = ThreadCpuSeconds() - start;
      if (pass == 0 || seconds < best) best = seconds;
    }
    passes += kPasses;
    state.SetIterationTime(best);
  }
  return passes;
}

// Lexes and parses the corpus in one mode. Reuse mode rewinds the lexer's
// and parser's pools for each file, so it counts the allocations left per
// parse; fresh mode parses as the project index pass does: each tree takes
// storage of its own and is dropped after its file, so its blocks go back to
// the thread's block cache for the next parse.
void LexParse(benchmark::State& state, bool fresh) {
  const Corpus& corpus = GetCorpus();
  if (corpus.texts.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  phpq::lexer::Lexer lexer;
  phpq::parser::Parser parser;
  size_t errors = 0;
  auto on_error = [&errors](const phpq::lexer::ParseError&) { ++errors; };
  auto parse_all = [&] {
    for (const std::string& text : corpus.texts) {
      lexer.Reset(text, 85, fresh, false, on_error);
      parser.Reset(&lexer, on_error, fresh);
      parser.Parse();
      if (fresh) {
        phpq::parser::KeptTree kept = parser.KeepTree();
        benchmark::DoNotOptimize(kept.root);
      } else {
        benchmark::DoNotOptimize(parser.Root());
      }
    }
  };
  // Warm the pools (or the block cache) to the size of the largest file.
  parse_all();
  parse_all();
  const long before = phpq::test::AllocationCount();
  const long passes = TimeBestPasses(state, parse_all);
  const long allocations = phpq::test::AllocationCount() - before;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
  state.counters["files"] = static_cast<double>(corpus.texts.size());
  if (!fresh) {
    state.counters["allocs_per_parse"] =
        static_cast<double>(allocations) / static_cast<double>(passes * corpus.texts.size());
  }
  state.counters["syntax_errors"] = static_cast<double>(errors);
}

void BM_LexParseReuse(benchmark::State& state) { LexParse(state, /*fresh=*/false); }
BENCHMARK(BM_LexParseReuse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_LexParseFresh(benchmark::State& state) { LexParse(state, /*fresh=*/true); }
BENCHMARK(BM_LexParseFresh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// PHP's own lexer and parser over the same files: one PHP process reads them
// all, then times kPasses passes of token_get_all with TOKEN_PARSE.
void BM_PhpTokenGetAllParse(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  if (corpus.texts.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  const fs::path list = fs::temp_directory_path() / ("phpq-bench-" + std::to_string(::getpid()));
  {
    std::ofstream out(list);
    for (const std::string& p : corpus.paths) out << p << "\n";
  }
  const std::string script =
      "$files = file($argv[1], FILE_IGNORE_NEW_LINES); $src = array_map('file_get_contents', "
      "$files); $cpu = function () { $r = getrusage(); return $r['ru_utime.tv_sec'] + "
      "$r['ru_utime.tv_usec'] / 1e6 + $r['ru_stime.tv_sec'] + $r['ru_stime.tv_usec'] / 1e6; }; "
      "$best = INF; for ($pass = 0; $pass < $argv[2]; $pass++) { $t = $cpu(); "
      "foreach ($src as $s) { try { token_get_all($s, TOKEN_PARSE); } catch (\\Throwable $e) {} } "
      "$best = min($best, $cpu() - $t); } printf('%.6f', $best);";
  const std::string command = "XDEBUG_MODE=off php -d memory_limit=-1 -r \"$(cat <<'PHP'\n" +
                              script + "\nPHP\n)\" '" + list.string() + "' " +
                              std::to_string(kPasses) + " 2>/dev/null";
  for (auto _ : state) {
    double seconds = 0;
    if (FILE* f = ::popen(command.c_str(), "r")) {
      if (std::fscanf(f, "%lf", &seconds) != 1) seconds = 0;
      ::pclose(f);
    }
    if (seconds <= 0) {
      state.SkipWithError("php did not run");
      break;
    }
    state.SetIterationTime(seconds);
  }
  fs::remove(list);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
  state.counters["files"] = static_cast<double>(corpus.texts.size());
}
BENCHMARK(BM_PhpTokenGetAllParse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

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
