#include "lsp/settings/session_settings.h"

#include <utility>

#include "base/paths.h"
#include "base/utf8.h"
#include "discovery/composer_settings.h"
#include "discovery/php_files.h"
#include "lsp/document_paths.h"
#include "workspace/include_path_index.h"

namespace phpq::lsp::settings {
namespace {

// A folder entry applies to its own root and to those below it.
bool AppliesTo(std::string_view root, std::string_view folder) {
  if (root == folder) return true;
  return root.size() > folder.size() && root.starts_with(folder) &&
         (folder.ends_with('/') || root[folder.size()] == '/');
}

}  // namespace

std::string FolderKey(std::string_view folder) {
  if (folder.empty()) return {};
  std::string key = CanonicalPath(folder);
  return key.empty() ? base::CleanPath(folder) : key;
}

SettingsStore::SettingsStore() : current_(std::make_shared<const SessionSettings>()) {}

void SettingsStore::Update(const std::function<void(SessionSettings&)>& edit) {
  std::lock_guard lock(write_mu_);
  auto next = std::make_shared<SessionSettings>(*Current());
  edit(*next);
  SettingsPtr published = std::move(next);
  // Taken inside the writers' lock, always in this order; only readers wait.
  std::lock_guard swap(current_mu_);
  current_.swap(published);
}

SettingsPtr SettingsStore::Current() const {
  std::lock_guard lock(current_mu_);
  return current_;
}

IncludeSettings NormalizeIncludeSettings(
    const std::vector<std::string>& global, const std::vector<std::string>& workspace,
    const std::map<std::string, std::vector<std::string>>& by_folder) {
  IncludeSettings out;
  for (const auto& [folder, list] : by_folder) {
    const std::string key = FolderKey(base::TrimSpace(folder));
    if (key.empty()) continue;
    std::vector<std::string> normalized = workspace::NormalizeIncludePaths(list);
    if (!normalized.empty()) out.by_folder[key] = std::move(normalized);
  }
  out.global = workspace::NormalizeIncludePaths(global);
  out.workspace = workspace::NormalizeIncludePaths(workspace);
  return out;
}

std::map<std::string, std::string> NormalizeVersionOverrides(
    const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> kept;
  for (const auto& [folder, version] : overrides) {
    const std::string_view trimmed = base::TrimSpace(version);
    const std::string key = FolderKey(base::TrimSpace(folder));
    if (trimmed.empty() || key.empty()) continue;
    kept[key] = std::string(trimmed);
  }
  return kept;
}

bool SetIncludePathsIn(SessionSettings& s, IncludeSettings include) {
  const bool changed = s.include_paths != include.global ||
                       s.workspace_include_paths != include.workspace ||
                       s.include_paths_by_folder != include.by_folder;
  if (!changed) return false;
  s.include_paths = std::move(include.global);
  s.workspace_include_paths = std::move(include.workspace);
  s.include_paths_by_folder = std::move(include.by_folder);
  return true;
}

bool SetExtraPhpExtensionsIn(SessionSettings& s, const std::vector<std::string>& extensions) {
  if (s.extra_php_extensions == extensions) return false;
  s.extra_php_extensions = extensions;
  return true;
}

void PublishExtraPhpExtensions(const std::vector<std::string>& extensions) {
  discovery::SetExtraPHPExtensions(extensions);
}

bool SettingsStore::SetIncludePaths(
    const std::vector<std::string>& global, const std::vector<std::string>& workspace,
    const std::map<std::string, std::vector<std::string>>& by_folder) {
  IncludeSettings include = NormalizeIncludeSettings(global, workspace, by_folder);
  bool changed = false;
  Update([&](SessionSettings& s) { changed = SetIncludePathsIn(s, std::move(include)); });
  return changed;
}

bool SettingsStore::SetExtraPhpExtensions(const std::vector<std::string>& extensions) {
  bool changed = false;
  Update([&](SessionSettings& s) { changed = SetExtraPhpExtensionsIn(s, extensions); });
  if (changed) PublishExtraPhpExtensions(extensions);
  return changed;
}

void SettingsStore::SetPhpVersion(std::string_view version) {
  std::string text(base::TrimSpace(version));
  Update([&](SessionSettings& s) { s.php_version = std::move(text); });
}

void SettingsStore::SetPhpVersionOverrides(const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> kept = NormalizeVersionOverrides(overrides);
  Update([&](SessionSettings& s) { s.php_version_overrides = std::move(kept); });
}

std::string SettingsStore::ConfiguredPhpVersion(std::string_view root) const {
  const SettingsPtr s = Current();
  if (!root.empty()) {
    auto it = s->php_version_overrides.find(FolderKey(root));
    if (it != s->php_version_overrides.end() && !it->second.empty()) return it->second;
  }
  return s->php_version;
}

std::string SettingsStore::PhpVersionFor(std::string_view root) const {
  std::string configured = ConfiguredPhpVersion(root);
  if (!configured.empty()) return configured;
  if (!root.empty()) {
    auto composer = discovery::ReadComposerSettings(std::string(root));
    if (composer && !composer->phpVersion.empty()) return composer->phpVersion;
  }
  return std::string(kFallbackPhpVersion);
}

std::vector<std::string> SettingsStore::IncludePathsFor(std::string_view root) const {
  const SettingsPtr s = Current();
  std::vector<std::string> joined = s->include_paths;
  joined.insert(joined.end(), s->workspace_include_paths.begin(), s->workspace_include_paths.end());
  const std::string key = FolderKey(root);
  const std::vector<std::string>* nearest = nullptr;
  size_t nearest_size = 0;
  if (!key.empty()) {
    for (const auto& [folder, list] : s->include_paths_by_folder) {
      if (AppliesTo(key, folder) && folder.size() >= nearest_size) {
        nearest = &list;
        nearest_size = folder.size();
      }
    }
  }
  if (nearest) joined.insert(joined.end(), nearest->begin(), nearest->end());
  return workspace::NormalizeIncludePaths(joined);
}

}  // namespace phpq::lsp::settings
