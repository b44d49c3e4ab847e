// A concrete class against the abstract and interface methods its
// ancestors require.

#include <map>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "inspect/class_checks.h"
#include "inspect/hierarchy_texts.h"
#include "inspect/lookups.h"
#include "inspect/names.h"
#include "inspect/text_util.h"
#include "inspect/walker.h"
#include "symbols/names.h"
#include "types/intern.h"

namespace phpq::inspect {
namespace {

struct AbstractMethodEntry {
  std::string owner;
  std::string name;
  bool from_interface = false;
};
// By lower-cased name; ordered, so the reports come in a stable order.
using EntryMap = std::map<std::string, AbstractMethodEntry>;

// Goes depth first: the class itself, then its parents, then its interfaces. A later declaration
// replaces an earlier one of the same name, so the report names the owner visited last.
void CollectAbstractMethods(InspectionWalker& w, const symbols::Symbol* cls, EntryMap* entries,
                            NameSet* visited, int depth) {
  // One set serves the whole walk, so a class reached by two paths is handled once and a cycle of
  // parents ends.
  if (cls == nullptr || depth > kMaxHierarchyDepth || !visited->Set(cls->fqcn, {}, false)) return;
  const bool is_interface = cls->kind == symbols::SymbolKind::kInterface;
  for (const symbols::SymbolPtr& m : w.MembersOf(cls->fqcn)) {
    // MembersOf may give members of other owners; each class answers only for its own, since its
    // ancestors get their own visit.
    if (m == nullptr || m->kind != symbols::SymbolKind::kMethod || m->is_docblock ||
        !util::EqualsFold(m->owner_fqcn.view(), cls->fqcn)) {
      continue;
    }
    const std::string key = types::LowerText(m->name);
    // Interface methods count as required even when they are not flagged abstract.
    if (m->is_abstract || is_interface) {
      (*entries)[key] = AbstractMethodEntry{cls->fqcn, m->name, is_interface};
    } else {
      // Removes only what classes visited earlier have put in; entries added by later ancestors
      // are left to the caller's search.
      entries->erase(key);
    }
  }
  for (const std::string& n : cls->extends()) {
    // The symbol returned here lives until the end of the statement, so the raw pointer holds
    // throughout the recursive call.
    CollectAbstractMethods(w, w.workspace->LookupSymbol(util::DropLeadingBackslash(n)).get(),
                           entries, visited, depth + 1);
  }
  for (const std::string& n : cls->implements()) {
    CollectAbstractMethods(w, w.workspace->LookupSymbol(util::DropLeadingBackslash(n)).get(),
                           entries, visited, depth + 1);
  }
}

// A method of the name, not abstract and not from a doc comment, in the
// class, its traits or its parents (interfaces are not searched).
symbols::SymbolPtr FindConcreteMethod(InspectionWalker& w, std::string_view class_name,
                                      std::string_view method, NameSet* visited, int depth) {
  class_name = util::DropLeadingBackslash(class_name);
  if (class_name.empty() || depth > kMaxHierarchyDepth ||
      !visited->Set(std::string(class_name), {}, false)) {
    return nullptr;
  }
  std::string key(class_name);
  key.append(symbols::kMemberSeparator).append(method);
  if (symbols::SymbolPtr m = w.workspace->LookupSymbol(key);
      m != nullptr && m->kind == symbols::SymbolKind::kMethod && !m->is_abstract &&
      !m->is_docblock) {
    return m;
  }
  const symbols::SymbolPtr cls = LookupClassLike(w.workspace, class_name);
  if (cls == nullptr) return nullptr;
  // use T { original as method; } implements it too.
  for (const symbols::TraitAlias& a : cls->trait_aliases()) {
    if (a.alias_name.empty() || !util::EqualsFold(a.alias_name, method)) continue;
    for (const std::string& t : cls->used_traits()) {
      if (!a.trait_fqcn.empty() && !util::EqualsFold(a.trait_fqcn, t)) continue;
      // The alias search asks for another method name, so it needs its own set: sharing `visited`
      // would mark the trait as done for `method` too. Aliases that lead back to each other are
      // therefore stopped by the depth limit, which is passed on.
      Lease<NameSet> seen = TakeNameSet();
      if (symbols::SymbolPtr m = FindConcreteMethod(w, t, a.original_name, seen.get(), depth + 1)) {
        return m;
      }
    }
  }
  for (const std::string& t : cls->used_traits()) {
    if (symbols::SymbolPtr m = FindConcreteMethod(w, t, method, visited, depth + 1)) return m;
  }
  for (const std::string& e : cls->extends()) {
    if (symbols::SymbolPtr m = FindConcreteMethod(w, e, method, visited, depth + 1)) return m;
  }
  return nullptr;
}

// Answers from the syntax tree of the class body alone, without a workspace lookup.
bool DeclaresConcreteMethod(const ast::StmtClass* cls, std::string_view name) {
  for (const ast::Node* s : cls->Statements) {
    const auto* m = ast::As<ast::StmtClassMethod>(s);
    if (m == nullptr || !util::EqualsFold(VariableNameView(m->Name), name)) continue;
    bool is_abstract = false;
    for (const ast::Node* mod : m->Modifiers) {
      const auto* id = ast::As<ast::Identifier>(mod);
      if (id != nullptr && util::EqualsFold(id->Value, texts::kAbstractWord)) is_abstract = true;
    }
    if (!is_abstract) return true;
  }
  return false;
}

// The name's position; for an anonymous class, from the keyword to the
// opening brace.
std::optional<Position> DeclarationRange(const lexer::Token* keyword, const ast::Node* name,
                                         const lexer::Token* brace, const Position* fallback) {
  if (const Position* p = PositionOf(name)) return *p;
  if (keyword == nullptr) {
    return fallback != nullptr ? std::optional<Position>(*fallback) : std::nullopt;
  }
  // Without a brace the range covers the keyword alone.
  const lexer::Token* end = brace != nullptr ? brace : keyword;
  Position r;
  r.StartLine = keyword->Pos.StartLine;
  r.StartPos = keyword->Pos.StartPos;
  r.EndLine = end->Pos.EndLine;
  r.EndPos = end->Pos.EndPos;
  return r;
}

}  // namespace

void CheckAbstractMethods(InspectionWalker& w, const ast::Node* node) {
  const auto* cls = ast::As<ast::StmtClass>(node);
  if (cls == nullptr || w.className.empty() || w.workspace == nullptr) return;
  for (const ast::Node* mod : cls->Modifiers) {
    const auto* id = ast::As<ast::Identifier>(mod);
    if (id != nullptr && util::EqualsFold(id->Value, texts::kAbstractWord)) return;
  }
  const symbols::SymbolPtr symbol = w.workspace->LookupSymbol(w.className);
  if (symbol == nullptr) return;
  EntryMap entries;
  Lease<NameSet> visited = TakeNameSet();
  CollectAbstractMethods(w, symbol.get(), &entries, visited.get(), 0);
  if (entries.empty()) return;
  const Position* own = PositionOf(node);
  const std::optional<Position> pos =
      DeclarationRange(cls->ClassToken, cls->Name, cls->OpenBraceToken, own);
  for (const auto& [key, e] : entries) {
    if (DeclaresConcreteMethod(cls, e.name)) continue;
    // A fresh set for each method, because the search marks whole classes: with a shared one, the
    // second method's search would stop at the class itself.
    Lease<NameSet> seen = TakeNameSet();
    if (FindConcreteMethod(w, w.className, e.name, seen.get(), 0) != nullptr) continue;
    w.Report(pos ? &*pos : nullptr, 1,
             FormatMessage(texts::kAbstractMethodMessage,
                           {util::ShortName(w.className),
                            e.from_interface ? texts::kInterfaceWord : texts::kAbstractWord,
                            util::ShortName(e.owner), e.name}),
             texts::kAbstractMethodNotImplemented, 10);
  }
}

}  // namespace phpq::inspect
