#pragma once

// The JavaScript and CSS formatters as the PHP formatter core reaches them:
// one table of entries, holding both formatters from the start; tests put
// their own in. An entry left empty answers "not formatted" and the content
// stays as written.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "format/formatconfig/format_settings.h"
#include "format/php/code_region.h"

namespace phpq::format::php {

struct EmbeddedText {
  std::string text;
  bool ok = false;
};

// Formats content (its islands cut out, each belonging at its offset) for
// `level` indent units.
using EmbeddedFormatter = EmbeddedText (*)(std::string_view content, int64_t level,
                                           std::string_view indent_unit, FormatSettings& settings,
                                           std::span<const CodeRegion> islands,
                                           std::span<const int64_t> offsets);

struct EmbeddedFormatters {
  EmbeddedFormatter java_script = nullptr;
  EmbeddedFormatter css = nullptr;
};

// Replaces the table (before any document is formatted); returns the old one.
EmbeddedFormatters SetEmbeddedFormatters(EmbeddedFormatters formatters);
// The table as it starts: the JavaScript formatter and the CSS formatter.
EmbeddedFormatters DefaultEmbeddedFormatters();

EmbeddedText FormatJavaScript(std::string_view content, int64_t level, std::string_view indent_unit,
                              FormatSettings& settings, std::span<const CodeRegion> islands,
                              std::span<const int64_t> offsets);
EmbeddedText FormatCss(std::string_view content, int64_t level, std::string_view indent_unit,
                       FormatSettings& settings, std::span<const CodeRegion> islands,
                       std::span<const int64_t> offsets);

}  // namespace phpq::format::php
