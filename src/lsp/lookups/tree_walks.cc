/*
 * Walks syntax trees under a position filter, turns class names as written into qualified names,
 * and finds the class-like scope around an offset. The tree walks go through WalkNodes, which runs
 * one FilteredWalk per call. The two resolvers share the trimming, backslash and namespace helpers
 * but consult their sources in a different order. ClassScopeAt tries the project's scope tree,
 * then a parse of the given text, then ClassScopeFromSymbols, and goes on to the next source only
 * when the one before gave no named class.
 */
#include "lsp/lookups/tree_walks.h"

#include <algorithm>
#include <vector>

#include "ast/default_visitor.h"
#include "base/text.h"
#include "symbols/reference_collector.h"

namespace phpq::lsp::lookups {
namespace {

// Keeps references to the filter and the visitor, so an instance must not outlive the call that
// supplied them. A false from Enter skips one subtree only, so stopped_ stays set to turn away the
// siblings that still arrive.
class FilteredWalk : public ast::DefaultVisitor<FilteredWalk> {
 public:
  FilteredWalk(const NodeFilter& filter, const NodeVisit& visit) : filter_(filter), visit_(visit) {}
  bool Enter(const ast::Node* n) {
    if (stopped_) return false;
    // The filter runs before the visitor. A rejected node therefore hides its descendants too,
    // even those whose own span would pass.
    if (filter_ && !filter_(n->GetPosition())) return false;
    if (!visit_(n)) {
      stopped_ = true;
      return false;
    }
    return true;
  }
  // Reaching the depth limit leaves stopped_ unset, so WalkNodes still returns true for a tree
  // that was cut off there.
  void TooDeep(const ast::Node*) {}
  bool stopped() const { return stopped_; }

 private:
  const NodeFilter& filter_;
  const NodeVisit& visit_;
  bool stopped_ = false;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Removes one backslash at most: "\App\User" becomes "App\User". The result views the same bytes
// as the argument.
std::string_view NoLeadingBackslash(std::string_view s) {
  if (s.starts_with('\\')) s.remove_prefix(1);
  return s;
}

bool IsClassScopeKind(symbols::ScopeKind kind) {
  return kind == symbols::ScopeKind::kClass || kind == symbols::ScopeKind::kInterface ||
         kind == symbols::ScopeKind::kTrait || kind == symbols::ScopeKind::kEnum;
}

// The name of the first namespace scope outwards; a file scope ends the walk.
std::string_view EnclosingNamespace(const symbols::Scope* scope) {
  for (const symbols::Scope* s = scope; s != nullptr; s = s->parent) {
    if (s->kind == symbols::ScopeKind::kFile) return {};
    if (s->kind == symbols::ScopeKind::kNamespace) {
      std::string_view name = NoLeadingBackslash(Trim(std::string_view(s->name)));
      // A namespace scope with a blank name does not end the walk; the search goes on outwards.
      if (!name.empty()) return name;
    }
  }
  return {};
}

// Without a scope or a position the offset is 0, so names are then resolved as at the start of the
// file.
int64_t ScopeStart(const symbols::Scope* scope) {
  return scope != nullptr && scope->pos ? scope->pos->StartPos : 0;
}

const symbols::SymbolIndex* IndexOf(const Project* project) {
  return project != nullptr ? &const_cast<Project*>(project)->Symbols() : nullptr;
}

// Returns the innermost scope it was given, not the class scope, so a method inside the class is
// not lost. The nearest class-like scope alone decides: if it has no fqcn the result is null, even
// when a named class lies further out.
std::shared_ptr<const symbols::Scope> NamedClassScopeOrNull(
    std::shared_ptr<const symbols::Scope> innermost) {
  for (const symbols::Scope* s = innermost.get(); s != nullptr; s = s->parent) {
    if (IsClassScopeKind(s->kind)) {
      if (!std::string_view(s->fqcn).empty()) return innermost;
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace

bool WalkNodes(const ast::Node* root, const NodeFilter& filter, const NodeVisit& visit) {
  if (root == nullptr) return true;
  FilteredWalk walk(filter, visit);
  walk.Visit(root);
  return !walk.stopped();
}

void WalkNodesAround(const ast::Node* root, int64_t start, int64_t end, const NodeVisit& visit) {
  if (end < start) return;
  const NodeFilter filter = [start, end](const ast::Position* p) {
    // For the range 10 to 20, a node spanning 20 to 30 passes and one spanning 21 to 30 does not.
    // Nodes without a position must pass, or their children would never be tested.
    return p == nullptr || (p->EndPos >= start && p->StartPos <= end);
  };
  WalkNodes(root, filter, visit);
}

void WalkAllNodes(const ast::Node* root, const std::function<void(const ast::Node*)>& visit) {
  // The null filter becomes an empty std::function, which Enter checks before calling. The
  // temporaries live until WalkNodes returns, which is long enough for the references held by the
  // walk.
  WalkNodes(root, nullptr, [&visit](const ast::Node* n) {
    visit(n);
    return true;
  });
}

std::string ResolveClassNameInScope(const Project* project, const ast::Node* root,
                                    const symbols::Scope* scope, std::string_view name) {
  name = Trim(name);
  if (name.empty()) return {};
  if (name.starts_with('\\')) return std::string(name.substr(1));
  if (root != nullptr) {
    std::string resolved =
        symbols::ResolveClassNameAtOffset(root, IndexOf(project), name, ScopeStart(scope));
    if (!resolved.empty()) return std::string(NoLeadingBackslash(resolved));
  }
  if (scope != nullptr) {
    // A symbol without an fqcn does not settle the name; the namespace guess below still applies.
    if (SymbolPtr s = scope->Resolve(name); s != nullptr && !s->fqcn.empty())
      return std::string(NoLeadingBackslash(s->fqcn));
  }
  // The last resort joins strings and does not check that the class exists: "User" inside
  // namespace App gives "App\User".
  if (std::string_view ns = EnclosingNamespace(scope); !ns.empty()) {
    std::string out(ns);
    out.append("\\").append(name);
    return out;
  }
  return std::string(name);
}

bool IsUnqualifiedUnimported(const symbols::Scope* scope, std::string_view name) {
  if (name.empty() || name.find('\\') != std::string_view::npos) return false;
  // Whatever the scope can resolve counts as known here, not just a `use` import. With no scope
  // nothing is known, so the answer is true.
  return scope == nullptr || scope->Resolve(name) == nullptr;
}

std::pair<std::string, bool> ResolveClassNameMarked(const Project* project, const ast::Node* root,
                                                    const symbols::Scope* scope,
                                                    std::string_view name) {
  name = Trim(name);
  if (name.empty()) return {std::string(), false};
  if (name.starts_with('\\')) return {std::string(name.substr(1)), false};
  const std::string_view ns = EnclosingNamespace(scope);
  if (name.find('\\') == std::string_view::npos) {
    SymbolPtr local = scope != nullptr ? scope->Resolve(name) : nullptr;
    // An explicit import is taken before the tree is consulted, and its name is not marked as a
    // guess.
    if (local != nullptr && local->kind == symbols::SymbolKind::kUse && !local->fqcn.empty())
      return {std::string(NoLeadingBackslash(local->fqcn)), false};
    if (root != nullptr) {
      std::string resolved =
          symbols::ResolveClassNameAtOffset(root, IndexOf(project), name, ScopeStart(scope));
      // The tree's answer is still marked when the scope itself cannot resolve the name, because
      // the name was then neither imported nor declared there.
      if (!resolved.empty())
        return {std::string(NoLeadingBackslash(resolved)), IsUnqualifiedUnimported(scope, name)};
    }
    if (local != nullptr && !local->fqcn.empty())
      return {std::string(NoLeadingBackslash(local->fqcn)), false};
    // Neither lookup gave a full name, so this is a guess: "User" in namespace App gives
    // "App\User" with true, and plain "User" with true outside a namespace.
    if (!ns.empty()) return {std::string(ns) + "\\" + std::string(name), true};
    return {std::string(name), true};
  }
  if (!ns.empty()) return {std::string(ns) + "\\" + std::string(name), false};
  return {std::string(name), false};
}

SymbolPtr MatchGlobalShortName(const SymbolPtr& symbol, std::string_view word) {
  if (symbol == nullptr) return nullptr;
  std::string_view text = NoLeadingBackslash(symbol->fqcn);
  // The short name stands in only when there is no fqcn. A symbol with fqcn "App\dump" thus never
  // matches "dump" through its name.
  if (text.empty()) text = symbol->name;
  if (text.empty() || text.find('\\') != std::string_view::npos ||
      !base::EqualsAsciiFold(text, word))
    return nullptr;
  return symbol;
}

std::string ClassNameOfType(const types::Type& type) {
  if (const auto* c = type.As<types::ClassType>()) {
    std::string_view name = NoLeadingBackslash(Trim(c->fqcn));
    // These keywords depend on the class around them, which a type alone does not tell, so they
    // yield no name.
    if (base::EqualsAsciiFold(name, "self") || base::EqualsAsciiFold(name, "parent") ||
        base::EqualsAsciiFold(name, "static"))
      return {};
    return std::string(name);
  }
  if (const auto* n = type.As<types::NullableType>()) return ClassNameOfType(n->inner);
  if (const auto* g = type.As<types::GenericType>()) return ClassNameOfType(g->base);
  if (const auto* u = type.As<types::UnionType>()) {
    std::string found;
    // Members without a class name are skipped, so Foo|null gives "Foo", while Foo|Bar gives an
    // empty string. Names differing only in case count as one class, and the last spelling is
    // kept.
    for (const types::Type& member : u->types) {
      std::string name = ClassNameOfType(member);
      if (name.empty()) continue;
      if (!found.empty() && !base::EqualsAsciiFold(found, name)) return {};
      found = std::move(name);
    }
    return found;
  }
  return {};
}

std::shared_ptr<const symbols::Scope> ClassScopeFromSymbols(const Project* project,
                                                            const std::string& path,
                                                            std::string_view text, int64_t offset) {
  if (project == nullptr || path.empty() || text.empty()) return nullptr;
  // Clamping keeps the iterator arithmetic below within the text, for negative offsets as well as
  // for those past the end.
  offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
  const int64_t line =
      1 + std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(offset), '\n');
  SymbolPtr best;
  int64_t best_span = 0;
  for (const SymbolPtr& s : project->SymbolsForFile(path)) {
    if (s == nullptr || !s->pos || !symbols::IsClassLike(s->kind)) continue;
    if (s->pos->StartLine > line || s->pos->EndLine < line) continue;
    const int64_t span = s->pos->EndLine - s->pos->StartLine;
    if (best == nullptr || span < best_span) {
      best = s;
      best_span = span;
    }
  }
  if (best == nullptr) return nullptr;
  // Only kind, name, fqcn and position are filled in from the symbol. No parent is linked here, so
  // callers must not expect to reach a namespace scope from it.
  auto scope = std::make_shared<symbols::Scope>();
  switch (best->kind) {
    case symbols::SymbolKind::kInterface:
      scope->kind = symbols::ScopeKind::kInterface;
      break;
    case symbols::SymbolKind::kTrait:
      scope->kind = symbols::ScopeKind::kTrait;
      break;
    case symbols::SymbolKind::kEnum:
      scope->kind = symbols::ScopeKind::kEnum;
      break;
    default:
      scope->kind = symbols::ScopeKind::kClass;
  }
  scope->name = containers::KeyText(best->name);
  scope->fqcn = containers::KeyText(best->fqcn);
  scope->pos = *best->pos;
  return scope;
}

std::shared_ptr<const symbols::Scope> ClassScopeAt(const Project* project, const std::string& path,
                                                   std::string_view text, int64_t offset) {
  if (project == nullptr) return nullptr;
  std::shared_ptr<const symbols::Scope> s = project->ScopeAt(path, offset);
  bool named = false, class_like = false;
  for (const symbols::Scope* p = s.get(); p != nullptr; p = p->parent) {
    if (IsClassScopeKind(p->kind)) {
      class_like = true;
      named = !std::string_view(p->fqcn).empty();
      break;
    }
  }
  // The fall-backs need both text and path; without them the project's scope is returned even if
  // it is null or has no named class.
  if ((class_like && named) || text.empty() || path.empty()) return s;
  parsecache::ParsedFilePtr fresh = ParseDocument(const_cast<Project*>(project), path, text);
  if (fresh != nullptr) {
    const SymbolList file_symbols = project->SymbolsForFile(path);
    std::shared_ptr<const symbols::ScopeTree> tree =
        symbols::BuildScopeTree(path, fresh->root, file_symbols);
    const symbols::Scope* inner = tree->ScopeAt(offset);
    // This pointer shares ownership of the whole tree while pointing at one scope inside it. A
    // plain pointer to `inner` would dangle once `tree` goes out of scope.
    std::shared_ptr<const symbols::Scope> held(tree, inner);
    if (auto found = NamedClassScopeOrNull(held)) return found;
  }
  if (auto synthetic = ClassScopeFromSymbols(project, path, text, offset)) return synthetic;
  return s;
}

}  // namespace phpq::lsp::lookups
