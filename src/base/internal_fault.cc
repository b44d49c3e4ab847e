/*
 * Keeps one process-wide fault policy, started from a build flag and read afresh at each fault,
 * which decides whether the fault is printed and aborts or is thrown as InternalFault.
 */
#include "base/internal_fault.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace phpq::base {

namespace {

#ifdef PHPQ_ABORT_ON_INTERNAL_FAULT
constexpr FaultPolicy kBuildPolicy = FaultPolicy::kAbort;
#else
constexpr FaultPolicy kBuildPolicy = FaultPolicy::kReport;
#endif

std::atomic<FaultPolicy> policy{kBuildPolicy};

}  // namespace

FaultPolicy CurrentFaultPolicy() { return policy.load(std::memory_order_relaxed); }

FaultPolicy SetFaultPolicy(FaultPolicy p) { return policy.exchange(p); }

void RaiseInternalFault(std::string_view what) {
  if (CurrentFaultPolicy() == FaultPolicy::kAbort) {
    // The precision bounds the print, since a string_view need not end in a zero byte.
    std::fprintf(stderr, "phpq: internal fault: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::abort();
  }
  throw InternalFault(std::string(what));
}

}  // namespace phpq::base
