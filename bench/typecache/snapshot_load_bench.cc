// Loads the snapshot of an existing project cache folder as a warm start
// does (LoadSnapshotForIndex, building the graphs an idle store keeps),
// several times, printing the best wall time, the CPU time of that pass and
// what the snapshot holds:
//   snapshot_load_bench CACHE_DIR [PASSES]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/allocator_tuning.h"
#include "typecache/cache_codecs.h"
#include "typecache/cache_files.h"
#include "typecache/cache_store.h"

namespace {

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  phpq::base::TuneAllocator();
  using namespace phpq;
  if (argc < 2) {
    std::fprintf(stderr, "usage: snapshot_load_bench CACHE_DIR [PASSES]\n");
    return 2;
  }
  const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  typecache::RegisterCacheCodecs();
  const typecache::CacheFiles files(argv[1]);
  double best_wall = 0;
  double best_cpu = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const double cpu_start = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    auto loaded = files.LoadSnapshotForIndex(typecache::CacheStore::kIdleCapacity);
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuMs() - cpu_start;
    if (!loaded || !*loaded) {
      std::fprintf(stderr, "snapshot_load_bench: no snapshot in %s\n", argv[1]);
      return 1;
    }
    if (pass == 0) {
      const typecache::CacheSnapshot& s = **loaded;
      std::printf("symbols %zu, files with edges %zu, type graphs %zu, scope trees %zu\n",
                  s.symbols.size(), s.prepared_edges.files.size(),
                  (s.types ? s.types->Len() : 0) + s.unbuilt_graphs.size(), s.scopes.size());
    }
    if (pass == 0 || wall < best_wall) {
      best_wall = wall;
      best_cpu = cpu;
    }
  }
  std::printf("LoadSnapshotForIndex: best wall %.1f ms (cpu %.1f ms) of %d passes\n", best_wall,
              best_cpu, passes);
  return 0;
}
