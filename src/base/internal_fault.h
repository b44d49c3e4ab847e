#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace phpq::base {

// A fault of the program itself (a grammar action handed a value of the
// wrong type, a node cast to a type it does not have), never of its input.
// One policy decides what such a fault does, everywhere:
//  - kReport: throw InternalFault, so the operation that owns the work (a
//    parse) ends it with a loud "internal ... error" diagnostic instead of a
//    wrong result;
//  - kAbort: print the fault and abort, so fuzzing and the sanitizer builds
//    stop at the first one. Builds with PHPQ_ABORT_ON_INTERNAL_FAULT defined
//    start with it.
enum class FaultPolicy { kReport, kAbort };

class InternalFault : public std::logic_error {
 public:
  explicit InternalFault(const std::string& what) : std::logic_error(what) {}
};

FaultPolicy CurrentFaultPolicy();
// For tests, which show both ways; returns the policy it replaced.
FaultPolicy SetFaultPolicy(FaultPolicy policy);

// Throws InternalFault or aborts, as the policy says.
[[noreturn]] void RaiseInternalFault(std::string_view what);

}  // namespace phpq::base
