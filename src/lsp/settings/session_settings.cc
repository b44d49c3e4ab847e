/*
 * Holds the session's settings as one immutable record and answers questions about a project root
 * from it. Update edits a copy and swaps it in with a higher generation, while readers copy the
 * pointer under a short lock and then read without one. Inspection and code-fix settings are
 * cached per root and tied to the generation they were built from. Include-path indexes are cached
 * by their list of paths instead and dropped when the configured lists change. Roots become keys
 * through FolderKey before a lookup, so the per-folder maps must be keyed the same way.
 */
#include "lsp/settings/session_settings.h"

#include <utility>

#include "base/paths.h"
#include "base/utf8.h"
#include "discovery/composer_settings.h"
#include "discovery/php_files.h"
#include "lsp/document_paths.h"
#include "lsp/log.h"
#include "stubs/stub_store.h"
#include "workspace/include_path_index.h"

namespace phpq::lsp::settings {
namespace {

// A folder entry applies to its own root and to those below it.
bool AppliesTo(std::string_view root, std::string_view folder) {
  // A shared prefix is not enough: folder "/work/app" covers "/work/app/sub", where the character
  // at index 9 is a slash, but not "/work/application", where it is an "l". The size test comes
  // first so that this index exists. A folder that ends in a slash, such as "/", already stops at
  // a boundary.
  if (root == folder) return true;
  return root.size() > folder.size() && root.starts_with(folder) &&
         (folder.ends_with('/') || root[folder.size()] == '/');
}

}  // namespace

std::string FolderKey(std::string_view folder) {
  // Empty stays empty, which the callers take to mean that there is no folder.
  if (folder.empty()) return {};
  std::string key = CanonicalPath(folder);
  return key.empty() ? base::CleanPath(folder) : key;
}

// Starts with a default record, so Current never returns null and readers can dereference it
// unchecked.
SettingsStore::SettingsStore() : current_(std::make_shared<const SessionSettings>()) {}

void SettingsStore::Update(const std::function<void(SessionSettings&)>& edit) {
  bool include_changed = false;
  {
    // Held from the copy to the swap, so two writers cannot start from the same record and lose
    // one of the edits. The mutex is not recursive: an edit must not call Update or a setter of
    // the same store.
    std::lock_guard lock(write_mu_);
    auto next = std::make_shared<SessionSettings>(*Current());
    edit(*next);
    // The reference outlives the temporary pointer because current_ still owns the record, and no
    // other writer can replace it while write_mu_ is held.
    const SessionSettings& before = *Current();
    include_changed = before.include_paths != next->include_paths ||
                      before.workspace_include_paths != next->workspace_include_paths ||
                      before.include_paths_by_folder != next->include_paths_by_folder;
    // After the swap this holds the old record. It is declared before the lock guard and so
    // destroyed after it, which means that freeing the old record does not keep readers waiting.
    SettingsPtr published = std::move(next);
    // Taken inside the writers' lock, always in this order; only readers wait.
    std::lock_guard swap(current_mu_);
    current_.swap(published);
    // Rises with every update, even when the edit changed nothing, and under the same lock as the
    // swap so that record and number stay a pair.
    ++generation_;
  }
  if (include_changed) ForgetIncludePathIndexes();
}

// Indexes already handed out live on through their shared pointers.
void SettingsStore::ForgetIncludePathIndexes() {
  std::unique_lock lock(include_indexes_mu_);
  include_indexes_.clear();
}

// The settings record and its generation stay as they are, so the cached inspection and code-fix
// settings survive. The count is used for the log only.
void SettingsStore::ResetProjectCaches(size_t project_count) {
  Log().info("reindex: dropping the caches of {} projects", project_count);
  stubs::ResetStubMemo();
  ForgetIncludePathIndexes();
}

// Both are read under one lock. Read separately, an old record could be paired with a newer
// generation, and Derived would then keep serving values built from outdated settings.
std::pair<SettingsPtr, uint64_t> SettingsStore::CurrentWithGeneration() const {
  std::lock_guard lock(current_mu_);
  return {current_, generation_};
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
    // Two spellings can meet in one key, such as " /work/app" and "/work/app". The later one in
    // map order replaces the earlier, unless its list is empty.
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
    // A blank version is left out, so that root falls back to the general version.
    if (trimmed.empty() || key.empty()) continue;
    kept[key] = std::string(trimmed);
  }
  return kept;
}

bool SetIncludePathsIn(SessionSettings& s, IncludeSettings include) {
  // Compared before the moves below empty the incoming lists. When all three are equal the record
  // is left untouched.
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
  // Update runs the edit once before it returns, so the lists can be moved out and changed is set
  // by the time it is read.
  Update([&](SessionSettings& s) { changed = SetIncludePathsIn(s, std::move(include)); });
  return changed;
}

bool SettingsStore::SetExtraPhpExtensions(const std::vector<std::string>& extensions) {
  bool changed = false;
  Update([&](SessionSettings& s) { changed = SetExtraPhpExtensionsIn(s, extensions); });
  // An equal list still publishes a new record, but only a real change is passed on to the file
  // discovery, after the locks of Update are released.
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
    // Only an override for exactly this folder counts: one for "/work" does not reach "/work/app",
    // unlike the include paths, which also apply to roots below their folder.
    auto it = s->php_version_overrides.find(FolderKey(root));
    if (it != s->php_version_overrides.end() && !it->second.empty()) return it->second;
  }
  return s->php_version;
}

std::string SettingsStore::PhpVersionFor(std::string_view root) const {
  std::string configured = ConfiguredPhpVersion(root);
  if (!configured.empty()) return configured;
  if (!root.empty()) {
    // Asked only when nothing is configured. Settings that cannot be read, or that name no
    // version, lead on to the fallback.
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
      // The longest matching folder wins and the lists of outer folders are not added. With
      // entries for "/work" (5 characters) and "/work/app" (9), root "/work/app/api" takes only
      // the second. All matches are prefixes of the same key, so two different folders of equal
      // length cannot both match.
      if (AppliesTo(key, folder) && folder.size() >= nearest_size) {
        nearest = &list;
        nearest_size = folder.size();
      }
    }
  }
  if (nearest) joined.insert(joined.end(), nearest->begin(), nearest->end());
  // Normalised again after joining, because the same path may stand in more than one of the lists.
  return workspace::NormalizeIncludePaths(joined);
}

namespace {

// The entry of `key` made from record `s` (of `generation`), taken from or
// stored in `cache`; one lock at a time, none while building.
template <class T, class Build>
T Derived(std::shared_mutex& mu, uint64_t& cached_generation,
          std::map<std::string, T, std::less<>>& entries, uint64_t generation,
          const std::string& key, Build build) {
  {
    std::shared_lock lock(mu);
    // Entries count only for exactly the caller's generation, so neither an older nor a newer
    // record's value is returned.
    if (cached_generation == generation) {
      if (auto it = entries.find(key); it != entries.end()) return it->second;
    }
  }
  // Several tasks may build the same entry at once. The first stored stays in the cache, and each
  // of them returns its own result.
  T built = build();
  std::unique_lock lock(mu);
  // With the cache at 4 and a caller at 5, the old entries go and the new value is stored. With
  // the cache at 6 and a slow caller at 5, nothing is touched: the caller gets its value, but it
  // is not stored among newer ones.
  if (cached_generation < generation) {
    entries.clear();
    cached_generation = generation;
  }
  if (cached_generation == generation) entries.emplace(key, built);
  return built;
}

void AddSeverities(const std::map<std::string, std::string>& given,
                   std::vector<std::pair<std::string, std::string>>* out) {
  for (const auto& [rule, word] : given) out->emplace_back(rule, word);
}

}  // namespace

std::shared_ptr<const inspect::InspectionSettings> BuildInspectionConfig(
    const SessionSettings& s, std::string_view root_key) {
  inspect::SettingsInput input;
  input.level = s.diagnostics_level;
  input.disabled = s.diagnostics_disabled_rules;
  AddSeverities(s.diagnostics_rule_severities, &input.severity);
  // The key must already have gone through FolderKey, since it is looked up as it stands and no
  // parent folder is tried.
  if (!root_key.empty()) {
    if (auto it = s.diagnostics_by_folder.find(std::string(root_key));
        it != s.diagnostics_by_folder.end()) {
      const FolderDiagnostics& folder = it->second;
      // The level is replaced, but disabled rules are only appended: global "a" and folder "b"
      // give both, so a folder cannot take a rule off the global list.
      if (folder.level) input.level = *folder.level;
      input.disabled.insert(input.disabled.end(), folder.disabled_rules.begin(),
                            folder.disabled_rules.end());
      // After the global ones: a folder's severity wins for the same code.
      AddSeverities(folder.rule_severities, &input.severity);
    }
  }
  return inspect::BuildProjectSettings(input);
}

CodeFixSettings BuildCodeFixSettings(const SessionSettings& s, std::string_view root_key) {
  CodeFixSettings out{s.code_fixes_enabled, s.disabled_fixes};
  if (!root_key.empty()) {
    if (auto it = s.code_fixes_by_folder.find(std::string(root_key));
        it != s.code_fixes_by_folder.end()) {
      // Switch and list are overridden separately. If two fixes are disabled globally, an entry
      // that only sets the switch keeps both, while one with disabled_given and an empty list
      // leaves none disabled.
      if (it->second.enabled) out.enabled = it->second.enabled;
      if (it->second.disabled_given) out.disabled_fixes = it->second.disabled_fixes;
    }
  }
  return out;
}

std::shared_ptr<const inspect::InspectionSettings> SettingsStore::InspectionConfigFor(
    std::string_view root) {
  // Holding the pointer keeps this record alive during the build, even if a writer publishes
  // another one meanwhile.
  const auto [s, generation] = CurrentWithGeneration();
  const std::string key = FolderKey(root);
  return Derived(inspection_configs_.mu, inspection_configs_.generation,
                 inspection_configs_.entries, generation, key,
                 [&] { return BuildInspectionConfig(*s, key); });
}

CodeFixSettings SettingsStore::CodeFixSettingsFor(std::string_view root) {
  const auto [s, generation] = CurrentWithGeneration();
  const std::string key = FolderKey(root);
  return Derived(code_fixes_.mu, code_fixes_.generation, code_fixes_.entries, generation, key,
                 [&] { return BuildCodeFixSettings(*s, key); });
}

std::shared_ptr<symbols::SymbolIndex> SettingsStore::IncludePathIndexFor(std::string_view root) {
  const std::vector<std::string> paths = IncludePathsFor(root);
  if (paths.empty()) return nullptr;
  std::string key;
  for (const std::string& p : paths) {
    // A path cannot contain a NUL byte, so different lists never join to the same key. The order
    // counts: the same paths in another order make another key.
    if (!key.empty()) key += '\0';
    key += p;
  }
  {
    std::shared_lock lock(include_indexes_mu_);
    if (auto it = include_indexes_.find(key); it != include_indexes_.end()) return it->second;
  }
  // Built outside the lock; of two tasks that built at once, the first
  // stored wins.
  std::shared_ptr<symbols::SymbolIndex> built =
      workspace::LoadIncludePathIndex(paths).outside.index;
  std::unique_lock lock(include_indexes_mu_);
  // try_emplace leaves an entry that is already there in place, so a task that comes second
  // returns the stored index and drops its own.
  return include_indexes_.try_emplace(key, std::move(built)).first->second;
}

}  // namespace phpq::lsp::settings
