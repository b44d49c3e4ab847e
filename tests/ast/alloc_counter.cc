/*
 * Replaces the global operator new and delete with malloc and free, and counts a thread's new
 * calls while an AllocCounter lives on it. The two thread-local variables are the only state, so
 * counters on one thread must not overlap: a second one restarts the count, and its end stops the
 * counting for both.
 */
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local size_t allocations = 0;

void* Allocate(size_t n) {
  if (counting) ++allocations;
  // malloc(0) may return null, which the check below would take for lack of memory.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
// The nothrow forms too (std::stable_sort's buffer uses them), so that no
// block from the sanitizer's own new reaches the free() above.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace phpq::ast::testing {

AllocCounter::AllocCounter() {
  allocations = 0;
  counting = true;
}
AllocCounter::~AllocCounter() { counting = false; }
size_t AllocCounter::count() const { return allocations; }

}  // namespace phpq::ast::testing
