/*
 * Rebuilds the use statements of each namespace section on its own: imports whose alias no name
 * uses are dropped, and class names without an import are looked up in the index. A name with one
 * clear match becomes a new import, and one with several goes to the result's choices for the
 * caller to settle. The text itself is not changed; the result holds the edits.
 */
#include "symbols/organize_imports.h"

#include <set>
#include <unordered_set>

#include "symbols/referenced_names.h"
#include "symbols/use_imports.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

std::string FirstSegment(std::string_view name) {
  return std::string(name.substr(0, name.find('\\')));
}

// Compares without regard to case and ignores one leading backslash on the symbol's side only, so
// ns must come without one.
bool SameNamespace(const Symbol& s, std::string_view ns) {
  std::string_view own = s.namespace_name;
  if (own.starts_with('\\')) own.remove_prefix(1);
  return types::LowerText(own) == types::LowerText(ns);
}

void OrganizeSection(std::string_view text, const ast::Node* root, const NamespaceSection& section,
                     const ImportCandidateLookup* index, OrganizeResult& result) {
  std::vector<UseImport> imports;
  for (UseStatement& s : ReadUseStatements(section.statements)) {
    for (UseImport& imp : s.imports) imports.push_back(std::move(imp));
  }
  const std::vector<NameRef> names = NamesUsedInStatements(section.statements);

  // A name keeps every import, of any kind, under its first segment.
  std::unordered_set<std::string> used_aliases;
  // Only the first segment counts: a use of "Models\User" keeps the import whose alias is Models.
  for (const NameRef& n : names) used_aliases.insert(types::LowerText(FirstSegment(n.name)));
  std::vector<UseImport> kept;
  std::unordered_set<std::string> class_aliases;  // of every import: those names are covered
  std::unordered_set<std::string> kept_aliases;
  for (const UseImport& imp : imports) {
    const std::string alias = types::LowerText(imp.alias);
    if (imp.kind == ImportKind::kClass) class_aliases.insert(alias);
    if (used_aliases.count(alias) == 0) continue;
    kept.push_back(imp);
    if (imp.kind == ImportKind::kClass) kept_aliases.insert(alias);
  }

  // Keyed by lower-cased name, so an ambiguous name used many times in a section is offered as one
  // choice.
  std::set<std::string> reported;
  std::set<std::string> added;
  for (const NameRef& n : names) {
    // Only class names, only unqualified ones, only under their own name:
    // an import for a function or constant would change what runs.
    if (index == nullptr || n.place == NamePlace::kFunction || n.place == NamePlace::kConst) {
      continue;
    }
    if (n.name.find('\\') != std::string::npos) continue;
    const std::string lower = types::LowerText(n.name);
    if (class_aliases.count(lower) != 0 || kept_aliases.count(lower) != 0) continue;
    if (IsBuiltinTypeWord(lower)) continue;
    std::vector<SymbolPtr> candidates;
    bool declared_here = false;
    for (const SymbolPtr& s : index->ShortNameCandidates(n.name)) {
      if (s == nullptr || !IsClassLike(s->kind)) continue;
      if (SameNamespace(*s, section.name)) declared_here = true;
      candidates.push_back(s);
    }
    // An import here would make the name point to another class than the one in this namespace.
    if (declared_here) continue;  // the name already means that class
    SymbolPtr pick;
    // A class-like symbol found under the bare name itself is preferred, even when several
    // candidates share the short name, and then no choice is reported.
    if (SymbolPtr exact = index->Lookup(n.name);
        exact != nullptr && IsClassLike(exact->kind) && !SameNamespace(*exact, section.name)) {
      pick = exact;
    } else if (candidates.size() == 1) {
      pick = candidates[0];
    } else if (candidates.size() > 1) {
      if (reported.insert(lower).second) result.choices.push_back({n.name, candidates});
      continue;
    }
    // Nothing in the index matches, so the name is left without an import.
    if (pick == nullptr) continue;
    std::string fqcn = pick->fqcn;
    if (fqcn.starts_with('\\')) fqcn.erase(0, 1);
    if (!added.insert(types::LowerText(fqcn)).second) continue;
    UseImport imp;
    imp.fqcn = fqcn;
    imp.alias = n.name;
    // For "App\User" used as "User" this is false. A name without a backslash, such as
    // "Exception", is compared whole, since npos + 1 is 0.
    imp.explicit_alias =
        types::LowerText(n.name) != types::LowerText(fqcn.substr(fqcn.rfind('\\') + 1));
    kept.push_back(std::move(imp));
    // Later uses of the same name, in any case, now count as covered and skip the lookup.
    kept_aliases.insert(lower);
  }
  // kept holds the surviving imports in file order, then the new ones in order of first use. The
  // call is made even when it is empty, as when every import was unused.
  if (std::optional<LineEdit> edit = ReplaceUseBlockEdit(text, root, section, kept)) {
    result.edits.push_back(std::move(*edit));
  }
}

}  // namespace

OrganizeResult OrganizeImports(std::string_view text, const ast::Node* root,
                               const ImportCandidateLookup* index) {
  OrganizeResult result;
  // Imports hold for one namespace only, so nothing found in one section carries over to the next.
  for (const NamespaceSection& section : NamespaceSections(root)) {
    OrganizeSection(text, root, section, index, result);
  }
  return result;
}

}  // namespace phpq::symbols
