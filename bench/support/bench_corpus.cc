/*
 * Loads PHP source trees into memory for the benchmarks and gives them command-line, environment
 * and CPU-clock helpers. Folder lists come from an argument or a variable, each with a fallback,
 * and go to ReadPhpCorpus as one comma-separated string. File reading is thus finished before a
 * benchmark starts its clock.
 */
#include "bench_corpus.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace phpq::bench {

namespace fs = std::filesystem;

PhpCorpus ReadPhpCorpus(std::string_view folders) {
  PhpCorpus corpus;
  std::stringstream list{std::string(folders)};
  for (std::string folder; std::getline(list, folder, ',');) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) continue;
    // The error_code forms report trouble without throwing; an error ends the walk of this folder,
    // and the files found so far stay.
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::follow_directory_symlink, ec),
         end;
         !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".php" && it->is_regular_file(ec)) {
        corpus.paths.push_back(it->path().string());
      }
    }
  }
  // Directory order is unspecified, so sorting makes runs repeatable. It must come before the
  // texts are read, which are appended in path order.
  std::sort(corpus.paths.begin(), corpus.paths.end());
  for (const std::string& path : corpus.paths) {
    std::ifstream in(path, std::ios::binary);
    auto text = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                    std::istreambuf_iterator<char>());
    corpus.bytes += text->size();
    corpus.texts.push_back(std::move(text));
  }
  return corpus;
}

std::string CorpusFolders(const char* variable, std::string_view fallback) {
  // A variable that is set but empty still wins over the fallback and leads to an empty corpus.
  const char* set = std::getenv(variable);
  return set != nullptr ? std::string(set) : std::string(fallback);
}

std::string TakeArgument(int* argc, char** argv, std::string_view flag, std::string_view fallback) {
  std::string value(fallback);
  int kept = 0;
  for (int i = 0; i < *argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(flag)) {
      value = arg.substr(flag.size());
    } else {
      // Kept arguments slide down in place: "prog --root=/x -v" becomes "prog -v" with a count of
      // 2.
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  return value;
}

std::string TakeCorpusArgument(int* argc, char** argv, std::string_view fallback) {
  return TakeArgument(argc, argv, "--corpus=", fallback);
}

namespace {
double Seconds(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
}  // namespace

double ThreadCpuSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }
double ProcessCpuSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace phpq::bench
