#pragma once

// Template tags in the host text of a formatted PHP document: cut out into
// regions of their own (so the markup between a block's opening and closing
// tags indents as a block), and the two scans the HTML passes use to step
// over them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/php/code_region.h"
#include "format/tplblocks/delimiters.h"

namespace phpq::format::tplblocks {

// Cuts every template tag of the set's pairs out of `host` (compacted in
// place), appends the tags' texts to `code` (Tessary tags with their spacing
// normalised), moves the regions' host offsets with the cut, and adds one
// region per tag (language the classifier's name; PreDelta -1 for closing
// and middle tags; NetDelta +1 opening, -1 closing). Regions that end up at
// one host offset keep the order their texts had in the host. Returns the
// summed NetDelta of the tags, 0 when negative. Tags inside quoted
// attribute values, template comments and the syntaxes' comment tags stay;
// an unterminated tag ends the cutting. An empty set changes nothing.
int64_t ReindentTemplateBlocks(const ClassifierSet& set, std::string& host, std::string& code,
                               std::vector<php::CodeRegion>& regions);

struct TemplateTagSpan {
  int64_t end = 0;
  bool found = false;
};

// The end of the template tag or template comment that begins at `at`: past
// the first closer after the opener (and its marker and triple byte), or
// the text's length when there is none. Not found for an offset outside the
// text or where nothing begins.
TemplateTagSpan TemplateTagAt(std::string_view text, int64_t at, const ClassifierSet& set);

// The smallest offset at which an opener of the set, or a template comment
// not directly after "{", begins; -1 when there is none.
int64_t NextTemplateTagStart(std::string_view text, const ClassifierSet& set);

}  // namespace phpq::format::tplblocks
