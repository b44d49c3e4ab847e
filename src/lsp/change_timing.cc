/*
 * Measures the handling of one document change and reports it as a log line and, given a server, a
 * notification. A null measurement stands for tracing switched off; MeasurePhase and
 * FinishDidChangeTiming both accept it, so callers need no branch. The total runs from Start to
 * the finish, independently of the phase sums.
 */
#include "lsp/change_timing.h"

#include <boost/json/value.hpp>

#include "lsp/env_settings.h"
#include "lsp/log.h"
#include "lsp/server.h"

namespace phpq::lsp {
namespace {

double Ms(std::chrono::nanoseconds d) { return static_cast<double>(d.count()) / 1e6; }

}  // namespace

std::unique_ptr<DidChangeTiming> DidChangeTiming::Start(bool enabled, Server* server,
                                                        std::string uri, uint64_t version) {
  if (!enabled) return nullptr;
  auto timing = std::make_unique<DidChangeTiming>();
  timing->server_ = server;
  timing->uri_ = std::move(uri);
  timing->version_ = version;
  timing->start_ = std::chrono::steady_clock::now();
  return timing;
}

std::unique_ptr<DidChangeTiming> StartDidChangeTiming(Server* server, std::string uri,
                                                      uint64_t version) {
  return DidChangeTiming::Start(DidChangeTimingEnabled(), server, std::move(uri), version);
}

std::string DidChangeTiming::Text(std::chrono::nanoseconds total) const {
  std::string text =
      fmt::format("didChange {} version={} mode={}", uri_, version_, mode_.empty() ? "-" : mode_);
  // Phases appear in kPhases order, and one that never ran shows 0.000ms, so the fields stay the
  // same for each change. Phases may nest, so they need not add up to the total.
  for (size_t i = 0; i < kPhases.size(); ++i) {
    text += fmt::format(" {}={:.3f}ms", kPhases[i], Ms(phases_[i]));
  }
  text += fmt::format(" total={:.3f}ms count={}", Ms(total), count_);
  return text;
}

std::chrono::nanoseconds MeasurePhase(DidChangeTiming* timing, std::string_view phase,
                                      const std::function<void()>& fn) {
  if (!timing) {
    fn();
    return std::chrono::nanoseconds(0);
  }
  const auto start = std::chrono::steady_clock::now();
  fn();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  for (size_t i = 0; i < DidChangeTiming::kPhases.size(); ++i) {
    // Adds up, so two parse runs of 2 ms and 3 ms show as 5 ms. A name outside kPhases is still
    // timed and returned, but recorded nowhere.
    if (DidChangeTiming::kPhases[i] == phase) timing->phases_[i] += elapsed;
  }
  return elapsed;
}

void FinishDidChangeTiming(DidChangeTiming* timing) {
  if (!timing) return;
  // The total is taken first, so logging and sending don't count towards it.
  const std::string text = timing->Text(std::chrono::steady_clock::now() - timing->start_);
  Log().info("change timing: {}", text);
  if (!timing->server_) return;
  boost::json::object params;
  params["message"] = text;
  params["severity"] = "info";
  if (auto err = timing->server_->conn().SendNotification(std::string(kDidChangeTimingMethod),
                                                          boost::json::value(params))) {
    Log().warn("sending the change timing: {}", err->message);
  }
}

}  // namespace phpq::lsp
