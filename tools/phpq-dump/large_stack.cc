/*
 * Runs a function through the base large-stack runner with a fixed size: 256 MiB under
 * AddressSanitizer, 64 MiB otherwise.
 */
#include "large_stack.h"

#include <cstddef>

#include "base/sched/large_stack.h"

namespace phpq::tools {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kAnalysisStack = size_t{256} << 20;
#else
constexpr size_t kAnalysisStack = size_t{64} << 20;
#endif

}  // namespace

void RunOnAnalysisStack(const std::function<void()>& fn) {
  base::RunOnLargeStack(kAnalysisStack, fn);
}

}  // namespace phpq::tools
