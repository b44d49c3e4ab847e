/*
 * Finds the namespace and class imports in force at an offset by walking a parsed file's statement
 * lists, then uses them to translate names in both directions. Resolving goes from a written name
 * to a full name, shortening from a full name to a written one. Both ignore ASCII case, match
 * whole backslash-separated segments, and let the longest matching entry win. ImportContextAt
 * fills the context through AddImport, while the name functions only read it.
 */
#include "lsp/assist/import_context.h"

#include <span>

#include "ast/nodes.h"
#include "base/text.h"
#include "symbols/import_statements.h"

namespace phpq::lsp::assist {
namespace {

std::string_view ShortClassName(std::string_view name) {
  const size_t slash = name.rfind('\\');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Both ends count as inside, so an offset equal to EndPos still belongs to the statement. A node
// without a position holds no offset.
bool Holds(const ast::Node* n, int64_t offset) {
  const ast::Position* p = n->GetPosition();
  return p != nullptr && p->StartPos <= offset && offset <= p->EndPos;
}

// The class imports of a use or group use statement; false for any other
// statement.
bool AddUseImports(const ast::Node* statement, ImportContext* context) {
  if (ast::As<ast::StmtUse>(statement) == nullptr &&
      ast::As<ast::StmtGroupUse>(statement) == nullptr) {
    return false;
  }
  const ast::Node* one[] = {statement};
  for (const symbols::UseStatement& use : symbols::ReadUseStatements(one)) {
    for (const symbols::UseImport& imp : use.imports) {
      if (imp.kind != symbols::ImportKind::kClass) continue;
      std::string_view full = imp.fqcn;
      if (base::StartsWithAsciiFold(full, kNamespaceRelativePrefix)) {
        full.remove_prefix(kNamespaceRelativePrefix.size());
      }
      // An alias is passed on only when the file spells one out; the empty one makes AddImport
      // derive it from the last segment.
      AddImport(context, full, imp.explicit_alias ? std::string_view(imp.alias) : "");
    }
  }
  // True even if no class import was added: the caller takes it to mean "this was a use statement"
  // and moves on.
  return true;
}

// Walks one statement list; true when a statement holds the offset.
bool Collect(const ast::NodeList& statements, int64_t offset, bool top_level,
             ImportContext* context) {
  for (const ast::Node* s : statements) {
    if (s == nullptr) continue;
    if (const auto* ns = ast::As<ast::StmtNamespace>(s); ns != nullptr && top_level) {
      const std::string name = symbols::TypeNameText(ns->Name);
      // A braced namespace gets a fresh context, so imports outside the braces don't leak in and
      // its own don't leak out.
      if (ns->OpenBraceToken != nullptr) {
        if (!Holds(s, offset)) continue;
        ImportContext inner;
        inner.namespace_name = name;
        // The offset lies in this namespace but in none of its statements, so later siblings are
        // not tried.
        if (!Collect(ns->Statements, offset, false, &inner)) return false;
        *context = std::move(inner);
        return true;
      }
      // Without braces the name governs the following siblings until the next namespace statement,
      // and the imports collected so far end here.
      context->namespace_name = name;
      context->imports.clear();
      continue;
    }
    // Use statements are taken before the offset test, so an offset inside one doesn't end the
    // walk here.
    if (AddUseImports(s, context)) continue;
    if (Holds(s, offset)) return true;
  }
  return false;
}

}  // namespace

ImportContext ImportContextAt(const ast::Node* root, int64_t offset) {
  const auto* r = ast::As<ast::Root>(root);
  ImportContext context;
  // A failed walk may have left a name and imports in the context, so an empty one is returned
  // instead.
  if (r == nullptr || !Collect(r->Statements, offset, true, &context)) return {};
  return context;
}

void AddImport(ImportContext* context, std::string_view full_name, std::string_view alias) {
  std::string_view full = base::TrimAsciiSpace(full_name);
  if (full.starts_with('\\')) full.remove_prefix(1);
  if (full.empty()) return;
  const std::string_view as = alias.empty() ? ShortClassName(full) : alias;
  if (as.empty()) return;
  for (const auto& [a, f] : context->imports) {
    // Alias and full name must both match to count as a duplicate. The same alias with another
    // target is appended too, and ResolveAlias then prefers the earlier entry.
    if (base::EqualsAsciiFold(a, as) && base::EqualsAsciiFold(f, full)) return;
  }
  context->imports.emplace_back(std::string(as), std::string(full));
}

std::optional<std::string> ResolveAlias(const ImportContext& context, std::string_view name) {
  const std::pair<std::string, std::string>* best = nullptr;
  bool exact = false;
  for (const auto& entry : context.imports) {
    const std::string& alias = entry.first;
    const bool equal = base::EqualsAsciiFold(alias, name);
    // The backslash test keeps matches on segment borders: alias "Foo" matches "Foo\Bar" but not
    // "FooBar".
    const bool prefix = !equal && name.size() > alias.size() && name[alias.size()] == '\\' &&
                        base::StartsWithAsciiFold(name, alias);
    if (!equal && !prefix) continue;
    // Strictly longer, so that the first entry in file order survives a tie.
    if (best == nullptr || alias.size() > best->first.size()) {
      best = &entry;
      exact = equal;
    }
  }
  if (best == nullptr) return std::nullopt;
  if (exact) return best->second;
  // The remainder keeps its leading backslash: with alias "Models" for "App\Models", "Models\User"
  // is cut at 6 and gives "App\Models" + "\User".
  return best->second + std::string(name.substr(best->first.size()));
}

std::string ResolveImportedName(const ImportContext& context, std::string_view name) {
  std::string_view n = base::TrimAsciiSpace(name);
  if (n.empty()) return {};
  const auto in_namespace = [&](std::string_view rest) {
    return context.namespace_name.empty() ? std::string(rest)
                                          : context.namespace_name + "\\" + std::string(rest);
  };
  if (n.starts_with('\\')) return std::string(n.substr(1));
  // Tested before the aliases, so in namespace App "namespace\Foo" means "App\Foo" even when Foo
  // is also an import alias.
  if (base::StartsWithAsciiFold(n, kNamespaceRelativePrefix)) {
    return in_namespace(n.substr(kNamespaceRelativePrefix.size()));
  }
  if (std::optional<std::string> full = ResolveAlias(context, n)) return *full;
  return in_namespace(n);
}

std::optional<ImportMatch> FindImportFor(const ImportContext& context, std::string_view full_name) {
  const std::pair<std::string, std::string>* best = nullptr;
  bool exact = false;
  for (const auto& entry : context.imports) {
    const std::string& full = entry.second;
    const bool equal = base::EqualsAsciiFold(full, full_name);
    const bool prefix = !equal && full_name.size() > full.size() &&
                        full_name[full.size()] == '\\' &&
                        base::StartsWithAsciiFold(full_name, full);
    if (!equal && !prefix) continue;
    // An equal full name is longer than any mere prefix of the name, so an exact match beats every
    // prefix match.
    if (best == nullptr || full.size() > best->second.size()) {
      best = &entry;
      exact = equal;
    }
  }
  if (best == nullptr) return std::nullopt;
  ImportMatch match;
  match.alias = best->first;
  // The extra 1 drops the separator: for import "App\Models" (10 characters), "App\Models\User" is
  // cut at 11 and leaves "User".
  if (!exact) match.rest = std::string(full_name.substr(best->second.size() + 1));
  return match;
}

std::string ShortenName(const ImportContext& context, std::string_view full_name) {
  std::string_view full = base::TrimAsciiSpace(full_name);
  if (full.starts_with('\\')) full.remove_prefix(1);
  if (full.empty()) return {};
  if (std::optional<ImportMatch> match = FindImportFor(context, full)) {
    return match->rest.empty() ? match->alias : match->alias + "\\" + match->rest;
  }
  if (context.namespace_name.empty()) return std::string(full);
  const std::string& ns = context.namespace_name;
  if (full.size() > ns.size() && full[ns.size()] == '\\' && base::StartsWithAsciiFold(full, ns)) {
    return std::string(full.substr(ns.size() + 1));
  }
  // Inside a namespace a bare name would be read relative to it, so the leading backslash is
  // needed: "DateTime" seen from App becomes "\DateTime", which ResolveImportedName turns back
  // into "DateTime".
  return "\\" + std::string(full);
}

}  // namespace phpq::lsp::assist
