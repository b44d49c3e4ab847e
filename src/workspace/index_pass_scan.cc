// The index pass's scan stage: the cached file list checked against the
// disk, the files the index does not know, and the pruning of files that
// vanished.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <unordered_set>

#include "base/sched/parallel.h"
#include "infer/templates.h"
#include "workspace/index_pass.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

namespace {

std::optional<int64_t> StatTime(const std::string& path, bool want_dir) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode) != want_dir) return std::nullopt;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int64_t ToNanos(typecache::FileTime t) { return t.time_since_epoch().count(); }

}  // namespace

std::optional<discovery::ScanResult> IndexPass::CheckCachedTree(const typecache::FileTimes& files,
                                                                const typecache::FileTimes& dirs) {
  if (files.empty() || dirs.empty()) return std::nullopt;
  std::vector<const std::string*> listed;
  listed.reserve(files.size());
  for (const auto& [path, time] : files) listed.push_back(&path);
  // Made at the first hidden directory: most trees have none.
  std::optional<discovery::VisitedSet> ancestors;
  std::vector<std::pair<const std::string*, int64_t>> checked_dirs;
  checked_dirs.reserve(dirs.size());
  for (const auto& [dir, cached] : dirs) {
    if (discovery::InExcludedDir(dir)) continue;
    if (discovery::InHiddenDir(dir)) {
      if (!ancestors) {
        std::vector<std::string> kept;
        for (const std::string* path : listed) {
          if (!discovery::InExcludedDir(*path)) kept.push_back(*path);
        }
        discovery::AddAncestors(kept, &ancestors.emplace());
      }
      if (!ancestors->Contains(dir)) continue;
    }
    checked_dirs.emplace_back(&dir, ToNanos(cached));
  }
  if (checked_dirs.empty()) return std::nullopt;
  // The stats are most of the check: runs of files and of directories all
  // at once, each run's files copied into a part of the result on its own
  // thread; the parts then go in, in order, without a copy.
  constexpr size_t kRun = 64;
  const size_t file_runs = (listed.size() + kRun - 1) / kRun;
  const size_t dir_runs = (checked_dirs.size() + kRun - 1) / kRun;
  struct Part {
    std::vector<std::string> files;
    std::map<std::string, int64_t> times;
  };
  std::vector<Part> parts(file_runs);
  std::atomic<bool> changed = false;
  base::ParallelFor(file_runs + dir_runs, [&](size_t run) {
    if (run >= file_runs) {
      const size_t first = (run - file_runs) * kRun;
      for (size_t i = first; i < std::min(checked_dirs.size(), first + kRun); ++i) {
        const std::optional<int64_t> time = StatTime(*checked_dirs[i].first, true);
        if (!time || *time != checked_dirs[i].second) {
          changed.store(true, std::memory_order_relaxed);
        }
      }
      return;
    }
    Part& part = parts[run];
    for (size_t i = run * kRun; i < std::min(listed.size(), (run + 1) * kRun); ++i) {
      if (changed.load(std::memory_order_relaxed)) return;
      const std::string& path = *listed[i];
      if (discovery::InExcludedDir(path)) continue;
      const std::optional<int64_t> time = StatTime(path, false);
      if (!time) {
        changed.store(true, std::memory_order_relaxed);
        return;
      }
      part.files.push_back(path);
      part.times.emplace_hint(part.times.end(), path, *time);
    }
  });
  if (changed.load()) return std::nullopt;
  discovery::ScanResult result;
  for (const auto& [dir, time] : checked_dirs) {
    result.dirMTimes.emplace_hint(result.dirMTimes.end(), *dir, time);
  }
  // The cached map's order: already sorted.
  for (Part& part : parts) {
    for (std::string& path : part.files) result.files.push_back(std::move(path));
    while (!part.times.empty()) {
      result.fileMTimes.insert(result.fileMTimes.end(), part.times.extract(part.times.begin()));
    }
  }
  if (result.files.empty()) return std::nullopt;
  return result;
}

bool IndexPass::IsFileKnown(const std::string& path) const {
  if (path.empty()) return false;
  if (ws_.symbols_->HasFile(path) || ws_.symbols_->HasEdges(path) || ws_.type_graphs_->Has(path)) {
    return true;
  }
  return ws_.files_.HasScopeTree(path);
}

std::vector<std::string> IndexPass::UnknownFiles(const std::vector<std::string>& files) const {
  // Runs of files on threads of their own, their finds then in order.
  constexpr size_t kRun = 256;
  std::vector<std::vector<std::string>> found((files.size() + kRun - 1) / kRun);
  base::ParallelFor(found.size(), [&](size_t run) {
    const size_t last = std::min(files.size(), (run + 1) * kRun);
    for (size_t i = run * kRun; i < last; ++i) {
      if (!IsFileKnown(files[i])) found[run].push_back(files[i]);
    }
  });
  std::vector<std::string> out;
  for (std::vector<std::string>& run : found) {
    for (std::string& f : run) out.push_back(std::move(f));
  }
  return out;
}

std::vector<std::string> IndexPass::PruneVanishedFiles(
    const std::map<std::string, int64_t>& current) {
  // Hashed once: each map below asks for every one of its paths.
  std::unordered_set<std::string_view> kept;
  kept.reserve(current.size());
  for (const auto& [path, time] : current) kept.insert(path);
  const auto is_current = [&kept](std::string_view path) { return kept.contains(path); };
  std::vector<std::string> removed_list;
  std::vector<std::shared_ptr<const infer::FlowScope>> dropped;
  std::shared_ptr<includes::IncludeGraph> graph;
  {
    std::shared_lock lock(ws_.mu_);
    graph = ws_.include_upkeep_.Graph();
  }
  // Each part prunes an index or a map of its own, beside the others.
  base::ParallelFor(4, [&](size_t part) {
    switch (part) {
      case 0: {
        std::vector<std::string_view> declaring;
        ws_.symbols_->DeclaringFilesTo(declaring);
        std::erase_if(declaring, is_current);
        // In path order: the index keeps none.
        std::sort(declaring.begin(), declaring.end());
        for (std::string_view file : declaring) {
          const std::string path(file);
          // A file open in the editor stays even when it is gone from disk.
          if (ws_.file_cache_.IsOpen(path)) continue;
          removed_list.push_back(path);
          ws_.symbols_->RemoveFileSymbols(path);
          infer::ClearTemplateBindingsCache(path);
          ws_.symbols_->RemoveFileEdges(path);
          ws_.type_graphs_->Remove(path);
          ws_.file_cache_.Invalidate(path);
        }
        break;
      }
      case 1:
        for (const std::string& path : ws_.type_graphs_->Paths()) {
          if (!is_current(path)) ws_.type_graphs_->Remove(path);
        }
        break;
      case 2:
        if (graph) {
          std::vector<std::string> gone;
          graph->ForEach([&](const std::string& path, const includes::IncludeInfo&) {
            if (!is_current(path)) gone.push_back(path);
            return true;
          });
          for (const std::string& path : gone) graph->Remove(path);
        }
        break;
      case 3: {
        // The per-file states, each map on a thread, then the indexed times.
        ws_.files_.Prune(is_current, dropped);
        std::unique_lock lock(ws_.mu_);
        std::erase_if(ws_.indexed_times_, [&](const auto& e) { return !is_current(e.first); });
        break;
      }
    }
  });
  return removed_list;
}

}  // namespace phpq::workspace
