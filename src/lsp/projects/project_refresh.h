#pragma once

// Project refreshes: a project rebuilt from scratch after its Composer
// state or its settings changed. Requests are debounced per root
// (ScheduleProjectRefresh) or start at once (StartProjectRefresh); at most
// one refresh task runs per root, and a request that arrives during its
// pass makes the task run one more pass. Each run is one "refresh"
// indexing session.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sched/signal.h"
#include "base/sched/task_group.h"
#include "base/sched/timers.h"
#include "lsp/projects/indexing_progress.h"

namespace phpq::lsp::projects {

class Projects;

inline constexpr std::string_view kProjectRefreshDebounceEnv = "PHPQ_PROJECT_REFRESH_DEBOUNCE_MS";
inline constexpr std::chrono::milliseconds kDefaultProjectRefreshDelay{7000};

// The debounce of a setting's text: a non-negative count of milliseconds,
// blanks around it allowed; anything else (none, empty, negative, not a
// number) the default.
std::chrono::milliseconds RefreshDelayFrom(std::optional<std::string_view> text);
// The setting of the environment, read on every call.
std::chrono::milliseconds ProjectRefreshDelay();

// Ties background work to the load of a root that asked for it: the work
// stops once a newer load of the root was requested. The key is the
// refresher's root key, the token the load's generation.
struct WorkspaceLoadGuard {
  std::string root_key;
  uint64_t token = 0;
};

// One pass of a run, as the task hands it to the pass function.
struct RefreshPass {
  std::string root_key;
  std::string root_path;
  uint64_t generation = 0;
  bool force = false;
};

class ProjectRefresher {
 public:
  // `timers` runs the debounce timers; the passes run on tasks of this
  // object, which Join waits for.
  ProjectRefresher(Projects& projects, std::shared_ptr<base::Timers> timers);
  ~ProjectRefresher();
  ProjectRefresher(const ProjectRefresher&) = delete;
  ProjectRefresher& operator=(const ProjectRefresher&) = delete;

  // A refresh of the root after the debounce; requests within it merge into
  // one, forced when any of them asked for force.
  void ScheduleProjectRefresh(std::string_view root, bool force = false);
  // A refresh at once, merged into the root's run when one is running. With
  // `wait`, a signal fired when the run that takes this request has ended
  // (already fired for an empty root); otherwise null.
  std::shared_ptr<base::Signal> StartProjectRefresh(std::string_view root, bool wait,
                                                    bool force = false);

  // The latest request's generation of a root, 0 without a run.
  uint64_t CurrentRefreshGeneration(std::string_view root_key) const;
  // Whether a pass of that generation still serves the latest request.
  bool IsRefreshCurrent(std::string_view root_key, uint64_t generation) const;
  // The run's force flag, cleared.
  bool TakeRefreshForce(std::string_view root_key);

  // Replaces what one pass does (tests record the passes); by default
  // RefreshProject. Before any request.
  using PassFn = std::function<void(const RefreshPass&)>;
  void SetPassFunction(PassFn fn);

  // The default pass: the project reset and indexed anew (the built-ins,
  // the packages, the meta rules, the index pass and its full save), then
  // its open documents re-analysed.
  void RefreshProject(const RefreshPass& pass);

  // Pending debounce timers are dropped and no request starts a run after
  // Stop; Join waits for the running tasks.
  void Stop();
  void Join();

 private:
  struct Run {
    uint64_t generation = 0;
    bool running = false;
    bool force = false;
    std::vector<std::shared_ptr<base::Signal>> waiters;
    std::shared_ptr<IndexingProgress> progress;
    std::string root_path;
  };
  struct Pending {
    uint64_t generation = 0;
    base::Timers::Id timer = 0;
    bool force = false;
    std::string root_path;
  };

  void FireScheduledRefresh(const std::string& key, uint64_t generation);
  void RunProjectRefresh(const std::string& key);

  Projects& projects_;
  const std::shared_ptr<base::Timers> timers_;
  PassFn pass_;

  // Guards both maps and stopped_; never held during a pass or a send.
  mutable std::mutex mu_;
  std::map<std::string, Run, std::less<>> runs_;
  std::map<std::string, Pending, std::less<>> pending_;
  bool stopped_ = false;

  // Declared last: joined first.
  base::TaskGroup tasks_{base::Lane::kIndexing};
};

}  // namespace phpq::lsp::projects
