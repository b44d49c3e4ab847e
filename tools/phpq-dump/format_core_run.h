#pragma once

// What the commands that show the PHP formatter core's work share: the
// settings a formatting request would build for FILE, the file's text with
// its line breaks normalised, parsed and printed by the core.

#include <functional>
#include <string>

#include "format/formatconfig/format_settings.h"
#include "format/php/format_state.h"

namespace phpq::tools {

// Every line break as "\n": CR LF pairs first, then lone CRs (the text the
// formatter reads).
std::string NormalizeLineBreaks(std::string text);

// Reads [--config=JSON] [--options=JSON] [--root=DIR] [--php=NN] FILE; any
// other "--" argument goes to take_flag, and one it refuses is a usage error.
// Runs the core over FILE on the analysis stack and calls then with the
// state. Returns the exit code: 2 for a usage error or an unreadable file, 1
// for syntax errors (written to standard error), else 0.
int RunFormatCore(const char* command, const char* usage, int argc, char** argv,
                  const std::function<bool(const std::string&)>& take_flag,
                  const std::function<void(format::php::FormatState&)>& then);

}  // namespace phpq::tools
