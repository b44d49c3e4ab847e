#include "alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// One counter per thread slot, each on its own cache line: threads that
// allocate at once would otherwise all write one line, and a benchmark of
// threads would time that instead of its work.
constexpr int kSlots = 64;
struct alignas(64) Slot {
  std::atomic<long> count{0};
};
Slot slots[kSlots];
std::atomic<int> next_slot{0};

void Count() {
  thread_local int slot = -1;
  if (slot < 0) slot = next_slot.fetch_add(1, std::memory_order_relaxed) % kSlots;
  slots[slot].count.fetch_add(1, std::memory_order_relaxed);
}

void* Allocate(size_t n) {
  Count();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(size_t n, std::align_val_t a) {
  Count();
  const size_t align = static_cast<size_t>(a);
  if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
// The nothrow forms too, so every block the deletes below free came from
// malloc.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// The replaced operator new takes its memory from malloc, so free is the
// right release; GCC cannot see that where it inlines these.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace phpq::test {

long AllocationCount() {
  long total = 0;
  for (const Slot& s : slots) total += s.count.load(std::memory_order_relaxed);
  return total;
}

}  // namespace phpq::test
