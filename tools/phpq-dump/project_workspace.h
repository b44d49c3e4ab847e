#pragma once

// The workspace behind every `--project=DIR` option: the project indexed as
// the server indexes it, with the program's built-in declarations, so that
// types and inspections see the project's and PHP's own symbols.

#include <memory>
#include <string_view>

#include "base/error.h"
#include "workspace/workspace.h"

namespace phpq::tools {

// `root` indexed without a cache folder at `php_version` (empty: the
// project's own), the built-ins of the program's stub directory for that
// version installed first; returns once the references are done.
base::Result<std::shared_ptr<workspace::Workspace>> OpenProjectWorkspace(
    std::string_view root, std::string_view php_version);

}  // namespace phpq::tools
