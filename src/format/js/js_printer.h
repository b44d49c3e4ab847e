// The token printer: one pass over a script's token list that re-indents
// its lines by brackets, braces, switch bodies and continuation lines and
// normalises the blanks between tokens, keeping the script's own line
// structure and every token.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/formatconfig/format_settings.h"
#include "format/js/js_token.h"

namespace phpq::format::js {

struct JsPrintedScript {
  std::string text;
  // Lines (0-based, ascending) that begin inside a multi-line template
  // literal or PHP island: the passes over the printed text leave them as
  // they are.
  std::vector<int64_t> verbatim_lines;
};

// Prints the tokens at `base_indent` steps of `indent_unit`, reading the
// JavaScript switches of `settings`; the text has no trailing line feeds.
JsPrintedScript PrintJsTokensMarked(std::span<const JsToken> tokens, int64_t base_indent,
                                    std::string_view indent_unit, const FormatSettings& settings);
std::string PrintJsTokens(std::span<const JsToken> tokens, int64_t base_indent,
                          std::string_view indent_unit, const FormatSettings& settings);

// Keeps at most `max` blank lines in a row (none dropped when `max` is
// negative); a line of blanks only becomes empty. Lines listed in
// `verbatim_lines` are kept as they are, and the list is renumbered for the
// result.
std::string CollapseBlankLines(std::string_view text, int64_t max,
                               std::vector<int64_t>* verbatim_lines = nullptr);

}  // namespace phpq::format::js
