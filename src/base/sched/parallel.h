#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/sched/executor.h"

namespace phpq::base {

// Calls task(i) for every i below `count`, on the caller's thread and up to
// Workers() - 1 pool workers of the caller's executor (the default one
// outside the pool), and returns once all calls have returned. Indexes are
// taken in order; each runs exactly once. Inside a pool task the helpers are
// queued on the same pool: when none is free the caller does it all.
void ParallelFor(size_t count, const std::function<void(size_t)>& task);

// fn(inputs[i]) for every input, in parallel as ParallelFor; the results in
// the inputs' order.
template <class In, class Fn>
auto ParallelMap(const std::vector<In>& inputs, Fn&& fn)
    -> std::vector<std::invoke_result_t<Fn&, const In&>> {
  using Out = std::invoke_result_t<Fn&, const In&>;
  std::vector<std::optional<Out>> slots(inputs.size());
  ParallelFor(inputs.size(), [&](size_t i) { slots[i].emplace(fn(inputs[i])); });
  std::vector<Out> out;
  out.reserve(slots.size());
  for (std::optional<Out>& slot : slots) out.push_back(std::move(*slot));
  return out;
}

}  // namespace phpq::base
