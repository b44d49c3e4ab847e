/*
 * Interprets a name at an offset by walking the document's tree, for constants, or by handing the
 * tree and the project's symbols to the class-name resolver.
 */
#include "lsp/lookups/name_context.h"

#include "ast/nodes.h"
#include "base/text.h"
#include "lsp/lookups/tree_walks.h"
#include "symbols/reference_collector.h"

namespace phpq::lsp::lookups {

bool IsConstantContext(const Document& doc, int64_t offset) {
  if (doc.root() == nullptr) return false;
  auto is_const_type = [](const ast::Node* type) {
    const auto* id = ast::As<ast::Identifier>(type);
    return id != nullptr && base::EqualsAsciiFold(id->Value, "const");
  };
  bool found = false;
  // The walk visits nodes around the offset and stops at the first match, so a later node cannot
  // reset `found`.
  WalkNodesAround(doc.root(), offset, offset, [&](const ast::Node* n) {
    if (ast::As<ast::ExprConstFetch>(n) != nullptr) {
      found = true;
    } else if (const auto* u = ast::As<ast::StmtUse>(n)) {
      found = is_const_type(u->Type);
    } else if (const auto* g = ast::As<ast::StmtGroupUse>(n)) {
      found = is_const_type(g->Type);
    } else if (const auto* d = ast::As<ast::StmtUseDeclaration>(n)) {
      // In a group such as `use A\{const B, function c}` the type stands on each item, so the
      // declaration is checked apart from the group.
      found = is_const_type(d->Type);
    }
    return !found;
  });
  return found;
}

std::string ResolveNameInContext(const Document& doc, std::string_view name, int64_t offset) {
  if (name.empty() || doc.project() == nullptr || doc.root() == nullptr) return {};
  return symbols::ResolveClassNameAtOffset(doc.root(), &doc.project()->Symbols(), name, offset);
}

}  // namespace phpq::lsp::lookups
