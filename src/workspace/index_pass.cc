// One index pass over a project: which files changed since the cache, the
// files that vanished, the parse stage, the include stage beside the
// inference stage, and the readiness signals.

#include <chrono>
#include <map>
#include <unordered_set>

#include "base/sched/signal.h"
#include "workspace/index_pass_records.h"
#include "workspace/log.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

namespace {

base::Error Cancelled() { return base::Error("index pass cancelled", base::ErrorKind::kCancelled); }

std::string FirstFive(const std::vector<std::string>& list) {
  std::string out;
  for (size_t i = 0; i < list.size() && i < 5; ++i) {
    if (i > 0) out += ' ';
    out += list[i];
  }
  return out;
}

int64_t MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

IndexOutcome IndexPass::Run(std::stop_token stop) {
  const int level = ws_.LexerPHPVersion();
  // Every way out ends the pass: readiness, and the disk texts of closed
  // files go.
  struct PassEnd {
    Workspace* ws;
    ~PassEnd() {
      ws->file_cache_.PruneClosed();
      ws->MarkIndexDone();
    }
  } pass_end{&ws_};
  // A writer of an earlier pass finishes before this one starts.
  edge_writer_.Wait();

  typecache::CacheManifest manifest;
  if (ws_.cache_files_) {
    std::optional<KeptManifest> kept = ws_.cache_sync_.TakeLoadedManifest();
    // The manifest the cache was loaded with, unless a save replaced it.
    if (kept && kept->Current(*ws_.cache_files_)) {
      manifest = std::move(kept->manifest);
    } else if (auto read = ws_.cache_files_->LoadManifest()) {
      manifest = std::move(*read);
    }
  }
  if (manifest.files && !manifest.files->empty() && manifest.php_level != level) {
    // Parsed at another language level (the project's PHP version changed):
    // every file is indexed again.
    Log().info("{}: index pass: the cache was parsed at PHP level {}, now {}", ws_.root_,
               manifest.php_level, level);
    manifest = typecache::CacheManifest{};
  }
  const typecache::FileTimes no_files;
  const typecache::FileTimes& cached_files = manifest.files ? *manifest.files : no_files;
  std::optional<discovery::ScanResult> checked = CheckCachedTree(cached_files, manifest.dirs);
  const bool cache_valid = checked.has_value();
  discovery::ScanResult file_set;
  if (checked) {
    file_set = std::move(*checked);
  } else {
    auto scan = discovery::ScanProject(ws_.root_);
    if (!scan) return IndexOutcome{std::nullopt, false, scan.error()};
    file_set = std::move(*scan);
  }

  // The includers of vanished files are re-resolved below; pruning drops
  // the records that name them.
  std::vector<std::string> vanished;
  {
    // Both in path order: one walk.
    auto now = file_set.fileMTimes.begin();
    const auto end = file_set.fileMTimes.end();
    for (const auto& [path, time] : cached_files) {
      while (now != end && now->first < path) ++now;
      if (now == end || now->first != path) vanished.push_back(path);
    }
  }
  std::vector<std::string> vanished_includers;
  if (auto graph = ws_.Includes()) {
    for (const std::string& path : vanished) {
      for (std::string& includer : graph->IncludersOf(path)) {
        if (file_set.fileMTimes.contains(includer)) vanished_includers.push_back(includer);
      }
    }
  }
  const std::vector<std::string> pruned = PruneVanishedFiles(file_set.fileMTimes);
  // Views of `pruned` and `vanished`, as the set below is of `changed` and
  // `unknown`: every file of a cold pass goes into it.
  std::unordered_set<std::string_view> removed_paths(pruned.begin(), pruned.end());

  typecache::FileTimes current;
  for (const auto& [path, ns] : file_set.fileMTimes) {
    current.emplace_hint(current.end(), path, typecache::FileTime{std::chrono::nanoseconds(ns)});
  }
  const std::vector<std::string> changed = manifest.ChangedFiles(current);
  std::vector<std::string> to_index;
  std::unordered_set<std::string_view> to_index_set;
  to_index_set.reserve(changed.size());
  for (const std::string& path : changed) {
    if (to_index_set.insert(path).second) to_index.push_back(path);
  }
  const std::vector<std::string> unknown = UnknownFiles(file_set.files);
  for (const std::string& path : unknown) {
    if (to_index_set.insert(path).second) to_index.push_back(path);
  }
  const bool up_to_date = cache_valid && to_index.empty();

  if (!to_index.empty() || !cache_valid) {
    Log().info(
        "{}: index pass: cache tree valid {}, up to date {}, {} to index, {} changed, {} unknown; "
        "changed: {}; unknown: {}",
        ws_.root_, YesNo(cache_valid), YesNo(up_to_date), to_index.size(), changed.size(),
        unknown.size(), FirstFive(changed), FirstFive(unknown));
  } else {
    Log().info("{}: index pass: cache tree valid {}, up to date {}", ws_.root_, YesNo(cache_valid),
               YesNo(up_to_date));
  }
  if (!changed.empty()) {
    const std::map<std::string, std::string> reasons = manifest.ChangeReasons(current);
    std::map<std::string, size_t> per_reason;
    for (const auto& [path, reason] : reasons) ++per_reason[reason];
    std::string items;
    for (const auto& [reason, count] : per_reason) {
      if (!items.empty()) items += ' ';
      items += reason + "=" + std::to_string(count);
    }
    Log().info("{}: changed files: {}", ws_.root_, items);
    size_t listed = 0;
    const size_t limit = reasons.size() <= 10 ? reasons.size() : 5;
    for (const auto& [path, reason] : reasons) {
      if (listed++ == limit) break;
      Log().info("{}: changed: {} ({})", ws_.root_, path, reason);
    }
    if (reasons.size() > 10) Log().info("{}: and {} more changed", ws_.root_, reasons.size() - 5);
  }
  if (cache_valid && !unknown.empty()) {
    Log().info("{}: {} files unknown to the index", ws_.root_, unknown.size());
    for (size_t i = 0; i < unknown.size() && i < 10; ++i) {
      const std::string& path = unknown[i];
      Log().info("{}: unknown: {} (declarations {}, edges {}, type graph {})", ws_.root_, path,
                 YesNo(ws_.symbols_->HasFile(path)), YesNo(ws_.symbols_->HasEdges(path)),
                 YesNo(ws_.type_graphs_->Has(path)));
    }
    if (unknown.size() > 10) Log().info("{}: and {} more unknown", ws_.root_, unknown.size() - 10);
  }

  for (const std::string& path : vanished) {
    // An open file stays, as pruning left it.
    if (ws_.file_cache_.IsOpen(path)) continue;
    ws_.ForgetFile(path);
    removed_paths.insert(path);
  }

  // Parse stage.
  std::vector<ParsedFileRecord> records;
  {
    std::vector<std::string> to_parse;
    for (const std::string& path : file_set.files) {
      if (to_index_set.contains(path)) to_parse.push_back(path);
    }
    const auto start = std::chrono::steady_clock::now();
    RunParseStage(stop, to_parse, file_set.fileMTimes, level, records);
    Log().info("{}: parse stage: {} of {} files in {} ms", ws_.root_, records.size(),
               to_parse.size(), MillisSince(start));
  }
  {
    std::unique_lock lock(ws_.mu_);
    ws_.counts_.files = file_set.files.size();
    ws_.counts_.parsed = records.size();
    ws_.counts_.removed = removed_paths.size();
  }
  if (stop.stop_requested()) return IndexOutcome{file_set, false, Cancelled()};
  // The symbols are final unless an edit comes: the save's part of them is
  // made on the cores the include stage leaves idle.
  if (!records.empty()) ws_.StartEarlySnapshot();

  std::vector<std::string> include_seed = to_index;
  include_seed.insert(include_seed.end(), vanished_includers.begin(), vanished_includers.end());
  IncludeSkeletons skeletons;
  skeletons.reserve(records.size());
  for (ParsedFileRecord& r : records) skeletons.emplace(r.path, std::move(r.skeleton));
  ws_.type_graphs_->Reserve(to_index.size());

  // The inference stage needs only the declarations, final now: it runs
  // beside the include stage, which keeps one core busy. It files its
  // graphs after the include stage, which drops the graphs of the files
  // whose include records change.
  if (ws_.inference_awaits_vendor_.load()) {
    for (;;) {
      const base::Signal::WaitResult ready = ws_.VendorReady()->Wait(stop);
      if (ready == base::Signal::WaitResult::kFired) break;
      if (ready == base::Signal::WaitResult::kCancelled) {
        return IndexOutcome{file_set, false, Cancelled()};
      }
    }
  }
  const auto infer_start = std::chrono::steady_clock::now();
  const size_t inferred = records.size();
  std::optional<base::Error> failed =
      RunInferenceStage(stop, level, records, [&]() -> std::optional<base::Error> {
        return RunIncludeStage(stop, include_seed, skeletons);
      });
  if (failed) return IndexOutcome{file_set, false, std::move(failed)};
  Log().info("{}: inference stage: {} files in {} ms", ws_.root_, inferred,
             MillisSince(infer_start));
  // The trees and the workers' scratch memory go back to the system once the
  // save is done (ReleasePassMemory): a trim now would hold each heap's lock
  // while the pass's last steps and the save free and allocate, and the
  // save's early parts leave it few buffers of its own to make room for.
  records.clear();
  // The skeletons go with the pass's last trim, after the save, and so do
  // the manifest's and the disk's file times.
  if (ws_.pass_memory_.Due()) {
    ws_.pass_memory_.Leave(std::make_shared<const IncludeSkeletons>(std::move(skeletons)));
    ws_.pass_memory_.Leave(std::make_shared<const typecache::CacheManifest>(std::move(manifest)));
    ws_.pass_memory_.Leave(std::make_shared<const typecache::FileTimes>(std::move(current)));
  }

  ws_.SetAffectedFiles(ws_.IncluderClosure(include_seed));
  if (stop.stop_requested()) return IndexOutcome{file_set, false, Cancelled()};
  {
    std::unique_lock lock(ws_.mu_);
    ws_.index_up_to_date_ = up_to_date;
  }
  ws_.RefreshMetaRules();
  return IndexOutcome{std::move(file_set), up_to_date, std::nullopt};
}

}  // namespace phpq::workspace
