#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "containers/pools.h"

struct stat;

namespace phpq::discovery {

// Further PHP extensions (without the dot) the server configures; replaces
// the list. Safe from any thread.
void SetExtraPHPExtensions(const std::vector<std::string>& extensions);

// The extension after the last "." of the last path element is a PHP one
// (built-in or extra), without regard to case.
bool HasPHPExtension(std::string_view path);
// The file starts with a "#!" line naming the PHP interpreter within its
// first 64 bytes.
bool HasPHPShebang(const std::string& path);
// A PHP extension, or no extension at all and a PHP "#!" line.
bool IsPHPFile(const std::string& path);

bool IsExcludedDirName(std::string_view name);
// Some element of the cleaned path is excluded (hidden: starts with ".",
// longer than one byte, not the exception).
bool InExcludedDir(std::string_view path);
bool InHiddenDir(std::string_view path);
bool HasProjectMarker(const std::string& dir);

// One entry of a directory listing, its kind as the listing gives it (links
// not followed).
struct DirEntry {
  std::string name;
  enum class Kind : uint8_t { kDir, kFile, kOther } kind = Kind::kOther;
};
// The entries sorted by name in byte order, "." and ".." left out.
base::Result<std::vector<DirEntry>> ListDir(const std::string& dir);
// ListDir of the directory `dir` open as `fd`, which stays open.
std::vector<DirEntry> ListOpenDir(int fd, const std::string& dir);
// stat of `path`, the entry `name` of the directory open as `dir_fd`, or
// lstat with AT_SYMLINK_NOFOLLOW in `flags`: through the descriptor, which
// spares the lookup of the directory's path, and through the path where
// there is none (dir_fd below 0) or where the system refuses the path as
// too long, so that the answer is always the path's. 0 or -1 with errno.
int StatEntry(int dir_fd, const std::string& path, const std::string& name, int flags,
              struct stat* st);
// Whether the entry is, or leads to, a directory: a link or another kind
// costs one stat of parent/name, whose failure is the error.
base::Result<bool> EntryIsDir(const std::string& parent, const DirEntry& entry);

// Modification time in nanoseconds; nullopt when the stat fails.
std::optional<int64_t> ModTimeNs(const std::string& path);

// Visited directories of one walk: cleaned paths, kept alive by the walk.
class VisitedSet {
 public:
  VisitedSet();
  ~VisitedSet();
  VisitedSet(const VisitedSet&) = delete;
  VisitedSet& operator=(const VisitedSet&) = delete;
  // True when the path was new.
  bool Add(std::string path);
  bool Contains(std::string_view path) const;

 private:
  std::unique_ptr<containers::StringSet> set_;
  std::vector<std::unique_ptr<std::string>> keys_;
};

// How a walk treats package directories and nested projects.
struct WalkRules {
  // Package directories are not entered.
  bool skip_package_dir = false;
  // When set, called for each package directory instead of entering it; its
  // error ends the walk.
  std::function<std::optional<base::Error>(const std::string& package_dir)> package_dir;
  // Sub-directories with a project marker are left to their own project,
  // unless the start directory is a project with PHP files itself.
  bool skip_nested_projects = false;
};

// The PHP files of the tree under dir, appended in walk order; directory
// links are followed once. An unlistable start fails; an unlistable
// directory below it is skipped with a log line.
std::optional<base::Error> WalkPHPFiles(const std::string& dir, VisitedSet* visited,
                                        std::vector<std::string>* out, bool skip_package_dir);
std::optional<base::Error> WalkPHPFiles(const std::string& dir, VisitedSet* visited,
                                        std::vector<std::string>* out, const WalkRules& rules);

// The PHP files of a file or a directory tree (package directories
// included).
base::Result<std::vector<std::string>> ListPHPFiles(const std::string& path);

// Whether the directory tree holds a PHP file (package directory and nested
// projects left out); cached per canonical directory until cleared.
bool ContainsPHPFiles(const std::string& dir);
void ClearContainsPHPCache();

// The sub-directories below root (at most max_depth levels, 0 or less
// meaning 6) that are projects of their own and hold PHP files, in walk
// order; they are not entered.
std::vector<std::string> FindNestedProjects(const std::string& root, int max_depth);

// Adds the cleaned directory of every file and each of its parents up to
// the file-system root.
void AddAncestors(const std::vector<std::string>& files, VisitedSet* set);

}  // namespace phpq::discovery
