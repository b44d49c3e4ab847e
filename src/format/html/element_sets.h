#pragma once

// The HTML options that name elements, turned into the questions the
// tokenizer and printers ask. The two merged sets are built once per
// settings record and kept in it (one formatting task uses a record at a
// time, so no lock is needed).

#include <string_view>

#include "format/formatconfig/format_settings.h"

namespace phpq::format::html {

// unformattedContentDelimiter as written when it holds more than blanks,
// else empty.
std::string_view UnformattedContentDelimiter(const FormatSettings& settings);

// Elements whose content is one raw text token: pre, script, style,
// textarea and the contentUnformatted and unformatted names.
const NameSet& RawContentTags(FormatSettings& settings);

// Whether the (lower-case) name is in unformatted or contentUnformatted.
bool IsUnformattedTag(const FormatSettings& settings, std::string_view name);

// Elements whose children are not indented: html unless indentInnerHtml is
// on, and the nonIndentingTags names.
const NameSet& NonIndentingTags(FormatSettings& settings);

// Whether extraLiners names the start tag (or, is_end, the end tag "/name").
bool IsExtraLinerTag(const FormatSettings& settings, std::string_view name, bool is_end);

}  // namespace phpq::format::html
