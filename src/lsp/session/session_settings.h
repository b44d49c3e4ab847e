#pragma once

// The editor's settings as the session handlers receive them: the
// initialization options of "initialize" and the `settings` of
// "workspace/didChangeConfiguration", decoded by the general reader (a key
// of the wrong type keeps its default, the others are read) and stored in
// the settings record and the formatting store.

#include <boost/json/value.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "format/formatconfig/formatting_config.h"
#include "format/formatconfig/formatting_store.h"
#include "lsp/settings/session_settings.h"

namespace phpq::lsp::session {

// What the handlers keep besides the server's own fields: the settings
// record, the formatting configuration and the formatting store it feeds.
class SessionState {
 public:
  settings::SettingsStore& settings() { return settings_; }
  format::FormattingStore& formatting() { return formatting_; }

  // Lays the given formatting over what is stored: file keys, blocks and
  // align keys that are given, a layout with any key set, a folder map with
  // entries; then hands the result to the formatting store.
  void StoreFormatting(const format::FormattingConfig& given);
  format::FormattingConfig StoredFormatting() const;

 private:
  settings::SettingsStore settings_;
  format::FormattingStore formatting_;
  mutable std::mutex format_mu_;
  format::FormattingConfig stored_;
};

// What initialize's options ask of the handler beyond the stored settings.
struct StartupOptions {
  bool vendor_for_open_files_given = false;
};

// Steps of initialize that store settings: the options record (absent,
// malformed or partly mistyped options keep their defaults), the client's
// label-details support, formatting, code fixes and diagnostics.
void ApplyInitializationOptions(SessionState& state, std::string_view options_json,
                                bool label_details_support);

// What a configuration change asks of the projects.
struct ConfigurationChanges {
  bool include_paths_changed = false;
  bool extensions_changed = false;
  bool version_given = false;
  bool diagnostics_changed = false;
  bool open_files_changed = false;
};

// Applies the `settings` of a configuration change; an error (and nothing
// changed) when they are no JSON.
base::Result<ConfigurationChanges> ApplyConfiguration(SessionState& state,
                                                      std::string_view settings_json);

// The stored settings as one JSON object, under the option names.
boost::json::object SessionSettingsJson(SessionState& state);

// The trace level of a trace text: "verbose" 2, "messages" 1, else 0.
std::string_view TraceText(int level);

}  // namespace phpq::lsp::session
