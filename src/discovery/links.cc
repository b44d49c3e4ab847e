/*
 * Keeps a process-wide table from the real directory of a linked package to the projects that
 * reach it, and turns a file's path back into the paths those projects see. RegisterLinkedPackages
 * and ForEachLinkedPackage both list packages through ForEachPackage and keep those that resolve
 * outside the package directory. The first replaces a project's entries, while WalkLinkedPackages
 * adds entries as it collects files. Paths are resolved before the table's lock is taken.
 */
#include "discovery/links.h"

#include <limits.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "base/paths.h"
#include "discovery/fixed_names.h"
#include "discovery/project_scan.h"

namespace phpq::discovery {
namespace {

using EntryList = std::vector<LinkEntry>;

// Guards the map and its slots: exclusive in RegisterLink and UnregisterRoot, shared in the
// lookups. It is not recursive, so RegisterLinkedPackages calls those two without holding it.
std::shared_mutex registry_mu;
// Real directory to the projects that link it; a changed list is stored as
// a new copy.
std::map<std::string, std::shared_ptr<const EntryList>>& Registry() {
  // Allocated once and not freed, so no destructor takes the table away at exit from a thread
  // still using it.
  static auto* registry = new std::map<std::string, std::shared_ptr<const EntryList>>();
  return *registry;
}

// A plain text test, so both paths must be in the same form. The '/' check keeps /src/lib2 from
// counting as inside /src/lib.
bool IsInside(const std::string& path, const std::string& dir) {
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                         path[dir.size()] == '/');
}

// The resolved path, or the path itself when resolving fails.
std::string Resolve(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return path;
  return buf;
}

// Drops empty elements: "a//b/" gives "a" and "b".
std::vector<std::string> SplitElements(std::string_view path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) out.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// Calls fn(package path) for each vendor/NAME/PACKAGE directory.
template <typename Fn>
void ForEachPackage(const std::string& package_dir, Fn fn) {
  base::Result<std::vector<DirEntry>> vendors = ListDir(package_dir);
  if (!vendors) return;
  for (const DirEntry& v : *vendors) {
    // EntryIsDir follows links, so a link to a directory counts at the NAME level as well as at
    // the PACKAGE level.
    base::Result<bool> is_dir = EntryIsDir(package_dir, v);
    if (!is_dir || !*is_dir) continue;
    const std::string vendor = base::JoinPath(package_dir, v.name);
    base::Result<std::vector<DirEntry>> packages = ListDir(vendor);
    if (!packages) continue;
    for (const DirEntry& p : *packages) {
      base::Result<bool> package_is_dir = EntryIsDir(vendor, p);
      if (!package_is_dir || !*package_is_dir) continue;
      // A true value from fn ends both loops; a break would leave only the inner one.
      if (auto stop = fn(base::JoinPath(vendor, p.name))) return;
    }
  }
}

}  // namespace

void RegisterLink(const std::string& real_path, const std::string& owner_root,
                  const std::string& link_path) {
  if (real_path.empty() || owner_root.empty() || link_path.empty()) return;
  std::unique_lock lock(registry_mu);
  // For a new directory this creates a null slot. It is filled before the lock goes, since the
  // early return below needs an entry that already exists; readers therefore dereference without a
  // test.
  std::shared_ptr<const EntryList>& slot = Registry()[real_path];
  auto list = slot != nullptr ? std::make_shared<EntryList>(*slot) : std::make_shared<EntryList>();
  for (LinkEntry& e : *list) {
    // An owner has at most one entry per real directory. If vendor/a/x and vendor/b/x of one
    // project lead to the same place, the one registered last stays.
    if (e.ownerRoot != owner_root) continue;
    if (e.linkPath == link_path) return;
    e.linkPath = link_path;
    slot = std::move(list);
    return;
  }
  list->push_back({owner_root, link_path});
  slot = std::move(list);
}

void UnregisterRoot(const std::string& owner_root) {
  if (owner_root.empty()) return;
  std::unique_lock lock(registry_mu);
  auto& registry = Registry();
  for (auto it = registry.begin(); it != registry.end();) {
    auto kept = std::make_shared<EntryList>();
    for (const LinkEntry& e : *it->second) {
      if (e.ownerRoot != owner_root) kept->push_back(e);
    }
    // Equal sizes mean the project had no entry here, and the stored list stays as it is.
    if (kept->size() == it->second->size()) {
      ++it;
    } else if (kept->empty()) {
      // An emptied directory leaves the table, so every key has at least one project.
      it = registry.erase(it);
    } else {
      it->second = std::move(kept);
      ++it;
    }
  }
}

std::string LinkTarget(const std::string& path) {
  const std::string resolved = Resolve(path);
  // Resolve gives the path back on failure, so a broken link ends here too. Whole paths are
  // compared: a link in a parent directory also makes them differ, which RegisterLinkedPackages
  // allows for.
  if (resolved.empty() || resolved == path) return {};
  return base::CanonicalPath(resolved);
}

void RegisterLinkedPackages(const std::string& root) {
  if (root.empty()) return;
  const std::string package_dir = base::JoinPath(root, kPackageDirName);
  const std::string canonical_packages = base::CanonicalPath(package_dir);
  // Also through the links above the project, so that an installed package
  // of a project under a linked directory is not taken for a linked one.
  const std::string real_packages = base::ResolvedCanonicalPath(package_dir);
  const std::string canonical_root = base::CanonicalPath(root);
  if (canonical_root.empty()) return;
  // RegisterLink only adds or updates, so the old entries must go first or links removed from disk
  // would stay.
  UnregisterRoot(canonical_root);
  ForEachPackage(package_dir, [&](const std::string& package) {
    const std::string target = LinkTarget(package);
    // With root /p, a link /p/vendor/a/x to /src/x is registered, but one to /p/vendor/b/x is not.
    if (!target.empty() && !IsInside(target, canonical_packages) &&
        !IsInside(target, real_packages)) {
      RegisterLink(target, canonical_root, base::CleanPath(package));
    }
    return false;
  });
}

std::optional<base::Error> ForEachLinkedPackage(const std::string& package_dir,
                                                const LinkedPackageFn& fn) {
  const std::string canonical_packages = base::CanonicalPath(package_dir);
  const std::string real_packages = base::ResolvedCanonicalPath(package_dir);
  std::optional<base::Error> error;
  ForEachPackage(package_dir, [&](const std::string& package) {
    const std::string resolved = Resolve(package);
    const std::string real = base::CanonicalPath(resolved.empty() ? package : resolved);
    // An ordinary installed package (or a link to one) stays out.
    if (real.empty() || IsInside(real, canonical_packages) || IsInside(real, real_packages)) {
      return false;
    }
    // ForEachPackage passes on only a stop flag, so the error is kept outside the lambda.
    error = fn(package, real);
    return error.has_value();
  });
  return error;
}

std::optional<base::Error> WalkLinkedPackages(const std::string& package_dir, VisitedSet* visited,
                                              ScanResult* result, const std::string& root) {
  const std::string canonical_root = base::CanonicalPath(root);
  return ForEachLinkedPackage(
      package_dir,
      [&](const std::string& package, const std::string& real) -> std::optional<base::Error> {
        // WalkPHPFiles marks only the path through the link; this marks the real one, so a later
        // link to it is not followed. The result is ignored: the package is walked even if its
        // real directory was seen before.
        visited->Add(real);
        if (!canonical_root.empty()) RegisterLink(real, canonical_root, base::CleanPath(package));
        return WalkPHPFiles(package, visited, &result->files, true);
      });
}

std::vector<LinkedPath> LinkedPathsFor(const std::string& file) {
  std::vector<LinkedPath> out;
  if (file.empty()) return out;
  const std::string canonical = base::CanonicalPath(file);
  if (canonical.empty()) return out;
  const std::string cleaned = base::CleanPath(file);
  std::shared_lock lock(registry_mu);
  for (const auto& [real, list] : Registry()) {
    if (!IsInside(canonical, real)) continue;
    std::string relative = ".";
    if (canonical != real) {
      // IsInside has shown a '/' at real.size(), so the substr is in range. The count comes from
      // the canonical path but the elements from the cleaned one, which keeps the caller's
      // spelling. With /src/x linked at /p/vendor/a/x, /src/x/lib/A.php has n = 2 and gives
      // /p/vendor/a/x/lib/A.php.
      const size_t n = SplitElements(std::string_view(canonical).substr(real.size() + 1)).size();
      const std::vector<std::string> elements = SplitElements(cleaned);
      if (elements.size() >= n) {
        relative.clear();
        for (size_t i = elements.size() - n; i < elements.size(); ++i) {
          if (!relative.empty()) relative += '/';
          relative += elements[i];
        }
      }
    }
    for (const LinkEntry& e : *list) {
      out.push_back(
          {e.ownerRoot, relative == "." ? e.linkPath : base::JoinPath(e.linkPath, relative)});
    }
  }
  return out;
}

std::vector<std::pair<std::string, LinkEntry>> LinkEntries() {
  std::vector<std::pair<std::string, LinkEntry>> out;
  std::shared_lock lock(registry_mu);
  for (const auto& [real, list] : Registry()) {
    for (const LinkEntry& e : *list) out.emplace_back(real, e);
  }
  return out;
}

}  // namespace phpq::discovery
