#pragma once

// Cutting the PHP islands (`<?php … ?>`, `<?= … ?>`) out of a style text as
// segments, for callers that hold the raw text of a template rather than a
// formatted PHP document (the dump tool, tests): the code stays as written.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/css/css_format.h"

namespace phpq::format::css {

struct CssIslands {
  std::string css;  // the text without its islands
  std::vector<EmbeddedSegment> segments;
  std::vector<int64_t> positions;  // offsets in css, ascending
};

// An island whose code ends with "{" or ":" opens a level after it; one that
// begins with "}" or a word starting "end" closes one, on its own line too.
// Its CodeIndent is the indentation its continuation lines carry, in units
// of `unit_bytes` bytes (whole units only), so that re-indenting them keeps
// their shape.
CssIslands CutPhpIslands(std::string_view text, size_t unit_bytes);

}  // namespace phpq::format::css
