/*
 * Hands out indexes from one shared atomic counter to helper threads and the caller.
 */
#include "binser/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace phpq::binser {

void RunParallel(size_t count, const std::function<void(size_t)>& task) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) task(i);
  };
  const size_t helpers = std::min<size_t>(count, static_cast<size_t>(ProcessorCount())) - 1;
  if (count == 0) return;
  // Destroying the jthreads joins them, so next and task outlive their use by the helpers.
  std::vector<std::jthread> threads;
  threads.reserve(helpers);
  for (size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
  work();
}

}  // namespace phpq::binser
