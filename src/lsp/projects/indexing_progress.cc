/*
 * Counts the distinct items of an indexing session and turns the counts into progress and finish
 * states, with a writer that puts a state into JSON. Step is the only place the count moves. It
 * takes order_mu_ for the whole step and mu_ just for the counting, so completed() and finished()
 * can be read while a state is being sent.
 */
#include "lsp/projects/indexing_progress.h"

#include "base/paths.h"
#include "base/utf8.h"
#include "json/writer.h"

namespace phpq::lsp::projects {

std::string IndexingStateJson(const IndexingState& state) {
  json::Writer w;
  w.BeginObject();
  w.Key("sessionId");
  w.String(state.session_id);
  w.Key("mode");
  w.String(state.mode);
  w.Key("phase");
  w.String(state.phase);
  w.Key("completed");
  w.Int(state.completed);
  w.Key("total");
  w.Int(state.total);
  if (!state.current_root.empty()) {
    w.Key("currentRoot");
    w.String(state.current_root);
  }
  w.EndObject();
  return w.Take();
}

std::string SessionId(std::string_view mode, uint64_t number) {
  return std::string(mode) + "-" + std::to_string(number);
}

// A total of 0 or less is raised to 1, so an empty session reports 1 of 1 at its first Step.
IndexingProgress::IndexingProgress(std::string session_id, std::string mode, int64_t total,
                                   SendFn send, RunFn run, std::function<void()> on_finish)
    : session_id_(std::move(session_id)),
      mode_(std::move(mode)),
      total_(total < 1 ? 1 : total),
      send_(std::move(send)),
      run_(std::move(run)),
      on_finish_(std::move(on_finish)) {}

int64_t IndexingProgress::completed() const {
  std::lock_guard lock(mu_);
  return completed_;
}

bool IndexingProgress::finished() const {
  std::lock_guard lock(mu_);
  return finished_;
}

// send_ runs with order_mu_ held, so it must not call Step on the same session: that would
// deadlock.
void IndexingProgress::Step(std::string_view item) {
  std::string name(base::TrimSpace(item));
  if (!name.empty()) name = base::CleanPath(name);
  const std::string shown = name;
  // Steps of one session go out in the order they count: progress 1 before
  // 2, and the finish last.
  std::lock_guard order(order_mu_);
  int64_t completed = 0;
  bool finish = false;
  {
    std::lock_guard lock(mu_);
    if (finished_) return;
    // An unnamed item counts under a name of its own.
    if (name.empty()) name = "#item-" + std::to_string(completed_ + 1);
    // Paths that clean to the same name count once; a repeat sends nothing.
    if (!seen_.insert(name).second) return;
    completed = ++completed_;
    if (completed_ >= total_) finished_ = finish = true;
  }
  if (send_) {
    send_({session_id_, mode_, std::string(kPhaseProgress), completed, total_, shown});
    if (finish) send_({session_id_, mode_, std::string(kPhaseFinish), completed, total_, ""});
  }
  if (finish && on_finish_) {
    if (run_) {
      run_(on_finish_);
    } else {
      on_finish_();
    }
  }
}

}  // namespace phpq::lsp::projects
