#include "lsp/assist/declaration_after.h"

#include "ast/nodes.h"
#include "symbols/name_resolution.h"
#include "symbols/type_hint_text.h"

namespace phpq::lsp::assist {
namespace {

// Nesting of class-likes inside namespaces is shallow in any real file; a
// deeper tree is searched no further.
constexpr int kMaxDepth = 1024;

const ast::NodeList* MembersOf(const ast::Node* n) {
  if (const auto* c = ast::As<ast::StmtClass>(n)) return &c->Statements;
  if (const auto* i = ast::As<ast::StmtInterface>(n)) return &i->Statements;
  if (const auto* t = ast::As<ast::StmtTrait>(n)) return &t->Statements;
  if (const auto* e = ast::As<ast::StmtEnum>(n)) return &e->Statements;
  return nullptr;
}

const ast::Node* Search(const ast::NodeList& statements, int64_t offset, int depth) {
  if (depth > kMaxDepth) return nullptr;
  for (const ast::Node* s : statements) {
    if (s == nullptr) continue;
    const ast::Position* p = s->GetPosition();
    if (p == nullptr) continue;
    const auto* ns = ast::As<ast::StmtNamespace>(s);
    if (p->StartPos > offset) {
      if (ns != nullptr) return Search(ns->Statements, offset, depth + 1);
      if (IsDocumentableDeclaration(s)) return s;
      continue;
    }
    const ast::NodeList* inner = ns != nullptr ? &ns->Statements : MembersOf(s);
    if (inner != nullptr) {
      if (const ast::Node* found = Search(*inner, offset, depth + 1)) return found;
    }
  }
  return nullptr;
}

}  // namespace

bool IsDocumentableDeclaration(const ast::Node* node) {
  if (node == nullptr) return false;
  switch (node->node_type) {
    case ast::NodeType::StmtFunction:
    case ast::NodeType::StmtClassMethod:
    case ast::NodeType::StmtClass:
    case ast::NodeType::StmtInterface:
    case ast::NodeType::StmtTrait:
    case ast::NodeType::StmtEnum:
    case ast::NodeType::StmtPropertyList:
      return true;
    default:
      return false;
  }
}

const ast::Node* DeclarationAfter(const ast::Node* root, int64_t offset) {
  const auto* r = ast::As<ast::Root>(root);
  return r != nullptr ? DeclarationAfterIn(r->Statements, offset) : nullptr;
}

const ast::Node* DeclarationAfterIn(const ast::NodeList& statements, int64_t offset) {
  return Search(statements, offset, 0);
}

std::vector<DocBlockParam> ParameterDocEntries(const ast::NodeList& parameters) {
  std::vector<DocBlockParam> out;
  for (const ast::Node* n : parameters) {
    const auto* param = ast::As<ast::Parameter>(n);
    if (param == nullptr) continue;
    const auto* var = ast::As<ast::ExprVariable>(param->Var);
    if (var == nullptr) continue;
    const auto* id = ast::As<ast::Identifier>(var->Name);
    if (id == nullptr) continue;
    DocBlockParam entry;
    entry.name = std::string(symbols::IdentifierText(id));
    entry.type_text = symbols::TypeHintSourceText(param->Type);
    entry.variadic = param->EllipsisToken != nullptr;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace phpq::lsp::assist
