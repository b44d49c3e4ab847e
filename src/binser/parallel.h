#pragma once

#include <cstddef>
#include <functional>

#include "base/processor_count.h"

namespace phpq::binser {

using base::ProcessorCount;

// Calls task(i) for every i below `count`, on up to ProcessorCount() threads
// (the caller's among them), and returns once all have returned. Tasks are
// taken in index order; each runs exactly once.
void RunParallel(size_t count, const std::function<void(size_t)>& task);

}  // namespace phpq::binser
