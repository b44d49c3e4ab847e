#include "discovery/project_scan.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include "base/paths.h"
#include "discovery/fixed_names.h"
#include "discovery/links.h"
#include "types/intern.h"

namespace phpq::discovery {
namespace {

bool IsPackageDirName(std::string_view name) {
  return types::CompareFold(name, kPackageDirName, 0, 0, name.size(), kPackageDirName.size()) == 0;
}

struct ProjectWalk {
  std::string root;
  bool root_is_php_project = false;
  VisitedSet* visited;
  ScanResult* result;

  std::optional<base::Error> Walk(const std::string& dir, bool is_start) {
    if (!visited->Add(base::CleanPath(dir))) return std::nullopt;
    if (std::optional<int64_t> t = ModTimeNs(dir)) result->dirMTimes[dir] = *t;
    base::Result<std::vector<DirEntry>> entries = ListDir(dir);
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
      if (HasProjectMarker(child) && !root_is_php_project) continue;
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
    ProjectWalk walk{root, HasProjectMarker(root) && ContainsPHPFiles(root), &visited, &result};
    if (auto err = walk.Walk(root, true)) return base::Fail(base::Wrap(*err, "scanning " + root));
    for (const std::string& f : result.files) {
      struct stat fs;
      if (::stat(f.c_str(), &fs) == 0 && !S_ISDIR(fs.st_mode)) {
        result.fileMTimes[f] =
            static_cast<int64_t>(fs.st_mtim.tv_sec) * 1000000000 + fs.st_mtim.tv_nsec;
      }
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
  VisitedSet ancestors;
  AddAncestors(files, &ancestors);
  for (auto it = dir_mtimes->begin(); it != dir_mtimes->end();) {
    const std::string cleaned = base::CleanPath(it->first);
    if (InHiddenDir(cleaned) && !ancestors.Contains(cleaned)) {
      it = dir_mtimes->erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace phpq::discovery
