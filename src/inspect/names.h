#pragma once

// Names, class names and constant keys read out of tree nodes and types.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "inspect/text_arena.h"
#include "types/type.h"

namespace phpq::inspect {

// A name node's text: an identifier as written ($ kept), "?" + inner for a
// nullable type, qualified names' parts joined by backslashes with no
// leading one; "" for anything else.
std::string NameText(const ast::Node* node);

// NameText as a view: of the tree's text when the name is one piece (as
// the PHP 8 lexer reads every name), else of a copy kept in the arena.
std::string_view NameTextView(const ast::Node* node, TextArena* arena);

// A variable's name without "$" ($$a gives a), an identifier's text without
// one leading "$"; "" for anything else. Interned.
std::string_view VariableName(const ast::Node* node);
std::string_view VariableNameLower(const ast::Node* node);
// The same as a view of the tree's text, for uses within a run.
std::string_view VariableNameView(const ast::Node* node);

// The class of a class type, or of a nullable one; "" otherwise.
std::string PlainClassName(const types::Type& type);

// Appends every class name the type can denote; true when the type could
// be any object (mixed, object, unknown, iterable).
bool CollectClassNames(const types::Type& type, std::vector<std::string>* out);

// The canonical key of a constant key expression: i:1, f:1.0, s:a, null,
// b:true, c:FOO, -i:1; none for any other expression.
std::optional<std::string> NormalizeArrayKey(const ast::Node* expr);

// printf-like: each %s of the pattern takes the next argument.
std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace phpq::inspect
