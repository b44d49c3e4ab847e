/*
 * Counts the processors in the affinity mask, else asks hardware_concurrency, whose 0 for
 * "unknown" becomes 1, and keeps the first answer.
 */
#include "base/processor_count.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace phpq::base {

int ProcessorCount() {
  static const int count = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }();
  return count;
}

}  // namespace phpq::base
