#pragma once

#include <functional>

namespace phpq::tools {

// Runs fn on a thread with the large stack that analysis threads get (64 MiB,
// more under AddressSanitizer), so recursive analyses of deep trees fit, and
// waits for it. Runs fn on the calling thread when no such thread can start.
void RunOnAnalysisStack(const std::function<void()>& fn);

}  // namespace phpq::tools
