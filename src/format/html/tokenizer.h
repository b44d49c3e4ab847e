#pragma once

// Cuts the host text of a PHP document (its PHP islands cut out) into a flat
// list of segments: texts, tags, comments, declarations and the islands at
// the places they were cut from. Template tags, blocks between two
// unformattedContentDelimiter markers and the content of raw-content
// elements are never scanned as markup.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "format/formatconfig/format_settings.h"
#include "format/html/html_token.h"
#include "format/php/code_region.h"
#include "format/tplblocks/delimiters.h"

namespace phpq::format::html {

// Appends to *segments (segments are views of host and of regions, which
// must outlive them). host_offsets runs parallel to regions, non-decreasing.
// False when a tag or comment never ends, or the end tag of raw content
// has no ">": the caller then drops the segments.
bool TokenizeHtml(std::string_view host, FormatSettings& settings,
                  const tplblocks::ClassifierSet& classifier,
                  std::span<const php::CodeRegion> regions, std::span<const int64_t> host_offsets,
                  std::vector<HtmlSegment>* segments);

// The same for a host without islands.
bool TokenizeHtmlPlain(std::string_view host, FormatSettings& settings,
                       const tplblocks::ClassifierSet& classifier,
                       std::vector<HtmlSegment>* segments);

// A text segment, its leading run of blanks and tabs (when there is one) cut
// off as a segment of its own; the rest follows even when empty.
void AppendTextSegments(std::vector<HtmlSegment>* segments, std::string_view bytes);

struct LeadingBlanks {
  std::string_view blanks;  // empty when text does not begin with a blank
  std::string_view rest;
};
LeadingBlanks SplitLeadingBlanks(std::string_view text);

}  // namespace phpq::format::html
