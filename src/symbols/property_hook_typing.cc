/*
 * Gives `get` hooks with an expression body their type in two passes. HookWalk first descends the
 * syntax tree, tracking namespace and class, and files each inferred type under the property's key
 * and the hook's name. TypePropertyHookBodies then matches those keys against the fqcn of the
 * file's indexed properties and puts typed copies in their place.
 */
#include "symbols/property_hook_typing.h"

#include <map>
#include <string>

#include "ast/nodes.h"
#include "symbols/declaration_collector.h"
#include "symbols/name_resolution.h"
#include "symbols/symbol_index.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

constexpr std::string_view kReadHook = "get";

// Typed hooks by property fqcn, then by lower-cased hook name.
using HookTypes = std::map<std::string, std::map<std::string, std::string>>;

struct HookWalk {
  const VertexTyper* typer;
  HookTypes* out;
  std::string namespace_name;
  std::string current_class;
  int depth = 0;

  void Statements(const ast::NodeList& list) {
    for (const ast::Node* s : list) Statement(s);
  }

  void Statement(const ast::Node* node) {
    if (node == nullptr) return;
    // Counts the nesting of the current branch, not the nodes seen, so each way out past this
    // point has to undo the increment. A subtree deeper than the limit is skipped whole.
    if (++depth > internal::kMaxWalkDepth) {
      --depth;
      return;
    }
    if (const auto* r = ast::As<ast::Root>(node)) {
      Statements(r->Statements);
    } else if (const auto* ns = ast::As<ast::StmtNamespace>(node)) {
      // An unbraced namespace stays in force for the statements after it, so the saved names are
      // put back only for the braced form.
      std::string saved_ns = namespace_name, saved_class = current_class;
      namespace_name = NameText(ns->Name);
      current_class.clear();
      Statements(ns->Statements);
      if (ns->OpenBraceToken != nullptr) {
        namespace_name = std::move(saved_ns);
        current_class = std::move(saved_class);
      }
    } else if (const auto* c = ast::As<ast::StmtClass>(node)) {
      ClassBody(IdentifierText(c->Name), c->Statements);
    } else if (const auto* t = ast::As<ast::StmtTrait>(node)) {
      ClassBody(IdentifierText(t->Name), t->Statements);
    } else if (const auto* list = ast::As<ast::StmtPropertyList>(node)) {
      if (!current_class.empty()) PropertyList(list);
    }
    --depth;
  }

  void ClassBody(std::string_view name, const ast::NodeList& statements) {
    if (name.empty()) return;
    std::string saved = current_class;
    // Class `User` in namespace `App` becomes `App\User`; without a namespace the bare name
    // stands.
    current_class =
        namespace_name.empty() ? std::string(name) : namespace_name + "\\" + std::string(name);
    Statements(statements);
    current_class = std::move(saved);
  }

  void PropertyList(const ast::StmtPropertyList* list) {
    for (const ast::Node* n : list->Properties) {
      const auto* p = ast::As<ast::StmtProperty>(n);
      std::string_view name = PropertyVarName(p);
      if (p == nullptr || name.empty()) continue;
      for (const ast::Node* h : p->Hooks) {
        const auto* hook = ast::As<ast::StmtPropertyHook>(h);
        // A hook with no body, or with a statement list, has no single expression whose type could
        // be asked for.
        if (hook == nullptr || hook->NameToken == nullptr || hook->Body == nullptr ||
            ast::As<ast::StmtStmtList>(hook->Body) != nullptr) {
          continue;
        }
        std::string hook_name = types::LowerText(hook->NameToken->Value);
        if (hook_name != kReadHook) continue;
        types::Type t = typer->TypeOfVertex(hook->Body);
        // Unknown types are left out, so a body_type the Symbol already has is not overwritten
        // with nothing.
        if (!t || t.Is(types::TypeKind::kUnknown)) continue;
        (*out)[internal::PropertyKey(current_class, name)][hook_name] = t.TypeString();
      }
    }
  }
};

}  // namespace

std::string_view PropertyVarName(const ast::Node* property) {
  const auto* p = ast::As<ast::StmtProperty>(property);
  return p == nullptr ? std::string_view() : internal::PlainVariableName(p->Var);
}

void TypePropertyHookBodies(std::string_view file, const ast::Node* root, const VertexTyper* typer,
                            SymbolIndex* index) {
  if (root == nullptr || typer == nullptr || index == nullptr) return;
  HookTypes types;
  HookWalk{typer, &types, {}, {}}.Statement(root);
  if (types.empty()) return;
  bool changed = false;
  std::vector<SymbolPtr> symbols = index->SymbolsOfFile(file);
  for (SymbolPtr& s : symbols) {
    if (s->kind != SymbolKind::kProperty) continue;
    auto it = types.find(s->fqcn);
    if (it == types.end()) continue;
    Symbol copy = *s;
    for (PropertyHook& h : copy.mutable_hooks()) {
      auto t = it->second.find(types::LowerText(h.name));
      if (t != it->second.end()) h.body_type = t->second;
    }
    // Hooks that already carry these types keep the shared Symbol, so a second run with equal
    // results leaves the index alone.
    if (copy.hooks() == s->hooks()) continue;
    s = Share(std::move(copy));
    changed = true;
  }
  // The call receives the file's full list, with unchanged symbols beside the typed copies.
  if (changed) index->ReplaceFileSymbols(file, std::move(symbols));
}

}  // namespace phpq::symbols
