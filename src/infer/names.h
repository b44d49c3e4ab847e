#pragma once

#include <string_view>

#include "ast/name_text.h"
#include "ast/node.h"

namespace phpq::infer {

using ast::NameText;

// An identifier's whole value, or the last segment of a qualified name,
// equals word without regard to case; false for an empty name or any other
// node.
bool NameEqualsWord(const ast::Node* name, std::string_view word);

// The name's text without a leading backslash, cut after its last
// backslash, lower-cased; empty when there is no text. The view lives as
// long as the tree (or for the process, when lowering made a new text).
std::string_view ShortLowerName(const ast::Node* name);

}  // namespace phpq::infer
