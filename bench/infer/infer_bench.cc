// Parse plus BuildTypeGraph over whole real files, beside the parse alone of
// the same files in the same run. MB/s is bytes_per_second; the slowest file
// of the build is printed once on stderr.
//
//   infer_bench [--corpus=DIR,DIR...] [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "infer/infer_context.h"
#include "parsecache/parse_text.h"

namespace {

namespace fs = std::filesystem;

std::string g_corpus_dirs = "/usr/share/php/Symfony,/usr/share/php/Illuminate,/usr/share/wordpress";

struct Corpus {
  std::vector<std::string> paths;
  std::vector<std::string> texts;
  int64_t bytes = 0;
};

const Corpus& GetCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    std::stringstream dirs(g_corpus_dirs);
    for (std::string dir; std::getline(dirs, dir, ',');) {
      if (!fs::exists(dir)) continue;
      for (const auto& e :
           fs::recursive_directory_iterator(dir, fs::directory_options::follow_directory_symlink)) {
        if (e.is_regular_file() && e.path().extension() == ".php") c.paths.push_back(e.path());
      }
    }
    std::sort(c.paths.begin(), c.paths.end());
    for (const std::string& p : c.paths) {
      std::ifstream in(p, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      c.texts.push_back(s.str());
      c.bytes += static_cast<int64_t>(c.texts.back().size());
    }
    return c;
  }();
  return corpus;
}

void BM_Parse(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  if (corpus.texts.empty()) return state.SkipWithError("no corpus");
  for (auto _ : state) {
    for (const std::string& text : corpus.texts) {
      auto file = phpq::parsecache::ParseText(text);
      benchmark::DoNotOptimize(file.get());
    }
  }
  state.SetBytesProcessed(state.iterations() * corpus.bytes);
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseAndBuildTypeGraph(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  if (corpus.texts.empty()) return state.SkipWithError("no corpus");
  double slowest = 0;
  size_t slowest_index = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < corpus.texts.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      auto file = phpq::parsecache::ParseText(corpus.texts[i]);
      auto graph = phpq::infer::BuildTypeGraph(corpus.paths[i], file->root, nullptr, false);
      benchmark::DoNotOptimize(graph.get());
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds > slowest) {
        slowest = seconds;
        slowest_index = i;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * corpus.bytes);
  state.counters["files"] = static_cast<double>(corpus.texts.size());
  std::fprintf(stderr, "slowest file: %s (%zu bytes, %.1f ms)\n",
               corpus.paths[slowest_index].c_str(), corpus.texts[slowest_index].size(),
               slowest * 1e3);
}
BENCHMARK(BM_ParseAndBuildTypeGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus=", 9) == 0) {
      g_corpus_dirs = argv[i] + 9;
    } else {
      args.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
