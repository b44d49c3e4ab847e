#pragma once

// Hovers that show no declaration: the file an include or require expression
// names, and the built-in description of a language construct.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::hover {

// The include expression at the offset: its target and whether that exists,
// or why it could not be resolved.
std::optional<std::string> IncludeHover(const lookups::Document& doc, int64_t offset);

// The construct named at the offset (not after `$`, `->` or `::`).
std::optional<std::string> KeywordHover(std::string_view text, int64_t offset);
// Every other construct, in byte order, as one line.
std::string RelatedKeywordsLine(std::string_view keyword);

}  // namespace phpq::lsp::hover
