#pragma once

// The memory the first index pass and its save give back: what the cache
// load, the pass and the save leave to free, the trim of the type-graph
// store to its idle bound, and the freed pages back to the system once they
// are over, beside whatever comes next.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/sched/task_group.h"
#include "typecache/cache_store.h"

namespace phpq::workspace {

class PassMemory {
 public:
  explicit PassMemory(typecache::CacheStore& type_graphs) : type_graphs_(type_graphs) {}
  PassMemory(const PassMemory&) = delete;
  PassMemory& operator=(const PassMemory&) = delete;

  // While one lives (the first pass and its save), the release is due; its
  // end releases, on every way out.
  class DueScope {
   public:
    explicit DueScope(PassMemory& memory) : memory_(memory) { memory_.due_ = true; }
    ~DueScope() {
      memory_.Release();
      memory_.due_ = false;
    }
    DueScope(const DueScope&) = delete;
    DueScope& operator=(const DueScope&) = delete;

   private:
    PassMemory& memory_;
  };

  // Set while the first pass and its save run: what they leave goes to Leave.
  const std::atomic<bool>& Due() const { return due_; }
  // Set when the pass's graphs stay in the store after it and its save, for
  // whoever analyses every file next; the release then trims nothing.
  const std::atomic<bool>& GraphsKept() const { return graphs_kept_; }
  void SetGraphsKept(bool keep) { graphs_kept_.store(keep); }

  // Keeps `leftover` until the next release frees it.
  void Leave(std::shared_ptr<const void> leftover);
  // The store back to its idle bound unless its graphs are kept, then, on a
  // background task, the leftovers and the parsing threads' spare blocks
  // freed, the graphs the trimmed store keeps packed as their stored
  // records (CacheStore::PackBuiltGraphs), and the freed pages returned.
  void Release();
  // Waits for the last release's frees and return.
  void WaitForRelease() { trim_.Wait(); }

 private:
  typecache::CacheStore& type_graphs_;
  std::atomic<bool> due_{false};
  std::atomic<bool> graphs_kept_{false};
  // A leaf.
  std::mutex mu_;
  std::vector<std::shared_ptr<const void>> leftovers_;
  // Last: joined before the rest goes.
  base::TaskGroup trim_{base::Lane::kBackground};
};

}  // namespace phpq::workspace
