/*
 * Decides which files are PHP, by extension or by "#!" line, and walks directory trees to collect
 * them. The collecting and counting walks take sorted entries from ListDir, let EntryIsDir follow
 * links, and use a VisitedSet so that loops of links end. FindNested enters no links and needs no
 * such set. Rules about nested projects rely on ContainsPHPFiles, whose answers are cached until
 * ClearContainsPHPCache. The extra extensions and that cache each have a reader/writer lock.
 */
#include "discovery/php_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "base/paths.h"
#include "discovery/fixed_names.h"
#include "types/intern.h"

namespace phpq::discovery {
namespace {

bool EqualsFold(std::string_view a, std::string_view b) {
  return types::CompareFold(a, b, 0, 0, a.size(), b.size()) == 0;
}

// Guards the extra extensions: exclusive while SetExtraPHPExtensions replaces them, shared while
// HasPHPExtension compares.
std::shared_mutex extra_mu;
std::vector<std::string>& ExtraExtensions() {
  static auto* list = new std::vector<std::string>();
  return *list;
}

// Guards the cache only; ContainsPHPFiles does not hold it during its walk of the tree.
std::shared_mutex contains_mu;
std::unordered_map<std::string, bool>& ContainsCache() {
  static auto* cache = new std::unordered_map<std::string, bool>();
  return *cache;
}

// The extension of the last path element; nullopt when it has no ".".
std::optional<std::string_view> ExtensionOf(std::string_view path) {
  // Scans from the end: "a.tar.php" gives "php", "a." gives an empty extension, and "x.d/run"
  // meets the slash first and has none.
  for (size_t i = path.size(); i > 0; --i) {
    if (path[i - 1] == '/') return std::nullopt;
    if (path[i - 1] == '.') return path.substr(i);
  }
  return std::nullopt;
}

std::string_view LastElement(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether test answers true for an element of the cleaned path.
template <typename Fn>
bool AnyElement(std::string_view path, Fn test) {
  const size_t b = path.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return false;
  // Without a "." or ".." element the cleaned path has the path's own
  // non-empty elements: they are tested where they are, with no copy.
  bool hit = false;
  // A "." or ".." makes the answer so far void, because it may cancel an element: "/a/.git/../b"
  // hits ".git", yet its cleaned path is "/a/b". That is why the loop goes on after a hit and
  // stops at the first dotted element.
  bool dotted = false;
  for (size_t start = 0; start < path.size() && !dotted;) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    dotted = name == "." || name == "..";
    if (!hit && !dotted && !name.empty()) hit = test(name);
    start = end + 1;
  }
  if (!dotted) return hit;
  const std::string p = base::CleanPath(path);
  // Views of the one cleaned copy: no string per parent.
  std::string_view rest = p;
  // Goes from the last element to the first: "/a/b" tests "b", then "a", and ends when nothing is
  // left.
  while (!rest.empty()) {
    const std::string_view name = LastElement(rest);
    if (!name.empty() && test(name)) return true;
    const size_t slash = rest.rfind('/');
    if (slash == std::string_view::npos) return false;
    rest = rest.substr(0, slash);
  }
  return false;
}

bool IsPackageDirName(std::string_view name) { return EqualsFold(name, kPackageDirName); }

// The counting walk of ContainsPHPFiles: package directories and nested
// projects left out; an extension is enough.
std::optional<base::Error> CountPHPFiles(const std::string& dir, bool is_start, VisitedSet* visited,
                                         size_t* count) {
  // A directory already seen counts as done, not as an error.
  if (!visited->Add(base::CleanPath(dir))) return std::nullopt;
  base::Result<std::vector<DirEntry>> entries = ListDir(dir);
  if (!entries) {
    if (is_start) return entries.error();
    spdlog::warn("skipping a directory: {}", entries.error().message);
    return std::nullopt;
  }
  for (const DirEntry& e : *entries) {
    const std::string child = base::JoinPath(dir, e.name);
    base::Result<bool> is_dir = EntryIsDir(dir, e);
    if (!is_dir) continue;
    if (*is_dir) {
      // The name tests come first because they need no system call, while the marker test costs a
      // stat. The start directory is not tested, so a project's own files are counted.
      if (IsExcludedDirName(e.name) || IsPackageDirName(e.name) || HasProjectMarker(child))
        continue;
      // An ordinary directory is covered by the Add at the top of its own call. A link needs its
      // real path added too: a second link to the same place is then skipped, and a link to its
      // own parent cannot recurse without end.
      if (e.kind != DirEntry::Kind::kDir) {
        const std::string real = base::ResolvedCanonicalPath(child);
        if (!real.empty() && !visited->Add(real)) continue;
      }
      if (auto err = CountPHPFiles(child, false, visited, count)) return err;
      // One file settles the question, so the callers unwind without examining their remaining
      // entries.
      if (*count > 0) return std::nullopt;
    } else if (HasPHPExtension(child)) {
      ++*count;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void FindNested(const std::string& dir, int depth, int max_depth, std::vector<std::string>* out) {
  if (depth > max_depth) return;
  base::Result<std::vector<DirEntry>> entries = ListDir(dir);
  if (!entries) return;
  for (const DirEntry& e : *entries) {
    // Links are left out here, so the recursion cannot loop.
    if (e.kind != DirEntry::Kind::kDir) continue;
    if (IsPackageDirName(e.name) || IsExcludedDirName(e.name)) continue;
    const std::string child = base::JoinPath(dir, e.name);
    if (HasProjectMarker(child)) {
      if (ContainsPHPFiles(child)) out->push_back(child);
      // A project without PHP files is not reported, but it is not entered either.
      continue;
    }
    FindNested(child, depth + 1, max_depth, out);
  }
}

}  // namespace

void SetExtraPHPExtensions(const std::vector<std::string>& extensions) {
  std::unique_lock lock(extra_mu);
  ExtraExtensions() = extensions;
}

bool HasPHPExtension(std::string_view path) {
  const std::optional<std::string_view> ext = ExtensionOf(path);
  if (!ext) return false;
  // The built-in extensions come first, so an ordinary .php path takes no lock.
  for (std::string_view e : kPhpExtensions) {
    if (EqualsFold(*ext, e)) return true;
  }
  std::shared_lock lock(extra_mu);
  for (const std::string& e : ExtraExtensions()) {
    // An empty extra extension would match every name that ends in a dot, such as "notes.".
    if (!e.empty() && EqualsFold(*ext, e)) return true;
  }
  return false;
}

bool HasPHPShebang(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[kShebangBytes];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  // Fewer than three bytes covers a failed read (-1) as well as a file too short to name anything
  // after "#!".
  if (n < 3 || buf[0] != '#' || buf[1] != '!') return false;
  std::string_view line(buf, static_cast<size_t>(n));
  // Only the first line counts: "#!/bin/sh" followed by a line with "php" is no match. Without a
  // newline, all the bytes read are taken as the line.
  if (const size_t nl = line.find('\n'); nl != std::string_view::npos) line = line.substr(0, nl);
  return line.find(kInterpreterWord) != std::string_view::npos;
}

bool IsPHPFile(const std::string& path) {
  if (HasPHPExtension(path)) return true;
  // A dot in the name settles the answer without opening the file, so only names such as "console"
  // cost an open and a read.
  if (LastElement(path).find('.') != std::string_view::npos) return false;
  return HasPHPShebang(path);
}

bool IsExcludedDirName(std::string_view name) {
  for (std::string_view e : kExcludedDirsFolded) {
    if (EqualsFold(name, e)) return true;
  }
  for (std::string_view e : kExcludedDirsExact) {
    if (name == e) return true;
  }
  return false;
}

bool InExcludedDir(std::string_view path) { return AnyElement(path, IsExcludedDirName); }

bool InHiddenDir(std::string_view path) {
  return AnyElement(path, [](std::string_view name) {
    return name.size() > 1 && name.front() == '.' && name != kHiddenDirException;
  });
}

bool HasProjectMarker(const std::string& dir) {
  struct stat st;
  // stat follows links, so a linked marker file counts; a directory of that name does not, nor
  // does a marker whose stat fails.
  return ::stat(base::JoinPath(dir, kProjectMarker).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

base::Result<std::vector<DirEntry>> ListDir(const std::string& dir) {
  // The flags opendir uses.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, since building the message may change errno.
    const int err = errno;
    return base::Fail("listing " + dir + ": " + std::strerror(err),
                      err == ENOENT ? base::ErrorKind::kNotFound : base::ErrorKind::kIo);
  }
  std::vector<DirEntry> out = ListOpenDir(fd, dir);
  ::close(fd);
  return out;
}

// Reads on from the descriptor's current position, so a descriptor that was already listed would
// give no entries again.
std::vector<DirEntry> ListOpenDir(int fd, const std::string& dir) {
  std::vector<DirEntry> out;
  // As readdir reads them; a failed read ends the listing, as it ends
  // readdir's.
  alignas(dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
      // Records differ in length. The step comes before the `continue` below, which would
      // otherwise repeat the same record forever.
      at += e->d_reclen;
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      DirEntry entry{std::string(name), DirEntry::Kind::kOther};
      unsigned char type = e->d_type;
      // Some file systems do not report a type, so it is asked for here, without following links,
      // to match what a reported type would say.
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (StatEntry(fd, base::JoinPath(dir, name), entry.name, AT_SYMLINK_NOFOLLOW, &st) == 0) {
          // DT_LNK stands for everything that is neither a directory nor a regular file. It ends
          // as kOther, as does a failed stat, and EntryIsDir examines it later.
          type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
      }
      if (type == DT_DIR) entry.kind = DirEntry::Kind::kDir;
      if (type == DT_REG) entry.kind = DirEntry::Kind::kFile;
      out.push_back(std::move(entry));
    }
  }
  // The system returns entries in no promised order; sorting makes the walks' results repeatable.
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

int StatEntry(int dir_fd, const std::string& path, const std::string& name, int flags,
              struct stat* st) {
  // A path the system refuses as too long fails by the path, as it would
  // without the descriptor.
  if (dir_fd < 0 || path.size() >= PATH_MAX) {
    return (flags & AT_SYMLINK_NOFOLLOW) != 0 ? ::lstat(path.c_str(), st)
                                              : ::stat(path.c_str(), st);
  }
  return ::fstatat(dir_fd, name.c_str(), st, flags);
}

base::Result<bool> EntryIsDir(const std::string& parent, const DirEntry& entry) {
  // The two kinds known from the listing cost no system call; only kOther is looked up.
  if (entry.kind == DirEntry::Kind::kDir) return true;
  if (entry.kind == DirEntry::Kind::kFile) return false;
  struct stat st;
  const std::string path = base::JoinPath(parent, entry.name);
  if (::stat(path.c_str(), &st) != 0) {
    return base::Fail("examining " + path + ": " + std::strerror(errno),
                      base::ErrorKind::kNotFound);
  }
  return S_ISDIR(st.st_mode);
}

std::optional<int64_t> ModTimeNs(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // The cast comes before the multiplication so that the product is computed in 64 bits. 2 seconds
  // and 5 nanoseconds give 2000000005.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

VisitedSet::VisitedSet() : set_(containers::LargeStringSets().Get()) {}
// The set goes back to its pool in the destructor's body, while the strings in keys_ still exist.
VisitedSet::~VisitedSet() { containers::LargeStringSets().Put(std::move(set_)); }

bool VisitedSet::Add(std::string path) {
  if (set_->Contains(path)) return false;
  // Each path has a heap string of its own, so its bytes stay where they are when keys_ grows; the
  // key passed to the set is that string, not the argument.
  keys_.push_back(std::make_unique<std::string>(std::move(path)));
  set_->Set(*keys_.back(), {}, true);
  return true;
}

bool VisitedSet::Contains(std::string_view path) const { return set_->Contains(path); }

std::optional<base::Error> WalkPHPFiles(const std::string& dir, VisitedSet* visited,
                                        std::vector<std::string>* out, bool skip_package_dir) {
  // The other rules keep their defaults: no callback, and nested projects are entered.
  WalkRules rules;
  rules.skip_package_dir = skip_package_dir;
  return WalkPHPFiles(dir, visited, out, rules);
}

std::optional<base::Error> WalkPHPFiles(const std::string& dir, VisitedSet* visited,
                                        std::vector<std::string>* out, const WalkRules& rules) {
  // The start directory must list; one below it that does not (say it is
  // not readable) is skipped, so one such directory never loses the rest.
  struct Walker {
    VisitedSet* visited;
    std::vector<std::string>* out;
    const WalkRules& rules;
    // Nested projects stay out unless the start is a Composer project with
    // PHP files of its own.
    bool skip_nested = false;
    std::optional<base::Error> Walk(const std::string& d, bool is_start) {
      // This holds for the start too: if the caller has already added it, the walk succeeds and
      // appends nothing.
      if (!visited->Add(base::CleanPath(d))) return std::nullopt;
      base::Result<std::vector<DirEntry>> entries = ListDir(d);
      if (!entries) {
        if (is_start) return entries.error();
        spdlog::warn("skipping a directory: {}", entries.error().message);
        return std::nullopt;
      }
      for (const DirEntry& e : *entries) {
        const std::string child = base::JoinPath(d, e.name);
        base::Result<bool> is_dir = EntryIsDir(d, e);
        if (!is_dir) continue;
        if (*is_dir) {
          // Applies below the start only; a start directory with an excluded name is walked.
          if (IsExcludedDirName(e.name)) continue;
          if (IsPackageDirName(e.name)) {
            // The callback takes precedence over skip_package_dir. With neither set, the package
            // directory is walked like any other.
            if (rules.package_dir) {
              if (auto err = rules.package_dir(child)) return err;
              continue;
            }
            if (rules.skip_package_dir) continue;
          }
          if (skip_nested && HasProjectMarker(child)) continue;
          // The files keep the path through the link in the output. Whichever path to a directory
          // the walk reaches first lists its files, as long as the paths are spelled alike once
          // resolved.
          if (e.kind != DirEntry::Kind::kDir) {
            const std::string real = base::ResolvedCanonicalPath(child);
            if (!real.empty() && !visited->Add(real)) continue;
          }
          if (auto err = Walk(child, false)) return err;
        } else if (IsPHPFile(child)) {
          out->push_back(child);
        }
      }
      return std::nullopt;
    }
  };
  Walker walker{visited, out, rules};
  // The marker is tested first, so a start without one is spared the counting walk.
  // ContainsPHPFiles uses a VisitedSet of its own and marks nothing in `visited`.
  walker.skip_nested =
      rules.skip_nested_projects && !(HasProjectMarker(dir) && ContainsPHPFiles(dir));
  return walker.Walk(dir, true);
}

base::Result<std::vector<std::string>> ListPHPFiles(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    return base::Fail("examining " + path + ": " + std::strerror(err),
                      err == ENOENT ? base::ErrorKind::kNotFound : base::ErrorKind::kIo);
  }
  std::vector<std::string> out;
  if (S_ISDIR(st.st_mode)) {
    out.reserve(256);
    VisitedSet visited;
    if (auto err = WalkPHPFiles(path, &visited, &out, false)) return base::Fail(*err);
    return out;
  }
  // A single file that is not PHP gives an empty list, not an error.
  if (IsPHPFile(path)) out.push_back(path);
  return out;
}

bool ContainsPHPFiles(const std::string& dir) {
  const std::string key = base::CanonicalPath(dir);
  if (!key.empty()) {
    // The lock ends with this block, before the walk. Two threads may therefore count the same
    // directory at once, and each stores its answer.
    std::shared_lock lock(contains_mu);
    auto it = ContainsCache().find(key);
    if (it != ContainsCache().end()) return it->second;
  }
  VisitedSet visited;
  size_t count = 0;
  // A start that cannot be listed answers false without being cached, so a later call tries again.
  if (CountPHPFiles(dir, true, &visited, &count)) return false;
  const bool found = count > 0;
  if (!key.empty()) {
    std::unique_lock lock(contains_mu);
    ContainsCache()[key] = found;
  }
  return found;
}

// Cached answers outlive changes on disk, so this must run before a call that is to see new or
// removed files.
void ClearContainsPHPCache() {
  std::unique_lock lock(contains_mu);
  ContainsCache().clear();
}

std::vector<std::string> FindNestedProjects(const std::string& root, int max_depth) {
  std::vector<std::string> out;
  // Only entries below the root are tested for the marker, so the root itself is never in the
  // result.
  FindNested(base::CleanPath(root), 0, max_depth <= 0 ? 6 : max_depth, &out);
  return out;
}

void AddAncestors(const std::vector<std::string>& files, VisitedSet* set) {
  for (const std::string& f : files) {
    std::string dir = base::CleanPath(f);
    while (true) {
      const size_t slash = dir.rfind('/');
      // A relative path ends here once its last slash is gone.
      if (slash == std::string::npos) break;
      // For "/a/b/c.php" this adds "/a/b", "/a" and "/". The slash at position 0 needs its own
      // case, as substr would give an empty string.
      std::string parent = slash == 0 ? "/" : dir.substr(0, slash);
      // The parent of "/" is "/" again; without this test the loop would not end.
      if (parent == dir) break;
      set->Add(parent);
      dir = std::move(parent);
    }
  }
}

}  // namespace phpq::discovery
