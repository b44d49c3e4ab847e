#pragma once

// A corpus of real PHP code for the benchmarks, and the clocks they time it
// with.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::bench {

// The PHP files below some folders, sorted by path, with their texts.
struct PhpCorpus {
  std::vector<std::string> paths;
  std::vector<std::shared_ptr<const std::string>> texts;
  size_t bytes = 0;
};

// Reads the ".php" files below the comma-separated folders (links to
// folders followed); folders that do not exist are skipped.
PhpCorpus ReadPhpCorpus(std::string_view folders);

// The folders named by the environment variable `variable` when it is set,
// else `fallback`.
std::string CorpusFolders(const char* variable, std::string_view fallback);

// Takes the arguments starting with `flag` (as "--root=") out of the
// command line; the text after the flag of the last one, or `fallback` when
// there is none.
std::string TakeArgument(int* argc, char** argv, std::string_view flag, std::string_view fallback);
// TakeArgument of "--corpus=FOLDERS".
std::string TakeCorpusArgument(int* argc, char** argv, std::string_view fallback);

// CPU time of the calling thread and of the whole process, in seconds.
double ThreadCpuSeconds();
double ProcessCpuSeconds();

// The least thread CPU time of `passes` runs of fn, in seconds.
template <typename Fn>
double BestOf(int passes, Fn fn) {
  double best = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const double start = ThreadCpuSeconds();
    fn();
    const double seconds = ThreadCpuSeconds() - start;
    if (pass == 0 || seconds < best) best = seconds;
  }
  return best;
}

}  // namespace phpq::bench
