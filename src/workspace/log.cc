/*
 * Builds one standard error logger on first use and hands that same instance to every caller; the
 * pattern prints the bare message.
 */
#include "workspace/log.h"

#include <spdlog/sinks/stdout_sinks.h>

namespace phpq::workspace {

spdlog::logger& Log() {
  static const std::shared_ptr<spdlog::logger> logger = [] {
    auto l = std::make_shared<spdlog::logger>("workspace",
                                              std::make_shared<spdlog::sinks::stderr_sink_mt>());
    l->set_pattern("%v");
    return l;
  }();
  return *logger;
}

}  // namespace phpq::workspace
