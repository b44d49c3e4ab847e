#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "includes/shared_constants.h"

namespace phpq::includes {

// One map for every equal set of entry constants a graph stores: the files
// of a project are included with a few sets of constants, but each
// includer builds its own copy. A map only the pool still holds is dropped
// once the pool has grown to twice what its last sweep left.
class ConstantsPool {
 public:
  // Makes `constants` share the pool's equal map, which it becomes when
  // the pool has none.
  void Share(SharedConstants& constants);

 private:
  void Sweep();

  std::unordered_map<uint64_t, std::vector<SharedConstants>> by_hash_;
  size_t count_ = 0;
  size_t sweep_at_ = 64;
};

}  // namespace phpq::includes
