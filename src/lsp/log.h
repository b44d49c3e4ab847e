#pragma once

// The language server's log: one line per event on standard error (standard
// output carries only protocol frames), without a time prefix.

#include <spdlog/spdlog.h>

namespace phpq::lsp {

spdlog::logger& Log();

}  // namespace phpq::lsp
