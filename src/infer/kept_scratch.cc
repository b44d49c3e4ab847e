#include "infer/kept_scratch.h"

#include <mutex>
#include <thread>
#include <vector>

namespace phpq::infer {
namespace internal {
namespace {

struct SlotList {
  std::mutex mu;  // a leaf
  std::vector<ScratchSlot*> slots;
};

// Never destroyed: threads may end after static destructors ran.
SlotList& Slots() {
  static SlotList* const list = new SlotList();
  return *list;
}

}  // namespace

ScratchSlot::ScratchSlot(Destroy destroy) : destroy_(destroy) {
  SlotList& list = Slots();
  std::lock_guard lock(list.mu);
  list.slots.push_back(this);
}

ScratchSlot::~ScratchSlot() {
  {
    SlotList& list = Slots();
    std::lock_guard lock(list.mu);
    std::erase(list.slots, this);
  }
  // No release reaches it now, and its thread is ending.
  if (object_ != nullptr) destroy_(object_);
}

void ScratchSlot::Acquire() {
  while (busy_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
  held_ = true;
}

void ScratchSlot::ReleaseIfIdle() {
  if (busy_.exchange(true, std::memory_order_acquire)) return;
  if (object_ != nullptr) {
    destroy_(object_);
    object_ = nullptr;
  }
  busy_.store(false, std::memory_order_release);
}

}  // namespace internal

void ReleaseKeptScratch() {
  internal::SlotList& list = internal::Slots();
  std::lock_guard lock(list.mu);
  for (internal::ScratchSlot* slot : list.slots) slot->ReleaseIfIdle();
}

}  // namespace phpq::infer
