#include "discovery/project_scan.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include "base/paths.h"
#include "discovery/dir_prefetch.h"
#include "discovery/fixed_names.h"
#include "discovery/links.h"
#include "types/intern.h"

namespace phpq::discovery {
namespace {

bool IsPackageDirName(std::string_view name) {
  return types::CompareFold(name, kPackageDirName, 0, 0, name.size(), kPackageDirName.size()) == 0;
}

// A subdirectory the walk may enter by its name.
bool Enterable(std::string_view name) {
  return !IsExcludedDirName(name) && !IsPackageDirName(name);
}

struct ProjectWalk {
  std::string root;
  bool root_is_php_project = false;
  VisitedSet* visited;
  ScanResult* result;
  DirPrefetch* prefetch;

  std::optional<base::Error> Walk(const std::string& dir, bool is_start) {
    if (!visited->Add(base::CleanPath(dir))) return std::nullopt;
    const DirFacts& facts = prefetch->Get(dir);
    if (facts.mtime) result->dirMTimes[dir] = *facts.mtime;
    const base::Result<std::vector<DirEntry>>& entries = facts.entries;
    if (!entries) {
      // Only the root must list; an unreadable directory below it is
      // skipped so that it never leaves the whole project unindexed.
      if (is_start) return entries.error();
      spdlog::warn("skipping a directory: {}", entries.error().message);
      return std::nullopt;
    }
    for (const DirEntry& e : *entries) {
      const std::string child = JoinPath(dir, e.name);
      base::Result<bool> is_dir = EntryIsDir(dir, e);
      if (!is_dir) continue;
      if (!*is_dir) {
        if (IsPHPFile(child)) result->files.push_back(child);
        continue;
      }
      if (IsExcludedDirName(e.name)) continue;
      if (IsPackageDirName(e.name)) {
        if (auto err = WalkLinkedPackages(child, visited, result, root)) return err;
        continue;
      }
      if (prefetch->Get(child).has_marker && !root_is_php_project) continue;
      if (e.kind != DirEntry::Kind::kDir) {
        const std::string real = base::ResolvedCanonicalPath(child);
        if (!real.empty() && !visited->Add(real)) continue;
      }
      if (auto err = Walk(child, false)) return err;
    }
    return std::nullopt;
  }
};

}  // namespace

base::Result<ScanResult> ScanProject(const std::string& root) {
  struct stat st;
  if (::stat(root.c_str(), &st) != 0) {
    const int err = errno;
    return base::Fail("scanning " + root + ": " + std::strerror(err),
                      err == ENOENT ? base::ErrorKind::kNotFound : base::ErrorKind::kIo);
  }
  ScanResult result;
  result.files.reserve(1024);
  if (S_ISDIR(st.st_mode)) {
    VisitedSet visited;
    const bool root_is_php_project = HasProjectMarker(root) && ContainsPHPFiles(root);
    const int threads = ScanThreads();
    // The walk keeps its order; other threads read the directories ahead of it.
    std::optional<base::Error> failed;
    {
      DirPrefetch prefetch(threads - 1, Enterable, root, root_is_php_project);
      ProjectWalk walk{root, root_is_php_project, &visited, &result, &prefetch};
      failed = walk.Walk(root, true);
    }
    if (failed) return base::Fail(base::Wrap(*failed, "scanning " + root));
    const std::vector<std::optional<int64_t>> times = FileModTimes(result.files, threads);
    for (size_t i = 0; i < times.size(); ++i) {
      if (times[i]) result.fileMTimes[result.files[i]] = *times[i];
    }
    PruneDirMTimes(&result.dirMTimes, result.files);
  } else if (IsPHPFile(root)) {
    result.files.push_back(root);
    result.fileMTimes[root] =
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return result;
}

void PruneDirMTimes(std::map<std::string, int64_t>* dir_mtimes,
                    const std::vector<std::string>& files) {
  if (dir_mtimes->empty() || files.empty()) return;
  // Made at the first hidden directory: most trees have none.
  std::optional<VisitedSet> ancestors;
  for (auto it = dir_mtimes->begin(); it != dir_mtimes->end();) {
    if (!InHiddenDir(it->first)) {
      ++it;
      continue;
    }
    if (!ancestors) AddAncestors(files, &ancestors.emplace());
    if (!ancestors->Contains(base::CleanPath(it->first))) {
      it = dir_mtimes->erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace phpq::discovery
