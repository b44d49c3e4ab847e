#pragma once

// The doc block that completion offers after a typed "/**" above a
// declaration, and the one the PHPDoc quick fix inserts. The text is snippet
// text: its type placeholders are tab stops; callers that insert it decide
// on escaping.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "lsp/assist/declaration_after.h"

namespace phpq::lsp::assist {

inline constexpr std::string_view kDocCommentOpener = "/**";
inline constexpr std::string_view kDocCommentClosing = " */";

// Where the opener was typed: the indentation before it, its zero-based
// line and byte column, and the offset of the end of the cursor's line.
struct DocBlockPlace {
  std::string indent;
  int64_t line = 0;
  int64_t character = 0;
  int64_t line_end = 0;
};

// True when the cursor's line holds only blanks, the opener and (before
// the cursor) separator characters.
bool DocBlockContext(std::string_view text, int64_t offset, DocBlockPlace* out);

// The text that follows the opener; "" for a node that is no declaration.
// With `with_indent` every later line starts with `indent` and the block
// ends with the closing text; without, lines start right after their line
// break and the text ends with one.
std::string DocBlockText(const ast::Node* declaration, std::string_view indent, bool with_indent);

std::string FunctionDocBlock(const std::vector<DocBlockParam>& params, std::string_view return_text,
                             std::string_view indent, bool with_indent);
std::string PropertyDocBlock(const ast::Node* property_list, std::string_view indent,
                             bool with_indent);
std::string SimpleDocBlock(std::string_view indent, bool with_indent);
void CloseDocBlock(std::string* text, std::string_view prefix, bool with_indent);

}  // namespace phpq::lsp::assist
