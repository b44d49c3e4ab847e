// The workspace's side of the project cache: what its cache sync part asks
// of it, the forwarding calls, the first index pass with its save, and
// closing.

#include <utility>

#include "base/sched/executor.h"
#include "workspace/log.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

CacheSync::Inputs Workspace::CacheSyncInputs() {
  return CacheSync::Inputs{
      .root = root_,
      .files = cache_files_ ? &*cache_files_ : nullptr,
      .symbols = *symbols_,
      .type_graphs = *type_graphs_,
      .states = files_,
      .includes = include_upkeep_,
      .level = [this] { return LexerPHPVersion(); },
      .indexed_times = [this] { return IndexedTimes(); },
      .copy_states =
          [this] {
            // Under the read lock: no reset comes between the two.
            std::shared_lock lock(mu_);
            return CacheSync::StatesCopy{files_.CopyForSave(), include_upkeep_.Graph()};
          },
      .release_due = pass_memory_.Due(),
      .graphs_kept = pass_memory_.GraphsKept(),
      .leave_for_trim =
          [this](std::shared_ptr<const void> leftover) { pass_memory_.Leave(std::move(leftover)); },
  };
}

std::map<std::string, int64_t> Workspace::IndexedTimes() const {
  std::shared_lock lock(mu_);
  return indexed_times_;
}

std::optional<base::Error> Workspace::LoadFromCache() {
  auto loaded = cache_sync_.Load();
  if (!loaded) return loaded.error();
  if (!*loaded) return std::nullopt;
  CacheSync::Loaded& l = **loaded;
  {
    std::unique_lock lock(mu_);
    // Over an entry of the same path: the whole map when none is kept.
    if (indexed_times_.empty()) {
      indexed_times_ = std::move(l.times);
    } else {
      for (auto& [path, time] : l.times) indexed_times_.insert_or_assign(path, time);
    }
    counts_.from_cache = l.covered;
  }
  LeaveForPassTrim(std::move(l.spent));
  return std::nullopt;
}

std::optional<base::Error> Workspace::Save(bool full, const discovery::ScanResult* scan) {
  return cache_sync_.Save(full, scan);
}

std::optional<base::Error> Workspace::SaveAuxiliary() { return cache_sync_.SaveAuxiliary(); }

void Workspace::SetSaveTimers(std::shared_ptr<base::Timers> timers) {
  cache_sync_.SetSaveTimers(std::move(timers));
}

void Workspace::ScheduleAuxiliarySave() { cache_sync_.ScheduleAuxiliarySave(weak_from_this()); }

std::optional<base::Error> Workspace::EnsureIndexed(std::stop_token stop) {
  std::call_once(initial_index_once_, [this, &stop] {
    // Kept for every caller, not only the one that ran the pass.
    initial_index_error_ = IndexAndSave(stop);
  });
  return initial_index_error_;
}

std::optional<base::Error> Workspace::IndexAndSave(std::stop_token stop) {
  // The pass's memory is released on every way out of the pass and its save.
  const PassMemory::DueScope release{pass_memory_};
  IndexOutcome outcome = IndexProject(stop);
  if (outcome.error) return std::move(outcome.error);
  if (!cache_files_ || outcome.up_to_date) {
    // The file list is done with: it goes with the pass's leftovers.
    if (outcome.scan) {
      LeaveForPassTrim(std::make_shared<const discovery::ScanResult>(std::move(*outcome.scan)));
    }
    return std::nullopt;
  }
  // The pass leaves its edge writer running; a save before its last batch
  // would store a snapshot without those edges, and a warm start from it
  // is up to date, so they would never come back.
  pass_.WaitForEdgeWriter();
  const bool full = !AffectedFiles().empty();
  const auto start = std::chrono::steady_clock::now();
  if (auto failed = Save(full, outcome.scan ? &*outcome.scan : nullptr)) {
    Log().warn("{}: saving the project cache after an index pass: {}", root_, failed->message);
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::unique_lock lock(mu_);
  counts_.save_ms = took.count();
  return std::nullopt;
}

void Workspace::StartIndexing(std::stop_token stop) {
  std::shared_ptr<Workspace> self = shared_from_this();
  // A stage of the scheduler: the pass waits for its own workers.
  base::Executor::Default().PostLong(
      [self = std::move(self), stop = std::move(stop)] { (void)self->EnsureIndexed(stop); });
}

std::optional<base::Error> Workspace::Close() { return cache_sync_.Close(); }

}  // namespace phpq::workspace
