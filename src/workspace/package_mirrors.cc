/*
 * Remembers packages whose install path resolves to a directory outside the project's vendor
 * directory, and maps a file in such a source to its installed path in each recorded root. Record
 * and Forget clean the root the same way, so their entries match, and mu_ guards the list.
 */
#include "workspace/package_mirrors.h"

#include <mutex>

#include "base/paths.h"
#include "workspace/vendor_index.h"

namespace phpq::workspace {
namespace {

bool SameOrUnder(std::string_view path, std::string_view dir) {
  // The slash test keeps `/a/library` from counting as under `/a/lib`.
  return path == dir ||
         (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

// A path with the links of its directory resolved: a deleted file is still
// found by where it was.
std::string ResolvedPath(std::string_view path) {
  const std::string clean = base::AbsoluteCleanPath(path);
  const size_t slash = clean.rfind('/');
  if (slash == std::string::npos || slash == 0) return base::ResolvedCanonicalPath(clean);
  return base::ResolvedCanonicalPath(clean.substr(0, slash)) + clean.substr(slash);
}

}  // namespace

void PackageMirrors::Record(std::string_view root,
                            const std::vector<metafiles::InstalledPackage>& packages) {
  const std::string clean_root = base::AbsoluteCleanPath(root);
  const std::string vendor = clean_root + "/" + std::string(kVendorDirName);
  const std::string canonical_vendor = base::ResolvedCanonicalPath(vendor);
  const std::string composer_dir = vendor + "/" + std::string(kComposerMetaDir);
  std::vector<Entry> found;
  for (const metafiles::InstalledPackage& package : packages) {
    const std::string installed = base::CleanPath(composer_dir + "/" + PackageInstallPath(package));
    const std::string source = base::ResolvedCanonicalPath(installed);
    // A package that resolves to a place inside vendor has no separate source to map from.
    if (source.empty() || canonical_vendor.empty() || SameOrUnder(source, canonical_vendor)) {
      continue;
    }
    found.push_back({clean_root, source, installed});
  }
  // Paths are resolved before locking, and the root's old entries are replaced under one lock, so
  // readers never see half a list.
  std::unique_lock lock(mu_);
  std::erase_if(entries_, [&](const Entry& e) { return e.root == clean_root; });
  for (Entry& e : found) entries_.push_back(std::move(e));
}

void PackageMirrors::Forget(std::string_view root) {
  const std::string clean_root = base::AbsoluteCleanPath(root);
  std::unique_lock lock(mu_);
  std::erase_if(entries_, [&](const Entry& e) { return e.root == clean_root; });
}

std::vector<MirroredFile> PackageMirrors::MirrorsOf(std::string_view path) const {
  std::vector<MirroredFile> out;
  if (path.empty()) return out;
  const std::string canonical = ResolvedPath(path);
  std::shared_lock lock(mu_);
  for (const Entry& e : entries_) {
    if (!SameOrUnder(canonical, e.source)) continue;
    // With source `/src/lib` and installed path `/app/vendor/x/lib`, `/src/lib/a.php` becomes
    // `/app/vendor/x/lib/a.php`.
    out.push_back({e.root, e.installed + canonical.substr(e.source.size())});
  }
  return out;
}

}  // namespace phpq::workspace
