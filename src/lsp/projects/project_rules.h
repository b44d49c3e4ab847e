#pragma once

// The rules that tie a file to a project root, as free functions: the
// project-of-a-document lookups, the file-discovery walk and the start-up
// of the projects under the editor's folders share them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::lsp::projects {

// The Composer manifest a project root holds.
inline constexpr std::string_view kManifestName = "composer.json";
// The project-configuration files of the editor's projects.
inline constexpr std::string_view kProjectConfigNames[] = {"phpquenrix.json", ".phpquenrix.json"};

// `path` (a canonical or cleaned path) is `dir` or lies below it.
bool SameOrUnder(std::string_view path, std::string_view dir);

// The directory is not blank and holds an entry named kManifestName.
bool HasComposerManifest(std::string_view dir);
// The directory lists and holds an entry that is no directory and whose
// name is no PHP file name.
bool DirHasNonPhpFile(std::string_view dir);
// `path` is the stub directory below `base` or lies in it, case ignored.
bool IsInStubsDir(std::string_view base, std::string_view path);
// One of kProjectConfigNames, case ignored.
bool IsProjectConfigFileName(std::string_view name);

// The root a file's project would have: the outermost directory above it
// with a manifest and PHP files; else the folder hint when the walk reached
// it; else the nearest directory holding a file other than PHP; else the
// nearest dependency directory; else the file's own directory. Dependency
// directories are skipped on the way up.
std::string GuessProjectRoot(std::string_view path, std::string_view folder_hint);

// The project roots of the editor's folders: a folder without a manifest
// and the projects below it, a folder with a manifest and PHP files alone,
// or the projects below a folder with a manifest and no PHP files. Absolute,
// cleaned, each once, in byte order.
std::vector<std::string> ExpandProjectRoots(const std::vector<std::string>& roots);

// The last entry whose root has a manifest (the outermost Composer project,
// in ProjectsContaining's order), else the first; null for an empty list.
template <class P>
std::shared_ptr<P> PreferredProject(const std::vector<std::shared_ptr<P>>& list) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (*it && HasComposerManifest((*it)->ProjectRoot())) return *it;
  }
  return list.empty() ? nullptr : list.front();
}

}  // namespace phpq::lsp::projects
