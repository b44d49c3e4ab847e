// Lexing speed on whole real files, next to PHP's own token_get_all() on the
// same files in the same run.
//
//   lexer_bench [benchmark flags]
//
// The files are the *.php files under PHPQ_BENCH_CORPUS (default: the Debian
// Symfony components). BM_LexReuse runs one lexer in reuse mode over all of
// them per iteration and counts heap allocations once the pools are warm;
// BM_PhpTokenGetAll lets PHP time token_get_all() passes over the same
// files (start-up and file reading excluded). Both sides count CPU time of
// the one thread doing the work.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "lexer/lexer.h"

namespace {

namespace fs = std::filesystem;

struct Corpus {
  std::vector<std::string> paths;
  std::vector<std::string> texts;
  size_t bytes = 0;
};

const Corpus& GetCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    const char* env = std::getenv("PHPQ_BENCH_CORPUS");
    fs::path root = env != nullptr ? env : "/usr/share/php/Symfony";
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == ".php") {
        c.paths.push_back(it->path().string());
      }
    }
    std::sort(c.paths.begin(), c.paths.end());
    for (const auto& p : c.paths) {
      std::ifstream in(p, std::ios::binary);
      std::ostringstream buf;
      buf << in.rdbuf();
      c.texts.push_back(buf.str());
      c.bytes += c.texts.back().size();
    }
    return c;
  }();
  return corpus;
}

size_t LexAll(phpq::lexer::Lexer& lx, const Corpus& c) {
  size_t tokens = 0;
  for (const auto& text : c.texts) {
    lx.Reset(text, 82, false, false, nullptr);
    while (lx.Lex()->ID != 0) ++tokens;
  }
  return tokens;
}

void BM_LexReuse(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  if (c.texts.empty()) {
    state.SkipWithError("no PHP files found (set PHPQ_BENCH_CORPUS)");
    return;
  }
  phpq::lexer::Lexer lx;
  LexAll(lx, c);  // warm the pools
  size_t tokens = 0;
  long allocations = phpq::test::AllocationCount();
  for (auto _ : state) tokens += LexAll(lx, c);
  allocations = phpq::test::AllocationCount() - allocations;
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes * state.iterations()));
  state.counters["files"] = static_cast<double>(c.texts.size());
  state.counters["MB"] = static_cast<double>(c.bytes) / 1e6;
  state.counters["tokens/s"] =
      benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
  state.counters["allocs/token"] =
      tokens == 0 ? 0 : static_cast<double>(allocations) / static_cast<double>(tokens);
}
BENCHMARK(BM_LexReuse)->Unit(benchmark::kMillisecond);

// PHP reads the listed files, runs one warm-up pass, then times `passes`
// passes and prints the CPU seconds per pass (user and system time, as the
// C++ side is measured; a loaded machine then skews neither side).
constexpr const char* kPhpScript = R"php(
$files = file($argv[1], FILE_IGNORE_NEW_LINES);
$texts = array_map('file_get_contents', $files);
foreach ($texts as $t) { token_get_all($t); }
$passes = (int)$argv[2];
$cpu = function () {
  $u = getrusage();
  return $u['ru_utime.tv_sec'] + $u['ru_utime.tv_usec'] / 1e6 + $u['ru_stime.tv_sec'] + $u['ru_stime.tv_usec'] / 1e6;
};
$start = $cpu();
for ($i = 0; $i < $passes; $i++) { foreach ($texts as $t) { token_get_all($t); } }
printf("%.9f\n", ($cpu() - $start) / $passes);
)php";

std::string RunPhp(const std::string& list_file, int passes) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::string pass_count = std::to_string(passes);
  // env switches Xdebug off for this run only: it would slow PHP down.
  const char* args[] = {"env",
                        "XDEBUG_MODE=off",
                        "php",
                        "-d",
                        "memory_limit=-1",
                        "-r",
                        kPhpScript,
                        "--",
                        list_file.c_str(),
                        pass_count.c_str(),
                        nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "env", &actions, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
  }
  close(fds[0]);
  return out;
}

void BM_PhpTokenGetAll(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  if (c.texts.empty()) {
    state.SkipWithError("no PHP files found (set PHPQ_BENCH_CORPUS)");
    return;
  }
  std::string list_file = (fs::temp_directory_path() / "phpq-lexer-bench-files.txt").string();
  {
    std::ofstream list(list_file);
    for (const auto& p : c.paths) list << p << '\n';
  }
  for (auto _ : state) {
    std::string out = RunPhp(list_file, 5);
    if (out.empty()) {
      state.SkipWithError("php failed (is php-cli installed?)");
      break;
    }
    state.SetIterationTime(std::strtod(out.c_str(), nullptr));
  }
  std::remove(list_file.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes * state.iterations()));
  state.counters["files"] = static_cast<double>(c.texts.size());
  state.counters["MB"] = static_cast<double>(c.bytes) / 1e6;
}
BENCHMARK(BM_PhpTokenGetAll)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
