#pragma once

// Cutting start tags into attribute tokens, and looking attributes up in the
// raw text of a start tag. Embedded code (PHP blocks, template tags, template
// comments) always stays one token.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/html/html_token.h"
#include "format/tplblocks/delimiters.h"

namespace phpq::format::html {

using Delimiters = std::span<const tplblocks::DelimiterEntry>;

// The length of the PHP open tag at pos: 3 for "<?=", 5 for "<?php" followed
// by a blank or the end of the text; 0 when none starts there.
int64_t PhpOpenTagLength(std::string_view text, int64_t pos);

// The offset just after the PHP block, template tag or template comment that
// starts at pos (the text's length when it is never closed); -1 when none
// starts there.
int64_t EmbeddedConstructEnd(std::string_view text, int64_t pos, Delimiters delimiters);

// Whether an attribute token is embedded PHP or template code.
bool IsDynamicAttribute(std::string_view token);

// Cuts a start tag (from "<" to ">") into its attribute tokens, appended to
// attrs with lines counted from first_line, and returns the text after the
// element name. End tags, comments, declarations and processing
// instructions give nothing.
std::string_view SplitTagAttributes(std::string_view tag, int64_t first_line, Delimiters delimiters,
                                    std::vector<HtmlAttr>* attrs);

// The tokens of a text of attributes, without flags or lines.
std::vector<std::string_view> SplitAttributeTokens(std::string_view text, Delimiters delimiters);

struct AttributeParts {
  std::string_view name;   // lower case; empty when the token names no attribute
  std::string_view value;  // one pair of enclosing quotes removed
  bool has_value = false;
};

// Splits one attribute token at its first "=". The lower-cased name may be a
// view of *name_buf.
AttributeParts ParseAttributeToken(std::string_view token, std::string* name_buf);

// The value of the first attribute of a start tag with this name (any case);
// an attribute without "=" has the empty value. A view into tag.
std::optional<std::string_view> GetTagAttribute(std::string_view tag, std::string_view name);

// Whether a script start tag declares JavaScript, by its type attribute or,
// failing that, its language attribute.
bool IsJavaScriptScriptTag(std::string_view tag);

}  // namespace phpq::format::html
