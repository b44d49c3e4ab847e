#pragma once

// The workspace's log: one line per event on standard error, each starting
// with the project root. Tests may add sinks before they start workspaces.

#include <spdlog/spdlog.h>

namespace phpq::workspace {

spdlog::logger& Log();

}  // namespace phpq::workspace
