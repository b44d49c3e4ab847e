#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "discovery/php_files.h"

namespace phpq::discovery {

struct ScanResult;

// One project that reaches a real directory through a link in its package
// directory.
struct LinkEntry {
  std::string ownerRoot;  // canonical project root
  std::string linkPath;   // cleaned path of the link
};
// A file's path as one project sees it.
struct LinkedPath {
  std::string root;
  std::string path;
};

// Adds or updates the owner's entry for a real directory; nothing when an
// argument is empty.
void RegisterLink(const std::string& real_path, const std::string& owner_root,
                  const std::string& link_path);
void UnregisterRoot(const std::string& owner_root);
// Replaces the entries of one project by the links of its package
// directory (vendor/NAME/PACKAGE links that lead outside it).
void RegisterLinkedPackages(const std::string& root);
// The paths under which projects that link the file's directory see it.
std::vector<LinkedPath> LinkedPathsFor(const std::string& file);
// Every entry of the registry with its real directory, real paths in byte
// order; for tools and tests.
std::vector<std::pair<std::string, LinkEntry>> LinkEntries();

// The canonical real path of a link; "" when the path is no link.
std::string LinkTarget(const std::string& path);

// Calls `fn` with each vendor/NAME/PACKAGE directory of the package
// directory that leads outside it (a package linked in from elsewhere), and
// the package's real path; an error of `fn` ends the walk and is returned.
// Packages that lie inside the package directory are skipped.
using LinkedPackageFn =
    std::function<std::optional<base::Error>(const std::string& package, const std::string& real)>;
std::optional<base::Error> ForEachLinkedPackage(const std::string& package_dir,
                                                const LinkedPackageFn& fn);

// The package directory's part of a project scan: the files of linked
// packages, listed under their paths through the link.
std::optional<base::Error> WalkLinkedPackages(const std::string& package_dir, VisitedSet* visited,
                                              ScanResult* result, const std::string& root);

}  // namespace phpq::discovery
