/*
 * Counts the processors this process may run on once at start-up and serves that number
 * afterwards.
 */
#include "workspace/worker_pool.h"

#include <sched.h>

namespace phpq::workspace {

namespace {

int CountProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

const int processors_at_start = CountProcessors();

}  // namespace

// Still zero if called before this file's statics are initialized; such a caller counts afresh.
int ProcessorCount() { return processors_at_start > 0 ? processors_at_start : CountProcessors(); }

}  // namespace phpq::workspace
