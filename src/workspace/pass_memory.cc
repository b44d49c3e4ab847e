#include "workspace/pass_memory.h"

#include <utility>

#include "base/allocator_tuning.h"
#include "infer/kept_scratch.h"

namespace phpq::workspace {

void PassMemory::Leave(std::shared_ptr<const void> leftover) {
  std::lock_guard lock(mu_);
  leftovers_.push_back(std::move(leftover));
}

void PassMemory::Release() {
  const bool trim = !graphs_kept_.load();
  if (trim) type_graphs_.Trim();
  std::vector<std::shared_ptr<const void>> leftovers;
  {
    std::lock_guard lock(mu_);
    leftovers.swap(leftovers_);
  }
  // Beside whatever comes next: the frees and the trim walk every heap, and
  // the index is ready without them. Joins the last release first.
  trim_.Wait();
  trim_.Run([this, trim, leftovers = std::move(leftovers)]() mutable {
    leftovers.clear();
    // The graphs the trimmed store keeps, as a warm start keeps them.
    if (trim) type_graphs_.PackBuiltGraphs();
    // What the pass's workers kept from one file to the next.
    infer::ReleaseKeptScratch();
    base::ReturnFreeMemory();
  });
}

}  // namespace phpq::workspace
