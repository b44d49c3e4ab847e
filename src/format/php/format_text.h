#pragma once

// The formatter's front door: a whole PHP document (PHP code mixed with
// markup, styles, scripts and template tags) in, its formatted text out.
// Line breaks are normalised, short open tags expanded when the project
// allows them, the document parsed once, printed, its template tags cut into
// regions, joined, post-passed, and the configured line endings applied.

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "format/formatconfig/format_options.h"
#include "format/formatconfig/format_settings.h"
#include "format/php/minimal_edits.h"
#include "parsecache/parse_text.h"

namespace phpq::format::php {

struct FormatTextResult {
  // The formatted text; with syntax errors the text after the pre-passes.
  std::string text;
  bool has_errors = false;
  std::vector<parsecache::SyntaxError> errors;
  // The parse held a statement other than inline HTML, empty statements and
  // namespaces or braced blocks of only those (false with syntax errors).
  bool holds_code = false;
  // The stop was requested between two stages; the text is then the
  // unchanged input and must not be used.
  bool cancelled = false;
};

// Never fails otherwise; `version` is handed to the parser unchanged.
// `stop`, when given, is checked between the stages.
FormatTextResult FormatText(std::string_view text, int version, const FormatSettings& settings,
                            const FormatOptions& layout, const std::stop_token* stop = nullptr);

// FormatText, then the line edits of lines `first` to `last` (from 0, both
// included) whatever the error flag says.
std::vector<FormatEdit> FormatToEditsInRange(std::string_view text, int64_t first, int64_t last,
                                             int version, const FormatSettings& settings,
                                             const FormatOptions& layout);

// The pre-passes and the last pass, for tests and tools.
// CR LF pairs, then lone CRs, become "\n".
std::string NormalizeLineBreaks(std::string_view text);
// Each "<?" that opens PHP from markup (found by lexing with short open tags
// on) written as the long tag: "<?=" and long tags stay; a blank follows
// when the next byte is no white space. A "<?" inside PHP strings, comments
// and heredocs is left alone.
std::string ExpandShortOpenTags(std::string_view text, int version);
// Lines re-joined with the settings' line ending ("\n" unless "\r\n"),
// trailing blanks trimmed when asked, the final separator dropped when
// InsertFinalNewline is off. An empty text stays empty.
std::string ApplyLineEndings(std::string_view text, const FormatSettingsValues& settings);
// Whether the statements hold code: anything but inline HTML, empty
// statements, and namespaces or braced blocks of only those.
bool HasCodeStatements(const ast::NodeList& statements);

}  // namespace phpq::format::php
