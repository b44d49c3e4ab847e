#pragma once

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace phpq::tools {

// Log lines of the modules go to stderr, so stdout keeps only the
// command's own lines.
inline void LogToStderr() {
  spdlog::set_default_logger(std::make_shared<spdlog::logger>(
      "phpq-dump", std::make_shared<spdlog::sinks::stderr_sink_mt>()));
}

}  // namespace phpq::tools
