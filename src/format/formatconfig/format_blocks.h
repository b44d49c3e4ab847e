#pragma once

// Copying the `html`, `js` and `css` blocks (of the configuration or of an
// HTML request) into a FormatSettings record.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/formatconfig/format_options.h"
#include "format/formatconfig/format_settings.h"

namespace phpq::format {

FormatSettings& ApplyHtmlFormatOptions(FormatSettings& settings, const HtmlFormatOptions& block);
FormatSettings& ApplyJsFormatOptions(FormatSettings& settings, const JsFormatOptions& block);
FormatSettings& ApplyCssFormatOptions(FormatSettings& settings, const CssFormatOptions& block);

// Adds each name trimmed and lower-cased, skipping blank ones; names
// accumulate over calls.
void AddNormalizedNames(const std::vector<std::string>& names, NameSet& set);

// The accepted wrapAttributes words.
std::span<const std::string_view> WrapAttributesValues();

// The value trimmed and lower-cased, and whether it is an accepted word.
std::pair<std::string, bool> NormalizeWrapAttributes(std::string_view value);

}  // namespace phpq::format
