#pragma once

// Tag boundaries, tag classification and the search for the end tag of raw
// content. All offsets are byte offsets into the whole document; -1 means
// not found.

#include <cstdint>
#include <string_view>

#include "format/html/attributes.h"
#include "format/html/html_token.h"

namespace phpq::format::html {

struct PhpBlockEnd {
  int64_t end = -1;    // the last byte of the close tag; -1 when unclosed
  bool found = false;  // a PHP open tag starts at the position
};

// The PHP block that starts at pos, if one does.
PhpBlockEnd SkipPhpBlock(std::string_view text, int64_t pos);

// The ">" that ends the tag or comment whose "<" is at pos; quoted values
// and PHP blocks inside the tag are passed over.
int64_t FindTagEnd(std::string_view text, int64_t pos);

// 1 plus the line feeds before offset (1 for offsets of 0 or less).
int64_t LineAtOffset(std::string_view text, int64_t offset);

// The token of one tag's text (from "<" to its ">"); line is where it
// starts. The token's texts are views of tag.
HtmlToken ClassifyTag(std::string_view tag, int64_t line, Delimiters delimiters);

// The "<" of the first end tag of the element (lower-case name) at or after
// from. Script content is scanned as JavaScript, so end tags in its strings,
// comments and regular expressions do not count.
int64_t FindClosingTag(std::string_view text, int64_t from, std::string_view name);
int64_t FindScriptClosingTag(std::string_view text, int64_t from, std::string_view name);

bool IsScriptKeyword(std::string_view word);

}  // namespace phpq::format::html
