#pragma once

// The optional trace of document-change handling (PHPQ_DIDCHANGE_TIMING):
// each handled change is measured phase by phase, logged, and reported to
// the editor as a phpQuenrix/didChangeTiming notification.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace phpq::lsp {

class Server;

inline constexpr std::string_view kDidChangeTimingMethod = "phpQuenrix/didChangeTiming";

inline constexpr std::string_view kApplyPhase = "apply";
inline constexpr std::string_view kParsePhase = "parse";
inline constexpr std::string_view kIndexPhase = "index";
// The diagnostics' computation, the type graph builds within it, and
// their publication.
inline constexpr std::string_view kAnalysePhase = "analyse";
inline constexpr std::string_view kInferPhase = "infer";
inline constexpr std::string_view kPublishPhase = "publish";

class DidChangeTiming {
 public:
  static constexpr std::array<std::string_view, 6> kPhases = {
      kApplyPhase, kParsePhase, kIndexPhase, kAnalysePhase, kInferPhase, kPublishPhase};

  // A measurement when `enabled`, else null. `server` may be null (nothing
  // is sent then).
  static std::unique_ptr<DidChangeTiming> Start(bool enabled, Server* server, std::string uri,
                                                uint64_t version);

  void set_uri(std::string uri) { uri_ = std::move(uri); }
  void set_version(uint64_t version) { version_ = version; }
  void set_mode(std::string mode) { mode_ = std::move(mode); }
  void add_count(int n) { count_ += n; }

  // The text that is logged and sent.
  std::string Text(std::chrono::nanoseconds total) const;

 private:
  friend std::chrono::nanoseconds MeasurePhase(DidChangeTiming*, std::string_view,
                                               const std::function<void()>&);
  friend void FinishDidChangeTiming(DidChangeTiming*);

  Server* server_ = nullptr;
  std::string uri_;
  uint64_t version_ = 0;
  std::string mode_;
  std::array<std::chrono::nanoseconds, kPhases.size()> phases_{};
  int count_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// Starts a measurement when PHPQ_DIDCHANGE_TIMING is on.
std::unique_ptr<DidChangeTiming> StartDidChangeTiming(Server* server, std::string uri,
                                                      uint64_t version);

// Runs `fn`; on a measurement, adds its time to the named phase and returns
// it; without one (null) returns 0.
std::chrono::nanoseconds MeasurePhase(DidChangeTiming* timing, std::string_view phase,
                                      const std::function<void()>& fn);

// Logs the measurement and sends it to the editor; nothing on null.
void FinishDidChangeTiming(DidChangeTiming* timing);

}  // namespace phpq::lsp
