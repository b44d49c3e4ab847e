/*
 * Lists the PHP files under a root and records modification times as it goes. One depth-first walk
 * fixes the order and decides what is entered; the prefetch gets the same name filter and hands
 * the walk each directory's facts. A shared set of visited paths keeps a directory from being
 * walked twice. Files of linked packages get their times in one batch after the walk, and only
 * then, with the file list complete, are the directory times pruned.
 */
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

// ScanProject fills this by position, so the order of the fields matters. The pointers are
// borrowed and must outlive the walk.
struct ProjectWalk {
  std::string root;
  bool root_is_php_project = false;
  VisitedSet* visited;
  ScanResult* result;
  DirPrefetch* prefetch;

  // Indices in result->files of the files of linked packages, whose times
  // the walk does not read.
  std::vector<size_t> untimed;

  std::optional<base::Error> Walk(const std::string& dir, DirFacts& facts, bool is_start) {
    if (!visited->Add(base::CleanPath(dir))) return std::nullopt;
    // Recorded before the listing is checked, so a directory that cannot be listed still has its
    // time.
    if (facts.mtime) result->dirMTimes[dir] = *facts.mtime;
    const base::Result<std::vector<DirEntry>>& entries = facts.entries;
    if (!entries) {
      // Only the root must list; an unreadable directory below it is
      // skipped so that it never leaves the whole project unindexed.
      if (is_start) return entries.error();
      spdlog::warn("skipping a directory: {}", entries.error().message);
      return std::nullopt;
    }
    for (size_t i = 0; i < entries->size(); ++i) {
      const DirEntry& e = (*entries)[i];
      // entry_facts runs parallel to entries: the same index means the same entry.
      EntryFacts& f = facts.entry_facts[i];
      if (f.kind == EntryFacts::Kind::kPHPFile) {
        // The time goes in first, because the next line moves the path out of f.
        if (f.mtime) result->fileMTimes[f.path] = *f.mtime;
        result->files.push_back(std::move(f.path));
        continue;
      }
      if (f.kind != EntryFacts::Kind::kDir) continue;
      const std::string& child = f.path;
      // This check and the next refuse the names Enterable refuses, so the prefetch is asked only
      // for directories its filter lets through.
      if (IsExcludedDirName(e.name)) continue;
      if (IsPackageDirName(e.name)) {
        const size_t before = result->files.size();
        if (auto err = WalkLinkedPackages(child, visited, result, root)) return err;
        // Indices stay valid when files grows. With 10 files before the call and 13 after it, 10,
        // 11 and 12 are noted.
        for (size_t j = before; j < result->files.size(); ++j) untimed.push_back(j);
        continue;
      }
      DirFacts& child_facts = prefetch->Get(f);
      if (child_facts.has_marker && !root_is_php_project) continue;
      // A directory whose entry is of another kind, such as a symbolic link, also claims its
      // resolved path. Whichever route comes first in walk order lists the files, and a link back
      // to a visited directory ends here.
      if (e.kind != DirEntry::Kind::kDir) {
        const std::string real = base::ResolvedCanonicalPath(child);
        if (!real.empty() && !visited->Add(real)) continue;
      }
      if (auto err = Walk(child, child_facts, false)) return err;
    }
    return std::nullopt;
  }
};

}  // namespace

base::Result<ScanResult> ScanProject(const std::string& root) {
  struct stat st;
  if (::stat(root.c_str(), &st) != 0) {
    // Saved at once, since building the message may change errno.
    const int err = errno;
    return base::Fail("scanning " + root + ": " + std::strerror(err),
                      err == ENOENT ? base::ErrorKind::kNotFound : base::ErrorKind::kIo);
  }
  ScanResult result;
  result.files.reserve(1024);
  if (S_ISDIR(st.st_mode)) {
    VisitedSet visited;
    // A root with a marker but no PHP files does not count, so nested projects below it are
    // skipped.
    const bool root_is_php_project = HasProjectMarker(root) && ContainsPHPFiles(root);
    const int threads = ScanThreads();
    // The walk keeps its order; other threads read the directories ahead of
    // it, with the times of the files they list.
    std::optional<base::Error> failed;
    std::vector<size_t> untimed;
    {
      // One thread fewer, as the walk itself runs on the calling thread.
      DirPrefetch prefetch(threads - 1, Enterable, root, root_is_php_project);
      ProjectWalk walk{root, root_is_php_project, &visited, &result, &prefetch, {}};
      failed = walk.Walk(root, prefetch.Get(root), true);
      // walk ends with this block, so its indices are moved out first.
      untimed = std::move(walk.untimed);
    }
    if (failed) return base::Fail(base::Wrap(*failed, "scanning " + root));
    std::vector<std::string> linked;
    linked.reserve(untimed.size());
    for (size_t i : untimed) linked.push_back(result.files[i]);
    const std::vector<std::optional<int64_t>> times = FileModTimes(linked, threads);
    for (size_t i = 0; i < times.size(); ++i) {
      if (times[i]) result.fileMTimes[linked[i]] = *times[i];
    }
    PruneDirMTimes(&result.dirMTimes, result.files);
  } else if (IsPHPFile(root)) {
    result.files.push_back(root);
    // Widened before multiplying: 2 s and 5 ns give 2000000005.
    result.fileMTimes[root] =
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return result;
}

void PruneDirMTimes(std::map<std::string, int64_t>* dir_mtimes,
                    const std::vector<std::string>& files) {
  // With no files listed, the map is left whole rather than stripped of its hidden directories.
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
      // erase returns the next entry, so only the other branches advance.
      it = dir_mtimes->erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace phpq::discovery
