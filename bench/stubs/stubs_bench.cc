// The built-in stubs the build generated: a cold build of their index
// (parse, declarations, edges; no disk cache) beside a load from the disk
// cache in a fresh memo. The cache directory is a scratch one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "binser/type_names.h"
#include "stubs/stub_store.h"

namespace phpq::stubs {
namespace {

namespace fs = std::filesystem;

const std::string kStubDir = PHPQ_GENERATED_STUB_DIR;

void BM_BuildStubIndex(benchmark::State& state) {
  size_t symbols = 0;
  for (auto _ : state) {
    auto built = BuildStubIndex(kStubDir, "8.5");
    if (!built) {
      state.SkipWithError(built.error().message.c_str());
      return;
    }
    symbols = built->index->Len();
  }
  state.counters["symbols"] = static_cast<double>(symbols);
}
BENCHMARK(BM_BuildStubIndex)->Unit(benchmark::kMillisecond);

void BM_LoadStubIndexFromCache(benchmark::State& state) {
  binser::RegisterTypeNames();
  const fs::path cache = fs::temp_directory_path() / ("stubs_bench_" + std::to_string(::getpid()));
  ::setenv("PHPQUENRIX_CACHE_DIR", cache.c_str(), 1);
  if (!LoadStubIndex(kStubDir, "8.5")) {
    state.SkipWithError("cannot build the stubs");
    return;
  }
  size_t symbols = 0;
  for (auto _ : state) {
    ResetStubMemo();
    StubSource source;
    auto loaded = LoadStubIndex(kStubDir, "8.5", &source);
    if (!loaded || source != StubSource::kDiskCache) {
      state.SkipWithError("not loaded from the cache");
      break;
    }
    symbols = loaded->index->Len();
  }
  state.counters["symbols"] = static_cast<double>(symbols);
  ResetStubMemo();
  fs::remove_all(cache);
}
BENCHMARK(BM_LoadStubIndexFromCache)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace phpq::stubs
