#pragma once

#include <string>
#include <string_view>

namespace phpq::workspace {

// The registry's key for a project root given in any spelling: absolute
// (against the current directory), symbolic links resolved when the path
// exists, cleaned lexically, no trailing separator. A path that cannot be
// made absolute comes back unchanged.
std::string NormalizeRoot(std::string_view path);

}  // namespace phpq::workspace
