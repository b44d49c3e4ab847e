#pragma once

// The declaration a doc comment typed at an offset would document, and the
// parameters of a function or method as a doc block lists them.

#include <cstdint>
#include <string>
#include <vector>

#include "ast/node.h"

namespace phpq::lsp::assist {

// Function, method, class, interface, trait, enum or property list.
bool IsDocumentableDeclaration(const ast::Node* node);

// The first declaration that starts after the offset: bodies of classes and
// namespaces are searched, those of functions and methods never. Only a
// root node is searched; null when none.
const ast::Node* DeclarationAfter(const ast::Node* root, int64_t offset);
const ast::Node* DeclarationAfterIn(const ast::NodeList& statements, int64_t offset);

struct DocBlockParam {
  std::string name;       // with its "$"
  std::string type_text;  // the hint as written; empty without one
  bool variadic = false;

  bool operator==(const DocBlockParam&) const = default;
};

// The parameters named by a plain variable, in order.
std::vector<DocBlockParam> ParameterDocEntries(const ast::NodeList& parameters);

}  // namespace phpq::lsp::assist
