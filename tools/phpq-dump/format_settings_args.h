#pragma once

// The three options with which the formatter commands build a document's
// settings as a formatting request would: --config=JSON (the `formatting`
// configuration), --options=JSON (the request's tabSize and insertSpaces)
// and --root=DIR (the project root; FILE's folder by default).

#include <optional>
#include <string>
#include <string_view>

#include "format/formatconfig/document_settings.h"

namespace phpq::tools {

struct FormatSettingsArgs {
  std::string config_text;
  std::string options_text;
  std::string root;
};

// Takes `arg` when it is one of the three options.
bool TakeFormatSettingsArg(std::string_view arg, FormatSettingsArgs& args);

// The settings of `file` (absolute and clean), EditorConfig read through the
// shared cache; nullopt when --config or --options does not read, after the
// reason went to standard error (a usage error: exit 2).
std::optional<format::DocumentFormatSettings> BuildSettingsFromArgs(const FormatSettingsArgs& args,
                                                                    const std::string& file);

}  // namespace phpq::tools
