/*
 * Decides which directory is the project root of a file and which roots the editor's folders stand
 * for. GuessProjectRoot climbs from a file towards the filesystem root, and ExpandProjectRoots
 * searches downwards from the folders. Both rest on the manifest test and on whether a directory
 * contains PHP files. The code keeps no state and reads the disk on each call, so answers follow
 * changes there.
 */
#include "lsp/projects/project_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "base/paths.h"
#include "base/utf8.h"
#include "discovery/php_files.h"
#include "lsp/document_paths.h"
#include "stubs/stub_dir.h"

namespace phpq::lsp::projects {
namespace {

// "/a/b" gives "/a", "/a" gives "/", and "/" gives itself. The climb in GuessProjectRoot ends when
// a directory is its own parent.
std::string ParentOf(const std::string& dir) {
  const size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return dir;
  if (slash == 0) return "/";
  return dir.substr(0, slash);
}

// Changes ASCII letters only, so the bytes of UTF-8 names stay as they are and the locale plays no
// part.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Two directories are one when their canonical paths are.
bool SameDir(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const std::string ca = CanonicalPath(a);
  // The emptiness test keeps two paths that cannot be resolved from counting as equal.
  return !ca.empty() && ca == CanonicalPath(b);
}

// The filesystem root and the home directory.
bool IsTooWideForAGuess(const std::string& dir) {
  if (dir == "/") return true;
  const char* home = std::getenv("HOME");
  // An unset or empty HOME matches no directory.
  return home != nullptr && *home != '\0' && SameDir(dir, base::AbsoluteCleanPath(home));
}

}  // namespace

bool SameOrUnder(std::string_view path, std::string_view dir) {
  if (path.empty() || dir.empty()) return false;
  if (path == dir) return true;
  // The general test below looks for a slash right after `dir`, which fails for "/": in "/app" the
  // next character is "a".
  if (dir == "/") return path.front() == '/';
  // The slash test keeps "/app2" from counting as a path below "/app".
  return path.size() > dir.size() && path.substr(0, dir.size()) == dir && path[dir.size()] == '/';
}

bool HasComposerManifest(std::string_view dir) {
  if (base::TrimSpace(dir).empty()) return false;
  struct stat st;
  const std::string file = base::JoinPath(dir, kManifestName);
  // lstat does not follow links, so a manifest that is a dangling symlink still counts.
  return ::lstat(file.c_str(), &st) == 0;
}

bool DirHasNonPhpFile(std::string_view dir) {
  auto entries = discovery::ListDir(std::string(dir));
  if (!entries) return false;
  for (const discovery::DirEntry& e : *entries) {
    if (e.kind == discovery::DirEntry::Kind::kDir) continue;
    if (!discovery::HasPHPExtension(e.name)) return true;
  }
  return false;
}

bool IsInStubsDir(std::string_view base, std::string_view path) {
  if (base.empty() || path.empty()) return false;
  const std::string stub_dir = Lower(stubs::StubDirIn(base));
  const std::string cleaned = Lower(base::CleanPath(path));
  return cleaned == stub_dir || SameOrUnder(cleaned, stub_dir);
}

bool IsProjectConfigFileName(std::string_view name) {
  const std::string lower = Lower(name);
  return std::ranges::any_of(kProjectConfigNames,
                             [&](std::string_view n) { return lower == Lower(n); });
}

// With manifests in /w and /w/lib, /w/lib/src/A.php gives /w, provided /w contains PHP files. The
// lower manifest is not tried when /w has none; the hint and the other fallbacks then decide.
std::string GuessProjectRoot(std::string_view path, std::string_view folder_hint) {
  const std::string file = base::AbsoluteCleanPath(path);
  const std::string file_dir = ParentOf(file);
  const std::string hint = folder_hint.empty() ? std::string() : base::CleanPath(folder_hint);
  std::string manifest, content, vendor;
  bool at_hint = false;
  for (std::string dir = file_dir;;) {
    if (IsVendorPath(dir)) {
      // Set once, so the vendor directory nearest to the file is kept.
      if (vendor.empty()) vendor = dir;
    } else {
      // A higher manifest replaces a lower one: the outermost wins.
      if (HasComposerManifest(dir)) manifest = dir;
      if (content.empty() && DirHasNonPhpFile(dir)) content = dir;
    }
    // Tested after the manifest check, so a manifest in the hinted folder itself still counts,
    // while directories above it are not looked at.
    if (!hint.empty() && SameDir(dir, hint)) {
      at_hint = true;
      if (content.empty()) content = dir;
      break;
    }
    const std::string parent = ParentOf(dir);
    if (parent == dir) break;
    dir = parent;
  }
  if (!manifest.empty() && discovery::ContainsPHPFiles(manifest)) return manifest;
  if (at_hint) return std::string(folder_hint);
  // A file opened without a folder must not make a project of the whole
  // disk or the home directory: indexing them would never end.
  if (!content.empty() && !IsTooWideForAGuess(content)) return content;
  if (!vendor.empty()) return vendor;
  return file_dir;
}

std::vector<std::string> ExpandProjectRoots(const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  const auto add = [&](std::string_view candidate) {
    const std::string_view trimmed = base::TrimSpace(candidate);
    if (trimmed.empty()) return;
    std::string root = base::AbsoluteCleanPath(trimmed);
    // Compared after cleaning, so "/w/app/" and "/w/app" are added once.
    if (std::find(out.begin(), out.end(), root) == out.end()) out.push_back(std::move(root));
  };
  for (const std::string& root : roots) {
    if (!HasComposerManifest(root)) {
      add(root);
      for (const std::string& nested : discovery::FindNestedProjects(root, 6)) add(nested);
    } else if (discovery::ContainsPHPFiles(root)) {
      add(root);
    } else {
      for (const std::string& nested : discovery::FindNestedProjects(root, 6)) add(nested);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace phpq::lsp::projects
