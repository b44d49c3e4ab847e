#include "lsp/log.h"

#include <spdlog/sinks/stdout_sinks.h>

#include <memory>

namespace phpq::lsp {

spdlog::logger& Log() {
  static spdlog::logger* const logger = [] {
    auto l = std::make_shared<spdlog::logger>("langserver",
                                              std::make_shared<spdlog::sinks::stderr_sink_mt>());
    l->set_pattern("%v");
    l->flush_on(spdlog::level::trace);
    // Modules below the server log through spdlog's default logger, which
    // writes to standard output: there it would break the protocol stream.
    spdlog::set_default_logger(l);
    return l.get();
  }();
  return *logger;
}

}  // namespace phpq::lsp
