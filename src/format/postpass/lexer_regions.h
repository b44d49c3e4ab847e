#pragma once

#include <string_view>

#include "format/postpass/regions.h"

namespace phpq::format {

// Literal regions of a PHP text, from its tokens: every string, heredoc or
// nowdoc (markers included) and comment that runs over more than one line,
// and all inline HTML unless `cover_inline_html` is off; nothing else is
// covered. For running the post-pass on source text, where no formatting
// state records regions, and for the PHP formatter's final pass.
FormatRegionList LexerLiteralRegions(std::string_view text, int php_version,
                                     bool cover_inline_html = true);

}  // namespace phpq::format
