#pragma once

// Inline markup kept on one line: whole elements whose content is only text,
// inline elements and one-line PHP islands, and runs of such pieces on one
// source line.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "format/formatconfig/format_settings.h"
#include "format/html/html_token.h"

namespace phpq::format::html {

// The element's text: its source lines kept, blanks collapsed, the first
// line at `level`, content one level deeper, the attribute lines of a
// wrapped inner start tag two deeper, an end tag alone on its line back at
// `level`. No line break before the first line or after the last.
std::string PrintInlineElement(std::span<const HtmlSegment* const> content, int64_t level,
                               std::string_view indent_unit, FormatSettings& settings,
                               const HtmlSegment& start_tag, const HtmlSegment& end_tag);

struct InlineText {
  std::string text;
  size_t next = 0;  // the first segment after the element or run
  bool ok = false;
};

// Prints the element whose start tag is at `index` when it holds only inline
// content; on failure nothing is made and next is index.
InlineText FormatInlineElement(std::span<const HtmlSegment> segments, size_t index, int64_t level,
                               std::string_view indent_unit, FormatSettings& settings);

// Whether this start tag's attributes may be spread over lines under the
// wrapAttributes mode.
bool WrapsAttributes(const FormatSettings& settings, const HtmlSegment& tag);

// The run of text, inline elements and block-neutral islands on one source
// line that starts at `start`, joined into one trimmed line. A start where no
// run can begin fails before anything is allocated.
InlineText JoinInlineRun(std::span<const HtmlSegment> segments, size_t start,
                         FormatSettings& settings);

}  // namespace phpq::format::html
