#pragma once

#include <string_view>

namespace phpq::composer {

// Whether a version constraint has a shape Composer reads: alternatives
// joined by "||" (or "|"), each a list of terms split at blanks and commas,
// hyphen ranges, "as" aliases and stability flags included.
bool IsValidConstraint(std::string_view text);

}  // namespace phpq::composer
