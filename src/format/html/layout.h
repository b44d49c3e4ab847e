#pragma once

// How a start tag's attributes are laid out when it is printed, under the
// wrapAttributes and wrapLineLength options.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/formatconfig/format_settings.h"
#include "format/html/html_token.h"

namespace phpq::format::html {

// The wrapAttributes value when it is one of the accepted modes, else "".
std::string_view WrapAttributesMode(const FormatSettingsValues& settings);

// The lines of a start tag printed at `level` indent units: the tag as
// written, the tag with its continuation lines re-indented (one text with
// line feeds), or one attribute per line. Lines after the first carry no
// indentation of their own. Never empty.
std::vector<std::string> LayoutTagAttributes(int64_t level, std::string_view indent_unit,
                                             const FormatSettingsValues& settings,
                                             const HtmlToken& tag);
// The same for a tag that held embedded code: its attributes are cut again
// from Raw, with the settings' template delimiters.
std::vector<std::string> LayoutTagAttributes(int64_t level, std::string_view indent_unit,
                                             const FormatSettingsValues& settings,
                                             const HtmlToken& tag, bool resplit);

// "<" and the element name as written; empty when raw does not begin with
// "<" or is shorter than two bytes. A view of raw.
std::string_view TagOpeningText(std::string_view raw, std::string_view name);

// The tag with its own line breaks kept, each continuation line trimmed and
// indented one unit deeper than the tag; blank lines are dropped.
std::string ReindentTagLines(std::string_view raw, int64_t level, std::string_view indent_unit);

}  // namespace phpq::format::html
