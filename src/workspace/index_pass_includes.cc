// The index pass's include stage: the include pass over the files indexed
// and the includers of vanished files, from the skeletons the parse stage
// took, beside the inference stage.

#include <time.h>

#include <chrono>

#include "workspace/index_pass.h"
#include "workspace/log.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

namespace {

// The calling thread's CPU time: the stage's wall time less what it waited.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

std::optional<base::Error> IndexPass::RunIncludeStage(std::stop_token stop,
                                                      const std::vector<std::string>& seed,
                                                      const IncludeSkeletons& skeletons) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = ThreadCpuMs();
  if (auto failed = ws_.include_upkeep_.ResolvePass(stop, seed, skeletons)) return failed;
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  Log().info("{}: include stage: {} ms, {:.0f} ms on the CPU", ws_.root_, took.count(),
             ThreadCpuMs() - cpu_start);
  // The include records are final now too, with the other per-file maps:
  // their part of the save follows that of the symbols.
  ws_.StartEarlySnapshotTail();
  return std::nullopt;
}

}  // namespace phpq::workspace
