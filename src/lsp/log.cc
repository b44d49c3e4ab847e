#include "lsp/log.h"

#include <spdlog/sinks/stdout_sinks.h>

#include <memory>

namespace phpq::lsp {

spdlog::logger& Log() {
  static auto* const logger = [] {
    auto* l = new spdlog::logger("langserver", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    l->set_pattern("%v");
    l->flush_on(spdlog::level::trace);
    return l;
  }();
  return *logger;
}

}  // namespace phpq::lsp
