#pragma once

#include <string_view>

namespace phpq::format {

// The two brace styles the CSS formatter distinguishes: "{" on the
// selector's line, or on a line of its own.
inline constexpr std::string_view kCssBraceStyleCollapse = "collapse";
inline constexpr std::string_view kCssBraceStyleExpand = "expand";

}  // namespace phpq::format
