#pragma once

#include <string>

#include "format/formatconfig/document_settings.h"

namespace phpq::tools {

// The settings a formatting request would build for `file` (an absolute,
// clean path) from the tool's --config=JSON, --options=JSON and --root=DIR
// (empty: the file's directory). Returns 0, or 2 after a message on stderr.
int BuildToolFormatSettings(const std::string& config_text, const std::string& options_text,
                            std::string root, const std::string& file,
                            format::DocumentFormatSettings* out);

}  // namespace phpq::tools
