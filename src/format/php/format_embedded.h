#pragma once

// The content of a raw-text element met while a page is re-emitted: script
// content to the JavaScript formatter, style content to the CSS formatter,
// anything else (or what they decline) kept with its PHP islands put back.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "format/formatconfig/format_settings.h"
#include "format/php/code_region.h"
#include "format/php/format_state.h"

namespace phpq::format::php {

// The text that replaces the element's content. content has its islands cut
// out; offsets[k] is where islands[k] belongs in it. depth is the element's
// indentation level; formatted text comes indented for depth + 1.
std::string FormatEmbedded(FormatState& state, std::string_view tag, std::string_view start_tag,
                           std::string_view content, int64_t depth, FormatSettings& settings,
                           std::span<const CodeRegion> islands, std::span<const int64_t> offsets);

// content with each island's code put back at its offset; the island's
// continuation lines get the lead of the line it stands on and one unit more,
// less up to BaseLevel units of their own indentation. Lines that begin
// inside a string literal are copied as they stand. depth is not used.
std::string ReindentWithIslands(std::string_view content, std::span<const CodeRegion> islands,
                                std::span<const int64_t> offsets, int64_t depth,
                                std::string_view indent_unit);

}  // namespace phpq::format::php
