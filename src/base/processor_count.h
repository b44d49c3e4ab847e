#pragma once

namespace phpq::base {

// The processors this process may run on (its affinity mask, so `taskset`
// limits it), at least 1. Read once: the pass sizes its workers by it.
int ProcessorCount();

}  // namespace phpq::base
