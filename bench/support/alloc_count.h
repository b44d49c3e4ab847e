#pragma once

// Heap allocations counted by the replaced global operator new, for the
// benchmarks that report allocations per pass: a benchmark linked with the
// support library allocates through it.

namespace phpq::bench {

// Allocations made so far by any thread of the process.
long AllocationCount();

}  // namespace phpq::bench
