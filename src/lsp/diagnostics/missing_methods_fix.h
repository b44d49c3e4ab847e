#pragma once

// "Implement Missing Methods": the parts that move a method's declared types
// from the file that declares it into the file the stub lands in.

#include <string>
#include <string_view>

#include "ast/node.h"
#include "lsp/assist/import_context.h"
#include "symbols/symbol.h"

namespace phpq::lsp::diagnostics {

// PHP's own type words (any case, one leading backslash allowed): never
// class names, so never retargeted.
bool IsBuiltinTypeName(std::string_view name);

// A type name written in the declaring file, as the target file must write
// it to mean the same: the target's alias, a name relative to its namespace,
// else the name with a leading backslash. `self_class` (the declaring
// class-like) stands for "self", which would name the implementing class in
// the target; empty keeps "self". `parent_class` (the declaring class's
// parent, a full name) stands for "parent" likewise; empty keeps "parent".
std::string RetargetTypeName(std::string_view name, const assist::ImportContext& from,
                             const assist::ImportContext& to, std::string_view self_class = {},
                             std::string_view parent_class = {});

// A type declaration of the declaring file's tree written for the target:
// unions, intersections (parenthesised inside a union), nullables. Empty
// when no node or some part renders empty.
std::string TypeTextFromNode(const ast::Node* type, const assist::ImportContext& from,
                             const assist::ImportContext& to, std::string_view self_class = {},
                             std::string_view parent_class = {});

// The full name of the parent of the class whose body holds `offset` in
// the declaring file's tree (`from` resolves it); empty for an interface,
// a trait or a class without a parent.
std::string ParentClassAt(const ast::Node* root, int32_t offset, const assist::ImportContext& from);

// The method declaration the symbol stands for: by exact name and, when the
// symbol has a position, the declaration holding it. Null when not found.
const ast::Node* FindMethodNode(const ast::Node* root, const symbols::Symbol& method);

}  // namespace phpq::lsp::diagnostics
