#pragma once

#include <cstddef>

namespace phpq::base {

// Sets the C allocator up for an indexing pass: many threads building and
// dropping large amounts of memory at once. Without it glibc grows each
// thread's heap in small steps (one memory-map change each, which every
// faulting thread then waits for) and hands memory back to the system only
// to fault it in again moments later. Memory still goes back after a pass:
// the programs call malloc_trim once a pass ends. The number of heaps is
// bounded by the processors this process may use.
//
// Call first thing in main, before any thread starts. Later calls change
// nothing. Returns whether the settings are in force (never under a
// sanitizer, which brings its own allocator).
bool TuneAllocator();

// Gives the heaps' free pages back to the system (malloc_trim), and the free
// tops of the threads' heaps, which malloc_trim leaves, on a thread per heap
// started while malloc_trim runs.
// Nothing under a sanitizer: its allocator is its own, and a trim of glibc's
// unused heaps on a thread of its own crashed there.
void ReturnFreeMemory();

// Adds a hook that ReturnFreeMemory runs first, before the heaps give their
// free pages back: for a pool in a layer above that keeps freed objects for
// reuse, and lets them go here. Hooks run in the order added, under a
// sanitizer too; one added twice runs once. Any thread may call either.
void AddFreeMemoryHook(void (*hook)());

// The size of a transparent huge page.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// Asks the kernel to back the whole huge pages inside [at, at + bytes) with
// huge pages: one fault instead of 512 for each. Only for memory of the
// caller's own mapping that is filled from its start; returns whether any
// whole huge page was covered.
bool AdviseHugePages(void* at, size_t bytes);

}  // namespace phpq::base
