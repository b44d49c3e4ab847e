#pragma once

// The editor's settings of one session, as initialize and the configuration
// changes left them: one immutable record, replaced whole by every change,
// so a request reads all of it from one moment and no list changes under
// it. The store also answers the projects' questions (which PHP version,
// which include paths) from the current record.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/settings.h"
#include "symbols/symbol_index.h"

namespace phpq::lsp::settings {

inline constexpr std::string_view kFallbackPhpVersion = "8.5";
inline constexpr int64_t kDefaultCacheMaxAgeDays = 30;

struct CodeFixSettings {
  std::optional<bool> enabled;
  std::vector<std::string> disabled_fixes;
  // A folder's list was given (an empty one re-enables every fix there).
  bool disabled_given = false;
  bool operator==(const CodeFixSettings&) const = default;
};

struct FolderDiagnostics {
  std::optional<std::string> level;
  std::vector<std::string> disabled_rules;
  std::map<std::string, std::string> rule_severities;
  bool operator==(const FolderDiagnostics&) const = default;
};

struct SessionSettings {
  std::string php_version;
  // By canonical folder path; blank versions are not kept.
  std::map<std::string, std::string> php_version_overrides;
  bool short_open_tag = false;
  std::string extension_path;
  std::string extension_version;
  int64_t cache_max_age_days = kDefaultCacheMaxAgeDays;
  std::string app_name;
  std::string app_version;
  std::string ui_kind;
  std::string remote_name;
  bool label_details_support = false;
  // Normalised lists; the folder map by canonical folder path.
  std::vector<std::string> include_paths;
  std::vector<std::string> workspace_include_paths;
  std::map<std::string, std::vector<std::string>> include_paths_by_folder;
  std::vector<std::string> extra_php_extensions;
  bool code_fixes_enabled = true;
  std::vector<std::string> disabled_fixes;  // sorted, each once
  std::map<std::string, CodeFixSettings> code_fixes_by_folder;
  bool diagnostics_enable_vendor = false;
  bool diagnostics_enable_vendor_for_open_files = false;
  std::string diagnostics_level;
  std::vector<std::string> diagnostics_disabled_rules;
  std::map<std::string, std::string> diagnostics_rule_severities;
  std::map<std::string, FolderDiagnostics> diagnostics_by_folder;
  bool hover_diagnostic_fallback = true;
  int trace_level = 0;
  bool operator==(const SessionSettings&) const = default;
};

using SettingsPtr = std::shared_ptr<const SessionSettings>;

// The three include-path settings, normalised: lists trimmed, blanks
// dropped, canonical, each once; folder keys canonical, empty folder lists
// dropped. Made before a record is edited (it asks the file system).
struct IncludeSettings {
  std::vector<std::string> global;
  std::vector<std::string> workspace;
  std::map<std::string, std::vector<std::string>> by_folder;
};
IncludeSettings NormalizeIncludeSettings(
    const std::vector<std::string>& global, const std::vector<std::string>& workspace,
    const std::map<std::string, std::vector<std::string>>& by_folder);
// Overrides by canonical folder, versions trimmed, blank ones dropped.
std::map<std::string, std::string> NormalizeVersionOverrides(
    const std::map<std::string, std::string>& overrides);

// Edits of a record being updated; each tells whether it changed it.
bool SetIncludePathsIn(SessionSettings& s, IncludeSettings include);
bool SetExtraPhpExtensionsIn(SessionSettings& s, const std::vector<std::string>& extensions);
// Hands a changed extension list to the file discovery; after the update.
void PublishExtraPhpExtensions(const std::vector<std::string>& extensions);

class SettingsStore {
 public:
  SettingsStore();

  // The current record; stays valid and unchanged however long it is held.
  SettingsPtr Current() const;
  // Applies `edit` to a copy of the current record and publishes the copy.
  // Writers take turns; readers wait at most for a pointer's copy.
  void Update(const std::function<void(SessionSettings&)>& edit);

  // The setters that tell whether they changed anything.
  // Lists normalised (trimmed, blanks dropped, canonical, each once), folder
  // keys canonical, empty folder lists dropped.
  bool SetIncludePaths(const std::vector<std::string>& global,
                       const std::vector<std::string>& workspace,
                       const std::map<std::string, std::vector<std::string>>& by_folder);
  bool SetExtraPhpExtensions(const std::vector<std::string>& extensions);
  void SetPhpVersion(std::string_view version);
  void SetPhpVersionOverrides(const std::map<std::string, std::string>& overrides);

  // The override of the root, else the configured version (maybe empty).
  std::string ConfiguredPhpVersion(std::string_view root) const;
  // The configured version, else what the root's composer.json requires,
  // else kFallbackPhpVersion; never empty.
  std::string PhpVersionFor(std::string_view root) const;
  // The global, workspace and nearest folder lists that apply to a root.
  std::vector<std::string> IncludePathsFor(std::string_view root) const;

  // The inspection configuration of a project root: the global level,
  // disabled rules and severities, then the entry of exactly that folder
  // (its level replaces, its rules add, its severities win). Built once per
  // root and settings record, then shared.
  std::shared_ptr<const inspect::InspectionSettings> InspectionConfigFor(std::string_view root);
  // The code-fix switch and disabled fixes of a root: the folder's switch
  // and list where it gives them (an empty list too), else the global ones.
  CodeFixSettings CodeFixSettingsFor(std::string_view root);
  // The index of the files under the include paths of a root; null when
  // none apply. Roots with equal lists share one index, built once, until
  // the include paths change.
  std::shared_ptr<symbols::SymbolIndex> IncludePathIndexFor(std::string_view root);
  // The next IncludePathIndexFor of each list reads or builds it again.
  void ForgetIncludePathIndexes();
  // A re-index of `project_count` projects: the loaded built-in declarations
  // and the include-path indexes are dropped, to be read again. Each
  // project's own caches are rebuilt by its forced refresh.
  void ResetProjectCaches(size_t project_count);

 private:
  // Values derived from one settings record, by canonical root; emptied
  // when a newer record is published.
  template <class T>
  struct DerivedCache {
    mutable std::shared_mutex mu;
    uint64_t generation = 0;
    std::map<std::string, T, std::less<>> entries;
  };
  std::pair<SettingsPtr, uint64_t> CurrentWithGeneration() const;

  std::mutex write_mu_;
  // Guards only the pointer: readers copy it out and read the record
  // without any lock.
  mutable std::mutex current_mu_;
  SettingsPtr current_;
  uint64_t generation_ = 0;
  DerivedCache<std::shared_ptr<const inspect::InspectionSettings>> inspection_configs_;
  DerivedCache<CodeFixSettings> code_fixes_;
  // By the normalised list joined with NUL bytes.
  std::shared_mutex include_indexes_mu_;
  std::map<std::string, std::shared_ptr<symbols::SymbolIndex>, std::less<>> include_indexes_;
};

// The configuration of a root from a settings record alone.
std::shared_ptr<const inspect::InspectionSettings> BuildInspectionConfig(const SessionSettings& s,
                                                                         std::string_view root_key);
CodeFixSettings BuildCodeFixSettings(const SessionSettings& s, std::string_view root_key);

// The key of the per-folder maps: the canonical path, else the cleaned one.
std::string FolderKey(std::string_view folder);

}  // namespace phpq::lsp::settings
