#pragma once

// A walk over a document's tags as the HTML tokenizer meets them: PHP
// blocks, tags, comments and declarations, and the raw content of elements
// like script and style, which is passed over to its end tag.

#include <cstdint>
#include <string_view>

#include "format/formatconfig/format_settings.h"
#include "format/html/attributes.h"
#include "format/html/html_token.h"

namespace phpq::format::html {

class TagWalkVisitor {
 public:
  virtual ~TagWalkVisitor() = default;
  // A PHP block from start to just after its close tag; end -1 when it is
  // never closed (the walk stops there).
  virtual void Php(int64_t start, int64_t end) = 0;
  // A tag or comment at start that never ends (the walk stops there).
  virtual void Unclosed(int64_t start) = 0;
  // A tag from start to just after its ">", on `line`.
  virtual void Tag(int64_t start, int64_t end, int64_t line, const HtmlToken& token) = 0;
  // The raw content of the element `name` from start to the "<" of its end
  // tag; end -1 when it has none (the walk stops there).
  virtual void RawContent(std::string_view name, int64_t start, int64_t end) = 0;
};

// Walks text from its start; the raw-content elements come from the
// settings. Returns the number of tags visited.
int64_t WalkTags(std::string_view text, FormatSettings& settings, Delimiters delimiters,
                 TagWalkVisitor& visitor);

}  // namespace phpq::format::html
