#pragma once

// A reader-writer lock for tables that many threads read at once and few
// change. A reader takes the shared side of one of several locks, the same
// one every time on its thread, so concurrent readers do not all write one
// cache line; a writer takes every lock, in order. Meets the requirements of
// std::shared_lock and std::unique_lock; a shared lock must be released on
// the thread that took it.

#include <array>
#include <atomic>
#include <cstddef>
#include <shared_mutex>

namespace phpq::symbols {

class ShardedSharedMutex {
 public:
  void lock() {
    for (Shard& s : shards_) s.mu.lock();
  }
  void unlock() {
    for (auto it = shards_.rbegin(); it != shards_.rend(); ++it) it->mu.unlock();
  }
  void lock_shared() { shards_[ThreadSlot()].mu.lock_shared(); }
  void unlock_shared() { shards_[ThreadSlot()].mu.unlock_shared(); }

 private:
  static constexpr size_t kShards = 16;
  struct alignas(64) Shard {
    std::shared_mutex mu;
  };
  // Threads take the slots in turn, so the workers of a pool, started
  // together, read through different locks.
  static size_t ThreadSlot() {
    static std::atomic<size_t> next{0};
    thread_local const size_t slot = next.fetch_add(1, std::memory_order_relaxed) % kShards;
    return slot;
  }
  std::array<Shard, kShards> shards_;
};

}  // namespace phpq::symbols
