#pragma once

// Heap allocations counted by the replaced global operator new, for the tests
// and benchmarks that count allocations: a program linked with
// phpq_alloc_count allocates through it.

namespace phpq::test {

// Allocations made so far by any thread of the process.
long AllocationCount();

}  // namespace phpq::test
