// A script that still holds its PHP islands, cut into the script text and
// the island records the formatter takes: each island as written, less the
// indentation its later lines share, at base level 0, with its brace balance
// as the change of indentation after it (and before it, when it closes more
// than it opens).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/php/code_region.h"

namespace phpq::format::js {

struct CutScript {
  std::string script;
  std::vector<php::CodeRegion> regions;
  std::vector<int64_t> offsets;  // in `script`, one per region
};

CutScript CutPhpIslands(std::string_view text);

// "{" minus "}" in PHP code, strings and comments skipped.
int64_t PhpBraceBalance(std::string_view code);

}  // namespace phpq::format::js
