#pragma once

#include <string>

#include "ast/node.h"

namespace phpq::ast {

// The text of a name node: an identifier's value; for the three qualified
// name kinds their parts joined with one backslash, with no leading
// backslash and no namespace keyword. Empty for any other node or null.
std::string NameText(const Node* name);

// The last part of a qualified name, or an identifier's value; empty for any
// other node. A view of the tree's text: it lives as long as the tree.
std::string_view LastNameSegment(const Node* name);

}  // namespace phpq::ast
