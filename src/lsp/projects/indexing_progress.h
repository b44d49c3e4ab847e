#pragma once

// Indexing sessions as the editor sees them: "phpQuenrix/indexingState"
// notifications with a session id, a mode and a phase. The projects
// library never writes to the connection: it hands each state to
// ProjectEvents, which the session implements.

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace phpq::lsp::projects {

inline constexpr std::string_view kIndexingStateMethod = "phpQuenrix/indexingState";

// Modes and phases.
inline constexpr std::string_view kModeWorkspace = "workspace";
inline constexpr std::string_view kModeRefresh = "refresh";
inline constexpr std::string_view kModeReindex = "reindex";
inline constexpr std::string_view kModeTodos = "todos";
inline constexpr std::string_view kPhaseStart = "start";
inline constexpr std::string_view kPhaseProgress = "progress";
inline constexpr std::string_view kPhaseFinish = "finish";
inline constexpr std::string_view kPhaseBegin = "begin";
inline constexpr std::string_view kPhaseEnd = "end";

struct IndexingState {
  std::string session_id;
  std::string mode;
  std::string phase;
  int64_t completed = 0;
  int64_t total = 0;
  std::string current_root;  // left out when empty
};

// The notification's params: sessionId, mode, phase, completed, total,
// currentRoot (when not empty), in that order.
std::string IndexingStateJson(const IndexingState& state);
// "MODE-NUMBER".
std::string SessionId(std::string_view mode, uint64_t number);

class ProjectEvents {
 public:
  virtual ~ProjectEvents() = default;
  virtual void SendIndexingState(const IndexingState& state) = 0;
  // Another notification of the projects (the TODO lists), params as JSON.
  virtual void SendNotification(std::string_view /*method*/, std::string /*params*/) {}
};

// One indexing session of `total` items. Step counts each item once and
// reports it; the step that completes the session also reports "finish"
// and hands `on_finish` to `run` (a task of its own).
class IndexingProgress {
 public:
  using SendFn = std::function<void(const IndexingState&)>;
  using RunFn = std::function<void(std::function<void()>)>;
  IndexingProgress(std::string session_id, std::string mode, int64_t total, SendFn send, RunFn run,
                   std::function<void()> on_finish);
  IndexingProgress(const IndexingProgress&) = delete;
  IndexingProgress& operator=(const IndexingProgress&) = delete;

  void Step(std::string_view item);

  const std::string& session_id() const { return session_id_; }
  const std::string& mode() const { return mode_; }
  int64_t total() const { return total_; }
  int64_t completed() const;
  bool finished() const;

 private:
  const std::string session_id_;
  const std::string mode_;
  const int64_t total_;
  const SendFn send_;
  const RunFn run_;
  const std::function<void()> on_finish_;
  std::mutex order_mu_;
  mutable std::mutex mu_;
  int64_t completed_ = 0;
  bool finished_ = false;
  std::set<std::string> seen_;
};

}  // namespace phpq::lsp::projects
