#pragma once

#include <cstddef>

namespace phpq::ast::testing {

// Counts calls of the global operator new while alive (this thread only).
class AllocCounter {
 public:
  AllocCounter();
  ~AllocCounter();
  size_t count() const;
};

}  // namespace phpq::ast::testing
