#pragma once

// The CSS formatter: lays out the content of a style element (or a whole
// style sheet) at a given indentation level. PHP code that stood inside the
// CSS arrives cut out, as segments with their byte offsets in the text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "format/formatconfig/format_settings.h"

namespace phpq::format {

// One piece of PHP code cut out of an embedded text.
struct EmbeddedSegment {
  // The segment's formatted code, possibly over several lines.
  std::string Code;
  // Added to the nesting depth for the segment's own line.
  int64_t IndentBefore = 0;
  // Change of the indentation of what follows the segment.
  int64_t IndentAfter = 0;
  // Levels of indentation, in units, that the continuation lines of Code
  // already carry.
  int64_t CodeIndent = 0;
};

// The options of one run, read from the settings' CSS fields.
struct CssOptions {
  std::string_view BraceStyle;  // kCssBraceStyleCollapse or kCssBraceStyleExpand
  bool PreserveNewLines = true;
  int64_t MaxPreserveNewLines = 0;  // 0: no limit
  bool NewlineBetweenRules = true;
  bool NewlineBetweenSelectors = true;
  bool SpaceAroundSelectorSeparator = false;
};

CssOptions ReadCssOptions(const FormatSettings& settings);
// The brace style word: the expanded one when the setting, trimmed and
// lower-cased, names it; the collapsed one otherwise.
std::string_view CssBraceStyle(const FormatSettings& settings);

// Formats css at `level` units of `indent_unit` (a tab or spaces). The i-th
// position is the offset in css where the i-th segment stood (ascending).
// Every line of the result carries its full indentation and the result
// never ends with a line feed. ok is always true: any bytes are laid out.
std::pair<std::string, bool> FormatCss(std::string_view css, int64_t level,
                                       std::string_view indent_unit, const FormatSettings& settings,
                                       std::span<const EmbeddedSegment> segments,
                                       std::span<const int64_t> positions);

}  // namespace phpq::format
