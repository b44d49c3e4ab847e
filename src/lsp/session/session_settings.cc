/*
 * Turns the editor's JSON settings into the session's stored settings and formatting, and writes
 * the stored state back out as JSON. Both Apply functions take the same path: decode leniently
 * into a Wire record, normalize folder keys, include paths and version overrides, then edit the
 * settings record in one Update. Initialization falls back to defaults on malformed JSON and
 * reports no error, while a configuration change rejects it before touching any state. Formatting
 * lives outside the settings record, behind its own mutex, and is merged by StoreFormatting, so
 * the two are not changed in one step.
 */
#include "lsp/session/session_settings.h"

#include <algorithm>
#include <boost/json/parse.hpp>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/utf8.h"
#include "lsp/codec.h"
#include "lsp/handlers.h"
#include "lsp/log.h"

namespace phpq::lsp {
// Named, not anonymous: their generated writers need not all be used.
namespace session_wire {

// The records as the editor writes them. Optional members tell a key
// given from one left out.
struct WireClientEnvironment {
  std::string app_name;
  std::string app_version;
  std::string ui_kind;
  std::string remote_name;
};
// Each row pairs a struct member with its JSON key and a write mode, and the codec macros further
// down take the list by name. A member added to the struct but not to its list is never read from
// the editor and stays at its default.
#define PHPQ_SESSION_CLIENT_ENVIRONMENT_FIELDS(X) \
  X(app_name, "appName", kAlways)                 \
  X(app_version, "appVersion", kAlways)           \
  X(ui_kind, "uiKind", kAlways)                   \
  X(remote_name, "remoteName", kAlways)

// Both members are optional because a missing key must leave the stored value alone, while
// "enabled": false has to be stored.
struct WireCodeFixes {
  std::optional<bool> enabled;
  std::optional<std::vector<std::string>> disabled_fixes;
};
#define PHPQ_SESSION_CODE_FIXES_FIELDS(X) \
  X(enabled, "enabled", kWhenSet)         \
  X(disabled_fixes, "disabledFixes", kWhenSet)

// The two collections are plain, not optional: FolderDiagnosticsOf builds a folder's entry anew
// each time, so a list left out and an empty list end up the same. Only the level keeps the
// difference.
struct WireFolderDiagnostics {
  std::optional<std::string> level;
  std::vector<std::string> disabled_rules;
  std::map<std::string, std::string> rule_severities;
};
#define PHPQ_SESSION_FOLDER_DIAGNOSTICS_FIELDS(X) \
  X(level, "level", kWhenSet)                     \
  X(disabled_rules, "disabledRules", kWhenSet)    \
  X(rule_severities, "ruleSeverities", kWhenSet)

// Here the lists are optional, unlike in the folder record: ApplyDiagnostics replaces a stored
// list when the key is given, even by an empty one, and keeps it when the key is missing.
struct WireDiagnostics {
  std::optional<bool> enable_vendor;
  std::optional<bool> enable_vendor_for_open_files;
  std::optional<std::string> level;
  std::optional<std::vector<std::string>> disabled_rules;
  std::optional<std::map<std::string, std::string>> rule_severities;
  std::map<std::string, WireFolderDiagnostics> by_workspace_folder;
};
#define PHPQ_SESSION_DIAGNOSTICS_FIELDS(X)                              \
  X(enable_vendor, "enableVendor", kWhenSet)                            \
  X(enable_vendor_for_open_files, "enableVendorForOpenFiles", kWhenSet) \
  X(level, "level", kWhenSet)                                           \
  X(disabled_rules, "disabledRules", kWhenSet)                          \
  X(rule_severities, "ruleSeverities", kWhenSet)                        \
  X(by_workspace_folder, "byWorkspaceFolder", kWhenSet)

struct WireHover {
  std::optional<bool> diagnostic_fallback;
};
#define PHPQ_SESSION_HOVER_FIELDS(X) X(diagnostic_fallback, "diagnosticFallback", kWhenSet)

// Plain members such as php_version or include_paths are stored whether given or not, so a missing
// key resets them to empty. The optional ones, such as short_open_tag, overwrite the record only
// when present.
struct WireInitializationOptions {
  std::string php_version;
  std::map<std::string, std::string> php_version_overrides;
  std::optional<bool> short_open_tag;
  std::string extension_version;
  std::string extension_path;
  // Zero stands for "not given"; ApplyInitializationOptions replaces zero and negative values with
  // the default age.
  int64_t cache_max_age_days = 0;
  std::vector<std::string> include_paths;
  std::vector<std::string> workspace_include_paths;
  std::map<std::string, std::vector<std::string>> include_paths_by_workspace_folder;
  std::vector<std::string> extra_php_extensions;
  WireClientEnvironment client_environment;
  // Kept as raw JSON because the formatting configuration has its own decoder, which FormattingOf
  // calls later.
  boost::json::value formatting;
  WireCodeFixes code_fixes;
  std::map<std::string, WireCodeFixes> code_fixes_by_workspace_folder;
  WireDiagnostics diagnostics;
  WireHover hover;
  std::string trace;
};
#define PHPQ_SESSION_INITIALIZATION_OPTIONS_FIELDS(X)                             \
  X(php_version, "phpVersion", kWhenSet)                                          \
  X(php_version_overrides, "phpVersionOverrides", kWhenSet)                       \
  X(short_open_tag, "shortOpenTag", kWhenSet)                                     \
  X(extension_version, "extensionVersion", kWhenSet)                              \
  X(extension_path, "extensionPath", kWhenSet)                                    \
  X(cache_max_age_days, "cacheMaxAgeDays", kWhenSet)                              \
  X(include_paths, "includePaths", kWhenSet)                                      \
  X(workspace_include_paths, "workspaceIncludePaths", kWhenSet)                   \
  X(include_paths_by_workspace_folder, "includePathsByWorkspaceFolder", kWhenSet) \
  X(extra_php_extensions, "extraPhpExtensions", kWhenSet)                         \
  X(client_environment, "clientEnvironment", kAlways)                             \
  X(formatting, "formatting", kAlways)                                            \
  X(code_fixes, "codeFixes", kAlways)                                             \
  X(code_fixes_by_workspace_folder, "codeFixesByWorkspaceFolder", kWhenSet)       \
  X(diagnostics, "diagnostics", kAlways)                                          \
  X(hover, "hover", kAlways)                                                      \
  X(trace, "trace", kWhenSet)

// All members are optional, since a configuration change may carry only some of the keys and the
// handler has to know which.
struct WirePhpQuenrixSettings {
  std::optional<std::string> php_version;
  std::optional<std::map<std::string, std::string>> php_version_overrides;
  std::optional<bool> short_open_tag;
  std::optional<std::vector<std::string>> include_paths;
  std::optional<std::vector<std::string>> workspace_include_paths;
  std::optional<std::map<std::string, std::vector<std::string>>> include_paths_by_workspace_folder;
  std::optional<std::vector<std::string>> extra_php_extensions;
};
#define PHPQ_SESSION_PHPQUENRIX_SETTINGS_FIELDS(X)                                \
  X(php_version, "phpVersion", kWhenSet)                                          \
  X(php_version_overrides, "phpVersionOverrides", kWhenSet)                       \
  X(short_open_tag, "shortOpenTag", kWhenSet)                                     \
  X(include_paths, "includePaths", kWhenSet)                                      \
  X(workspace_include_paths, "workspaceIncludePaths", kWhenSet)                   \
  X(include_paths_by_workspace_folder, "includePathsByWorkspaceFolder", kWhenSet) \
  X(extra_php_extensions, "extraPhpExtensions", kWhenSet)

struct WirePhpSettings {
  std::optional<std::string> version;
};
#define PHPQ_SESSION_PHP_SETTINGS_FIELDS(X) X(version, "version", kWhenSet)

// The PHP version can arrive in three places (phpQuenrix.phpVersion, php.version, phpVersion) and
// the include paths in two; ApplyConfiguration sets the precedence. Formatting has no member here
// because that function parses the same text a second time for it.
struct WireConfigurationSettings {
  std::optional<std::string> php_version;
  WirePhpQuenrixSettings php_quenrix;
  WirePhpSettings php;
  WireCodeFixes code_fixes;
  std::map<std::string, WireCodeFixes> code_fixes_by_workspace_folder;
  WireDiagnostics diagnostics;
  std::optional<std::vector<std::string>> include_paths;
};
#define PHPQ_SESSION_CONFIGURATION_SETTINGS_FIELDS(X)                       \
  X(php_version, "phpVersion", kWhenSet)                                    \
  X(php_quenrix, "phpQuenrix", kAlways)                                     \
  X(php, "php", kAlways)                                                    \
  X(code_fixes, "codeFixes", kAlways)                                       \
  X(code_fixes_by_workspace_folder, "codeFixesByWorkspaceFolder", kWhenSet) \
  X(diagnostics, "diagnostics", kAlways)                                    \
  X(include_paths, "includePaths", kWhenSet)

// The codecs are all declared before the first definition, so a record that nests another, as
// WireDiagnostics nests WireFolderDiagnostics, does not depend on the order of the definitions.
PHPQ_LSP_DECLARE_CODEC(WireClientEnvironment)
PHPQ_LSP_DECLARE_CODEC(WireCodeFixes)
PHPQ_LSP_DECLARE_CODEC(WireFolderDiagnostics)
PHPQ_LSP_DECLARE_CODEC(WireDiagnostics)
PHPQ_LSP_DECLARE_CODEC(WireHover)
PHPQ_LSP_DECLARE_CODEC(WireInitializationOptions)
PHPQ_LSP_DECLARE_CODEC(WirePhpQuenrixSettings)
PHPQ_LSP_DECLARE_CODEC(WirePhpSettings)
PHPQ_LSP_DECLARE_CODEC(WireConfigurationSettings)
PHPQ_LSP_DEFINE_CODEC(WireClientEnvironment, PHPQ_SESSION_CLIENT_ENVIRONMENT_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(WireCodeFixes, PHPQ_SESSION_CODE_FIXES_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(WireFolderDiagnostics, PHPQ_SESSION_FOLDER_DIAGNOSTICS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(WireDiagnostics, PHPQ_SESSION_DIAGNOSTICS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(WireHover, PHPQ_SESSION_HOVER_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(WireInitializationOptions, PHPQ_SESSION_INITIALIZATION_OPTIONS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(WirePhpQuenrixSettings, PHPQ_SESSION_PHPQUENRIX_SETTINGS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(WirePhpSettings, PHPQ_SESSION_PHP_SETTINGS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(WireConfigurationSettings, PHPQ_SESSION_CONFIGURATION_SETTINGS_FIELDS, true)

}  // namespace session_wire

namespace {

using namespace session_wire;

// Reads a record, keeping what reads: only malformed JSON is an error; a
// value of the wrong kind leaves its member at the default.
template <class T>
std::optional<json::ReadError> ReadLeniently(std::string_view bytes, T* out) {
  json::Reader r(bytes);
  ReadCtx c(r);
  ReadField(c, *out);
  r.ExpectEnd();
  // An empty optional means success, so `if (ReadLeniently(...))` enters the failure branch. On
  // failure *out may already hold members read before the error, and the caller must discard or
  // reset it.
  return r.error();
}

// The formatting keys of a JSON value, by the formatting configuration's
// own decoder; a value that does not decode gives nothing.
format::FormattingConfig FormattingOf(const boost::json::value& value, std::string_view what) {
  auto decoded = format::DecodeFormattingConfig(value);
  if (!decoded) {
    // `what` only labels the log line. The empty configuration returned next sets no keys, so
    // StoreFormatting leaves the stored formatting as it was.
    Log().warn("{}: {}", what, decoded.error().message);
    return {};
  }
  return std::move(*decoded);
}

// Removes duplicates and orders by name: {"b", "a", "b"} becomes {"a", "b"}.
std::vector<std::string> SortedSet(const std::vector<std::string>& names) {
  std::set<std::string> set(names.begin(), names.end());
  return {set.begin(), set.end()};
}

// Rekeys the per-folder code fixes from the editor's spelling of a folder to the form FolderKey
// gives.
std::map<std::string, settings::CodeFixSettings> FolderCodeFixes(
    const std::map<std::string, WireCodeFixes>& given) {
  std::map<std::string, settings::CodeFixSettings> out;
  for (const auto& [folder, fixes] : given) {
    const std::string key = settings::FolderKey(base::TrimSpace(folder));
    // A folder that is blank or has no key is dropped. If two spellings yield the same key, the
    // later one in map order replaces the earlier.
    if (key.empty()) continue;
    // The third value records whether the list was given at all: "disabledFixes": [] gives an
    // empty list with true, a missing key an empty list with false.
    out[key] = {fixes.enabled, fixes.disabled_fixes.value_or(std::vector<std::string>{}),
                fixes.disabled_fixes.has_value()};
  }
  return out;
}

// The code-fix steps, shared by both handlers.
void ApplyCodeFixes(settings::SessionSettings& s, const WireCodeFixes& fixes) {
  if (fixes.enabled) s.code_fixes_enabled = *fixes.enabled;
  // An empty list is treated like a missing one here, so the stored list stays; the per-folder
  // entries do keep that difference.
  if (fixes.disabled_fixes && !fixes.disabled_fixes->empty()) {
    s.disabled_fixes = SortedSet(*fixes.disabled_fixes);
  }
}

// Stores the given diagnostics settings; true when the next run must
// resolve its configuration again (lists count as changed when given).
bool ApplyDiagnostics(settings::SessionSettings& s, const WireDiagnostics& d) {
  // Only enableVendor, level and the two top-level collections are handled here. The open-files
  // switch and the folder map are left to the callers, which treat them separately.
  bool changed = false;
  if (d.enable_vendor) {
    // The comparison has to come before the assignment, or the change would never be seen. Sending
    // the stored value again therefore reports no change.
    changed |= *d.enable_vendor != s.diagnostics_enable_vendor;
    s.diagnostics_enable_vendor = *d.enable_vendor;
  }
  if (d.level) {
    changed |= *d.level != s.diagnostics_level;
    s.diagnostics_level = *d.level;
  }
  if (d.disabled_rules) {
    // No comparison is made, so giving the same list twice reports a change both times.
    changed = true;
    s.diagnostics_disabled_rules = *d.disabled_rules;
  }
  if (d.rule_severities) {
    changed = true;
    s.diagnostics_rule_severities = *d.rule_severities;
  }
  return changed;
}

// Uses the same keys as FolderCodeFixes: blank folders are skipped, and the last of two equal keys
// wins.
std::map<std::string, settings::FolderDiagnostics> FolderDiagnosticsOf(
    const std::map<std::string, WireFolderDiagnostics>& given) {
  std::map<std::string, settings::FolderDiagnostics> out;
  for (const auto& [folder, d] : given) {
    const std::string key = settings::FolderKey(base::TrimSpace(folder));
    if (key.empty()) continue;
    out[key] = {d.level, d.disabled_rules, d.rule_severities};
  }
  return out;
}

boost::json::array Strings(const std::vector<std::string>& list) {
  boost::json::array out;
  for (const std::string& s : list) out.emplace_back(s);
  return out;
}

boost::json::object StringMap(const std::map<std::string, std::string>& map) {
  boost::json::object out;
  for (const auto& [k, v] : map) out[k] = v;
  return out;
}

// An unset value is written as null rather than as false, so a reader of the JSON can tell "not
// configured" from "switched off".
boost::json::value OptionalBool(const std::optional<bool>& v) {
  return v ? boost::json::value(*v) : boost::json::value(nullptr);
}

// A layout as the keys that differ from the server's defaults.
boost::json::value LayoutJson(const std::shared_ptr<const format::FormatOptions>& layout) {
  // Null means no layout is set, while a layout equal to the defaults gives an empty object.
  if (!layout) return nullptr;
  const boost::json::object all = format::FormatOptionsToJson(*layout);
  const boost::json::object defaults =
      format::FormatOptionsToJson(format::ServerDefaultFormatOptions());
  boost::json::object out;
  for (const auto& [key, value] : all) {
    const boost::json::value* d = defaults.if_contains(key);
    // A key the defaults lack is kept as well, so nothing in the layout is lost for want of a
    // value to compare with.
    if (!d || *d != value) out[key] = value;
  }
  return out;
}

boost::json::object FormattingJson(session::SessionState& state) {
  const auto resolved = state.formatting().ResolveFormattingSettings("");
  boost::json::object files;
  // Null when no line ending was chosen, "crlf" for "\r\n", and "lf" for every other value.
  files["eol"] = !resolved->line_ending_set        ? boost::json::value(nullptr)
                 : resolved->line_ending == "\r\n" ? boost::json::value("crlf")
                                                   : boost::json::value("lf");
  files["insertFinalNewline"] = OptionalBool(resolved->insert_final_newline);
  files["trimTrailingWhitespace"] = OptionalBool(resolved->trim_trailing_whitespace);
  boost::json::object out;
  out["files"] = std::move(files);
  out["layout"] = LayoutJson(resolved->layout);
  // Null covers two cases: there is no html block, or the block leaves `enable` unset. The js and
  // css lines work the same way.
  out["html"] = resolved->html ? OptionalBool(resolved->html->enable) : nullptr;
  out["js"] = resolved->js ? OptionalBool(resolved->js->enable) : nullptr;
  out["css"] = resolved->css ? OptionalBool(resolved->css->enable) : nullptr;
  // kAlignKeys and the align values are parallel by index, so a key inserted in one needs its
  // value at the same position in the other.
  for (size_t i = 0; i < format::kAlignKeys.size(); ++i) {
    out[format::kAlignKeys[i]] = resolved->align[i];
  }
  boost::json::object folders;
  // The loop binds to a member of the copy StoredFormatting returns, which keeps that copy alive
  // until the loop ends, and the mutex is not held meanwhile. Before C++23, going through a
  // function that returns a reference into the copy would leave the loop dangling.
  for (const auto& [folder, block] : state.StoredFormatting().formattingByWorkspaceFolder) {
    auto layout =
        std::make_shared<const format::FormatOptions>(format::ToFormatterLayout(block.layout));
    // Folders are written under their canonical path; two stored spellings of one path collapse
    // into one entry, the later one winning.
    folders[format::CanonicalFolderPath(folder)] =
        boost::json::object{{"layout", LayoutJson(layout)}};
  }
  out["formattingByWorkspaceFolder"] = std::move(folders);
  return out;
}

}  // namespace

namespace session {

void SessionState::StoreFormatting(const format::FormattingConfig& given) {
  format::FormattingConfig merged;
  {
    std::lock_guard lock(format_mu_);
    // Starts from what is stored, so whatever `given` leaves unset survives the merge.
    merged = stored_;
    if (given.eol) merged.eol = given.eol;
    if (given.insertFinalNewline) merged.insertFinalNewline = given.insertFinalNewline;
    if (given.trimTrailingWhitespace) merged.trimTrailingWhitespace = given.trimTrailingWhitespace;
    // The layout is replaced as a whole, not key by key: a stored layout with two keys followed by
    // a given one with a single key leaves just that one. The html, js and css blocks are replaced
    // whole in the same way.
    if (given.layout && given.layout->HasAnyKey()) merged.layout = given.layout;
    if (given.html) merged.html = given.html;
    if (given.js) merged.js = given.js;
    if (given.css) merged.css = given.css;
    for (size_t i = 0; i < merged.align.size(); ++i) {
      // Align keys, by contrast, merge one at a time.
      if (given.align[i]) merged.align[i] = given.align[i];
    }
    if (!given.formattingByWorkspaceFolder.empty()) {
      merged.formattingByWorkspaceFolder = given.formattingByWorkspaceFolder;
    }
    stored_ = merged;
    // Stored while the lock is held, so two changes reach the store in the
    // order they were merged.
    formatting_.StoreFormattingConfig(merged);
  }
}

// Returns a copy made under the lock, so the caller can read it at leisure and does not see later
// changes.
format::FormattingConfig SessionState::StoredFormatting() const {
  std::lock_guard lock(format_mu_);
  return stored_;
}

// Levels other than 1 and 2 give "off". The views point at string literals and stay valid for the
// life of the program.
std::string_view TraceText(int level) {
  return level == 2 ? "verbose" : level == 1 ? "messages" : "off";
}

void ApplyInitializationOptions(SessionState& state, std::string_view options_json,
                                bool label_details_support) {
  WireInitializationOptions o;
  // Empty text means no options were sent and skips the reader, leaving `o` at its defaults.
  if (!options_json.empty() && ReadLeniently(options_json, &o)) {
    // Malformed options: every option keeps its default.
    o = WireInitializationOptions{};
  }
  // What asks the file system is made before the record is edited.
  settings::IncludeSettings include = settings::NormalizeIncludeSettings(
      o.include_paths, o.workspace_include_paths, o.include_paths_by_workspace_folder);
  std::map<std::string, std::string> overrides =
      settings::NormalizeVersionOverrides(o.php_version_overrides);
  std::map<std::string, settings::CodeFixSettings> folder_fixes =
      FolderCodeFixes(o.code_fixes_by_workspace_folder);
  std::map<std::string, settings::FolderDiagnostics> folder_diagnostics =
      FolderDiagnosticsOf(o.diagnostics.by_workspace_folder);
  // Set inside the lambda and read after Update, because the extension list is published only once
  // the record holds it.
  bool extensions_changed = false;
  // One record for all of it: a request sees the options before or after.
  state.settings().Update([&](settings::SessionSettings& s) {
    s.php_version = std::string(base::TrimSpace(o.php_version));
    s.php_version_overrides = std::move(overrides);
    if (o.short_open_tag) s.short_open_tag = *o.short_open_tag;
    s.extension_path = o.extension_path;
    s.extension_version = o.extension_version;
    // Only a positive age is taken: 30 stays 30, while 0 and -5 both give kDefaultCacheMaxAgeDays.
    s.cache_max_age_days =
        o.cache_max_age_days > 0 ? o.cache_max_age_days : settings::kDefaultCacheMaxAgeDays;
    s.app_name = o.client_environment.app_name;
    s.app_version = o.client_environment.app_version;
    s.ui_kind = o.client_environment.ui_kind;
    s.remote_name = o.client_environment.remote_name;
    s.label_details_support = label_details_support;
    (void)settings::SetIncludePathsIn(s, std::move(include));
    extensions_changed = settings::SetExtraPhpExtensionsIn(s, o.extra_php_extensions);
    s.trace_level = ParseTraceLevel(o.trace);
    ApplyCodeFixes(s, o.code_fixes);
    // Unlike the include paths, an empty folder map does not clear the stored one. The folder
    // diagnostics follow the same rule.
    if (!folder_fixes.empty()) s.code_fixes_by_folder = std::move(folder_fixes);
    (void)ApplyDiagnostics(s, o.diagnostics);
    if (o.diagnostics.enable_vendor_for_open_files) {
      s.diagnostics_enable_vendor_for_open_files = *o.diagnostics.enable_vendor_for_open_files;
    }
    if (!folder_diagnostics.empty()) s.diagnostics_by_folder = std::move(folder_diagnostics);
    if (o.hover.diagnostic_fallback) s.hover_diagnostic_fallback = *o.hover.diagnostic_fallback;
  });
  if (extensions_changed) settings::PublishExtraPhpExtensions(o.extra_php_extensions);
  if (o.short_open_tag) state.formatting().SetShortOpenTag(*o.short_open_tag);

  // The formatting record's blocks are always given here: absent ones
  // become their defaults.
  format::FormattingConfig formatting = FormattingOf(o.formatting, "formatting options");
  // An emplaced block counts as given, so StoreFormatting overwrites any stored block with the
  // default one. On a configuration change a missing block keeps the stored one instead.
  if (!formatting.html) formatting.html.emplace();
  if (!formatting.js) formatting.js.emplace();
  if (!formatting.css) formatting.css.emplace();
  state.StoreFormatting(formatting);
}

base::Result<ConfigurationChanges> ApplyConfiguration(SessionState& state,
                                                      std::string_view settings_json) {
  WireConfigurationSettings c;
  if (auto err = ReadLeniently(settings_json, &c)) {
    // Returns before the first store, which keeps the promise that an error changes nothing.
    return base::Fail("configuration: " + err->ToError().message, base::ErrorKind::kInvalidInput);
  }
  boost::system::error_code ec;
  const boost::json::value whole = boost::json::parse(settings_json, ec);
  // The parse reports through `ec` and does not throw. If it refuses the text, the empty
  // configuration leaves the stored formatting alone; otherwise the formatting keys are looked up
  // in the whole settings object.
  state.StoreFormatting(ec ? format::FormattingConfig{}
                           : FormattingOf(whole, "formatting settings"));

  const WirePhpQuenrixSettings& q = c.php_quenrix;
  std::map<std::string, settings::CodeFixSettings> folder_fixes =
      FolderCodeFixes(c.code_fixes_by_workspace_folder);
  std::map<std::string, settings::FolderDiagnostics> folder_diagnostics =
      FolderDiagnosticsOf(c.diagnostics.by_workspace_folder);
  // Include paths: a list not given keeps its current value.
  const bool include_given = q.include_paths || c.include_paths || q.workspace_include_paths ||
                             q.include_paths_by_workspace_folder;
  // Stays empty when no include key was given, and the record's lists are then not touched.
  std::optional<settings::IncludeSettings> include;
  if (include_given) {
    const settings::SettingsPtr current = state.settings().Current();
    // The phpQuenrix list wins over the top-level one, and the current list comes last. If only
    // workspaceIncludePaths is given, the other two are taken from the current record and
    // normalized again along with it.
    include = settings::NormalizeIncludeSettings(
        q.include_paths ? *q.include_paths : c.include_paths.value_or(current->include_paths),
        q.workspace_include_paths.value_or(current->workspace_include_paths),
        q.include_paths_by_workspace_folder.value_or(current->include_paths_by_folder));
  }
  const bool version_given =
      q.php_version || q.php_version_overrides || c.php.version || c.php_version;
  // Stays empty when a version is given without overrides, and is stored that way below.
  std::map<std::string, std::string> overrides;
  if (version_given && q.php_version_overrides) {
    overrides = settings::NormalizeVersionOverrides(*q.php_version_overrides);
  }

  ConfigurationChanges changes;
  // Says that a version key was present, not that the version differs from the stored one.
  changes.version_given = version_given;
  // One record for the whole change: a request sees it all or none of it.
  state.settings().Update([&](settings::SessionSettings& s) {
    ApplyCodeFixes(s, c.code_fixes);
    if (!folder_fixes.empty()) s.code_fixes_by_folder = std::move(folder_fixes);
    // Assigns the flag, so it must run before the folder comparison, which only adds to it with
    // |=.
    changes.diagnostics_changed = ApplyDiagnostics(s, c.diagnostics);
    if (!folder_diagnostics.empty()) {
      // Compared before the move, which empties folder_diagnostics. Resending the same folder map
      // therefore counts as no change.
      changes.diagnostics_changed |= folder_diagnostics != s.diagnostics_by_folder;
      s.diagnostics_by_folder = std::move(folder_diagnostics);
    }
    if (c.diagnostics.enable_vendor_for_open_files) {
      changes.open_files_changed =
          *c.diagnostics.enable_vendor_for_open_files != s.diagnostics_enable_vendor_for_open_files;
      s.diagnostics_enable_vendor_for_open_files = *c.diagnostics.enable_vendor_for_open_files;
    }
    if (include)
      changes.include_paths_changed = settings::SetIncludePathsIn(s, std::move(*include));
    if (q.short_open_tag) s.short_open_tag = *q.short_open_tag;
    if (q.extra_php_extensions) {
      changes.extensions_changed = settings::SetExtraPhpExtensionsIn(s, *q.extra_php_extensions);
    }
    if (version_given) {
      // The first source present wins, even if it is blank: phpQuenrix.phpVersion "" with
      // php.version "8.2" stores an empty version.
      const std::optional<std::string>& version = q.php_version   ? q.php_version
                                                  : c.php.version ? c.php.version
                                                                  : c.php_version;
      s.php_version = std::string(base::TrimSpace(version.value_or("")));
      // Version and overrides are replaced as a pair: a change with only "phpVersion": "8.3"
      // stores 8.3 and clears the overrides, and one with only overrides clears the version.
      s.php_version_overrides = std::move(overrides);
    }
  });
  // q.extra_php_extensions is certain to hold a list here, because extensions_changed can become
  // true only inside the branch that checked it.
  if (changes.extensions_changed) settings::PublishExtraPhpExtensions(*q.extra_php_extensions);
  if (q.short_open_tag) state.formatting().SetShortOpenTag(*q.short_open_tag);
  return changes;
}

boost::json::object SessionSettingsJson(SessionState& state) {
  // Fetched once, so all the settings below come from the same record. The formatting is read
  // separately by FormattingJson and may already include a later change.
  const settings::SettingsPtr s = state.settings().Current();
  boost::json::object o;
  o["phpVersion"] = s->php_version;
  o["phpVersionOverrides"] = StringMap(s->php_version_overrides);
  o["shortOpenTag"] = s->short_open_tag;
  o["extensionVersion"] = s->extension_version;
  o["extensionPath"] = s->extension_path;
  o["cacheMaxAgeDays"] = s->cache_max_age_days;
  o["includePaths"] = Strings(s->include_paths);
  o["workspaceIncludePaths"] = Strings(s->workspace_include_paths);
  boost::json::object by_folder;
  for (const auto& [folder, list] : s->include_paths_by_folder) by_folder[folder] = Strings(list);
  o["includePathsByWorkspaceFolder"] = std::move(by_folder);
  o["extraPhpExtensions"] = Strings(s->extra_php_extensions);
  o["clientEnvironment"] = {{"appName", s->app_name},
                            {"appVersion", s->app_version},
                            {"uiKind", s->ui_kind},
                            {"remoteName", s->remote_name}};
  o["labelDetailsSupport"] = s->label_details_support;
  o["formatting"] = FormattingJson(state);
  o["codeFixes"] = {{"enabled", s->code_fixes_enabled},
                    {"disabledFixes", Strings(s->disabled_fixes)}};
  boost::json::object fixes;
  for (const auto& [folder, f] : s->code_fixes_by_folder) {
    // Whether the folder's list was given is not written: a list left out and an empty one both
    // appear as [].
    fixes[folder] = {{"enabled", OptionalBool(f.enabled)},
                     {"disabledFixes", Strings(f.disabled_fixes)}};
  }
  o["codeFixesByWorkspaceFolder"] = std::move(fixes);
  boost::json::object diagnostics_folders;
  for (const auto& [folder, d] : s->diagnostics_by_folder) {
    // A null level means the folder sets none of its own, whereas the session-wide level below is
    // written as it is stored.
    diagnostics_folders[folder] = {
        {"level", d.level ? boost::json::value(*d.level) : boost::json::value(nullptr)},
        {"disabledRules", Strings(d.disabled_rules)},
        {"ruleSeverities", StringMap(d.rule_severities)}};
  }
  o["diagnostics"] = {{"enableVendor", s->diagnostics_enable_vendor},
                      {"enableVendorForOpenFiles", s->diagnostics_enable_vendor_for_open_files},
                      {"level", s->diagnostics_level},
                      {"disabledRules", Strings(s->diagnostics_disabled_rules)},
                      {"ruleSeverities", StringMap(s->diagnostics_rule_severities)},
                      {"byWorkspaceFolder", std::move(diagnostics_folders)}};
  o["hover"] = {{"diagnosticFallback", s->hover_diagnostic_fallback}};
  // Written as text, not as the stored number, so level 2 appears as "verbose".
  o["trace"] = TraceText(s->trace_level);
  return o;
}

}  // namespace session
}  // namespace phpq::lsp
