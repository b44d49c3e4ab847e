#pragma once

// A stage's per-file results: workers fill them in any order, taking the
// next file themselves so that no queue lies between, and the pass thread
// takes them in file order.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "base/processor_count.h"
#include "base/sched/task_group.h"
#include "parsecache/reusable_parser.h"

namespace phpq::workspace {

template <class Record>
class FileSlots {
 public:
  // One worker per processor, each with a parser of its own, fills slot i
  // with fill(parser, i): the slots of `first` first, in that order, then
  // the others in order. Once `stop` is requested the rest are only marked
  // skipped, so that the taking loop ends.
  template <class Fill>
  FileSlots(size_t n, std::stop_token stop, Fill fill, const std::vector<size_t>& first = {})
      : slots_(n) {
    if (!first.empty()) {
      std::vector<bool> listed(n);
      order_.reserve(n);
      for (const size_t i : first) {
        if (i >= n || listed[i]) continue;
        listed[i] = true;
        order_.push_back(i);
      }
      for (size_t i = 0; i < n; ++i) {
        if (!listed[i]) order_.push_back(i);
      }
    }
    // On the pool: the taking loop is no pool task, it waits for the slots.
    const size_t count = std::min(static_cast<size_t>(base::ProcessorCount()), n);
    for (size_t w = 0; w < count; ++w) workers_.RunHelper([this, stop, fill] { Work(stop, fill); });
  }

  // Waits for slot i: its record, or none when it was skipped.
  std::optional<Record> Take(size_t i) {
    Slot& slot = slots_[i];
    slot.state.wait(kPending, std::memory_order_acquire);
    Record record = std::move(slot.record);
    if (slot.state.load(std::memory_order_relaxed) == kSkipped) return std::nullopt;
    return record;
  }

 private:
  enum : uint8_t { kPending, kDone, kSkipped };
  struct Slot {
    std::atomic<uint8_t> state{kPending};
    Record record;
  };

  template <class Fill>
  void Work(const std::stop_token& stop, const Fill& fill) {
    // A tree lives only while its file is worked on. Detached: its storage
    // goes back as the file is done, where a rewound parser would keep that
    // of the largest tree it met until the stage ends; and the file cache
    // may keep what one parses (open files).
    parsecache::ReusableParser parser(/*detached=*/true);
    parser.Prepare();
    const size_t n = slots_.size();
    for (size_t turn = next_.fetch_add(1, std::memory_order_relaxed); turn < n;
         turn = next_.fetch_add(1, std::memory_order_relaxed)) {
      const size_t i = order_.empty() ? turn : order_[turn];
      Slot& slot = slots_[i];
      uint8_t state = kSkipped;
      if (!stop.stop_requested()) {
        slot.record = fill(parser, i);
        state = kDone;
      }
      slot.state.store(state, std::memory_order_release);
      slot.state.notify_one();
    }
  }

  std::vector<Slot> slots_;
  // The slots in the order the workers fill them; empty for file order.
  std::vector<size_t> order_;
  std::atomic<size_t> next_{0};
  // Last: joined before the slots go.
  base::TaskGroup workers_;
};

}  // namespace phpq::workspace
