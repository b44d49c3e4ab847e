// The two passes over a printed script's lines: brace placement with block
// body indentation, then "+" continuation lines. Both work on plain text and
// measure indentation in steps of the same unit as the printer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/formatconfig/format_settings.h"

namespace phpq::format::js {

// Steps of indentation in the leading blanks and tabs of `line`: a tab is
// one step, as many blanks as `unit` holds (4 for a tab unit) are one, and
// loose blanks left over count as one more.
int64_t IndentWidth(std::string_view line, std::string_view unit);

// One-line tests; each trims the line first.
bool IsCommentLine(std::string_view line);
bool IsFunctionOrControlHeader(std::string_view line, bool for_functions, bool for_control);
bool EndsWithBlockOpener(std::string_view line, bool for_functions, bool for_control);
bool IsSwitchHeader(std::string_view line);
bool IsCaseLabelLine(std::string_view line);

// Moves "{" to or from its own line by the two brace switches of `settings`
// and indents block bodies at least one step under their opener. Block
// comment lines and the lines listed in `verbatim_lines` (ascending; lines
// that begin inside a template literal or a PHP island) are never changed,
// moved or joined;
// the list is renumbered for the result.
std::string PlaceBracesOnNewLine(std::string_view text, std::string_view unit,
                                 const FormatSettings& settings,
                                 std::vector<int64_t>* verbatim_lines = nullptr);

// Indents a line that begins with "+" one step under the line it continues.
// Lines listed in `verbatim_lines` are left as they are and continue
// nothing.
std::string IndentContinuationLines(std::string_view text, std::string_view unit,
                                    const std::vector<int64_t>* verbatim_lines = nullptr);

// Both passes in their order on one copy of the lines; `text` is only
// rewritten when a line changed.
void RunLinePasses(std::string& text, std::string_view unit, const FormatSettings& settings,
                   const std::vector<int64_t>& verbatim_lines);

}  // namespace phpq::format::js
