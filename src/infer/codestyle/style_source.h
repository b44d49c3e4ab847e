#pragma once

// Source-text operations the style rules share.

#include <string>
#include <string_view>

#include "ast/node.h"

namespace phpq::infer::codestyle {

// The node's bytes; empty for a missing node, no position or an empty range.
std::string_view SourceText(std::string_view source, const ast::Node* node);
// [start, end) clamped to the source; empty when not a range.
std::string_view Slice(std::string_view source, int64_t start, int64_t end);

// An Identifier or name part equal to the text under Unicode case folding,
// or a plain name of exactly that one part.
bool NameEquals(const ast::Node* node, std::string_view text);
bool IsNullConst(const ast::Node* node);
bool IsTrueConst(const ast::Node* node);
bool IsFalseConst(const ast::Node* node);
// Two plain variables of the same name, byte for byte.
bool SameVariable(const ast::Node* a, const ast::Node* b);
// The name of a plain variable with its "$", or empty.
std::string_view PlainVariableName(const ast::Node* node);

// The text re-indented: its own indentation (of its first non-blank line)
// replaced by `indent` on every line that starts with it.
std::string Reindent(std::string_view text, std::string_view indent);

}  // namespace phpq::infer::codestyle
