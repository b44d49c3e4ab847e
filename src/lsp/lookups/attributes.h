#pragma once

// The class a PHP attribute names, with the cursor on the attribute's name:
// the attribute found in the document's tree, its name read as written,
// resolved against the file's namespace and imports, and looked up as a
// declared symbol. A trace of what it did goes to the log at debug level.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ast/node.h"
#include "lsp/lookups/locations.h"
#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::lookups {

// The innermost attribute whose name spans the offset (both ends
// inclusive); of two with one span the later.
const ast::Node* AttributeAt(const ast::Node* root, int64_t offset);
// (text, fully qualified): the name parts joined by backslashes, without a
// leading backslash or `namespace\`.
std::pair<std::string, bool> NameNodeText(const ast::Node* node);
// The name as written, with its leading backslash or `namespace\`.
std::string WrittenNameOfNode(const ast::Node* node);
std::string NamePartsText(const ast::NodeList& parts);
void LogAttributes(const ast::Node* root);

SymbolPtr AttributeClassAt(const Document& doc, int64_t offset);
// The hover text of the class is the caller's (hover passes its own).
template <class Hover>
std::optional<Hover> AttributeHoverAt(const Document& doc, int64_t offset,
                                      const std::function<Hover(const SymbolPtr&)>& hover) {
  SymbolPtr s = AttributeClassAt(doc, offset);
  if (s == nullptr) return std::nullopt;
  return hover(s);
}
// The location of the attribute's class.
std::optional<Location> DeclarationAtOffset(const Document& doc, int64_t offset);

}  // namespace phpq::lsp::lookups
