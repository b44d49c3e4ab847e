/*
 * Finds the declarations a written name may stand for and orders them by closeness to the asking
 * file. Candidates are gathered from the project, its built-ins and other projects; RankCandidates
 * removes duplicates and sorts them by score, and PickBestCandidates keeps the leading group of
 * equal score. Function and constant targets first resolve the identifier under the cursor through
 * imports and namespace, then try a preferred built-in before the ranked lookup, and may retry
 * with the plain name. Functions with an `out` list append to it and leave earlier entries in
 * place.
 */
#include "lsp/lookups/ranking.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "lsp/document_paths.h"
#include "lsp/identifiers.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/lookups/tree_walks.h"
#include "lsp/projects/project_rules.h"

namespace phpq::lsp::lookups {
namespace {

using symbols::SymbolKind;

std::string_view Trim(std::string_view s) { return base::TrimBytes(s, " \t\r\n"); }

std::string_view NoBackslash(std::string_view s) {
  if (s.starts_with('\\')) s.remove_prefix(1);
  return s;
}

// A path without a slash has no directory and gives an empty view.
std::string_view DirOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Canonical paths of one ranking, each file resolved once.
class CanonicalPaths {
 public:
  // The returned reference stays valid while more paths are added, because an unordered_map does
  // not move its elements on rehash. ScoreWith relies on this when it holds several results at
  // once.
  const std::string& Of(std::string_view path) {
    auto it = memo_.find(std::string(path));
    if (it != memo_.end()) return it->second;
    return memo_.emplace(std::string(path), path.empty() ? std::string() : CanonicalPath(path))
        .first->second;
  }

 private:
  std::unordered_map<std::string, std::string> memo_;
};

// The base score keeps imports below real declarations. An import in the asking file can reach 500
// + 200 + 80 + 40 = 820, still under the 1000 any other declaration starts with; a declaration
// with all bonuses reaches 1820.
int ScoreWith(CanonicalPaths& paths, const Project* project, std::string_view file,
              const symbols::Symbol& c, const workspace::VisibleKeySet* keys) {
  const bool import = IsImportKind(c.kind);
  int score = import ? 0 : 1000;
  const std::string& mine = paths.Of(c.file);
  const std::string& asking = paths.Of(file);
  // The check for an empty file matters: a candidate without a file would otherwise equal an empty
  // asking path and pass for one in the same file.
  if (!file.empty() && mine == asking) score = import ? 500 : 1500;
  if (keys != nullptr && keys->Size() > 0 && keys->Contains(c.IdentityKey())) score += 200;
  if (!mine.empty() && !asking.empty() && DirOf(mine) == DirOf(asking)) score += 80;
  if (project != nullptr) {
    const std::string& root = paths.Of(project->ProjectRoot());
    // The byte after the root must be a slash, so that root `/app` does not claim `/app2/x.php`.
    if (!mine.empty() && !root.empty() &&
        (mine == root ||
         (mine.starts_with(root) && mine.size() > root.size() && mine[root.size()] == '/')))
      score += 40;
  }
  return score;
}

// Callers pass one `seen` set through several calls, so a symbol keeps the place given by the
// first source that offers it.
void AppendNew(const SymbolList& from, std::unordered_set<std::string>& seen, SymbolList& out) {
  for (const SymbolPtr& s : from) {
    if (s != nullptr && seen.insert(s->IdentityKey()).second) out.push_back(s);
  }
}

// Two bytes are enough for the nullsafe `?->` as well, since it ends in `->`.
bool IsMemberOperatorBefore(std::string_view text, int64_t start) {
  if (start < 2) return false;
  const std::string_view two = text.substr(static_cast<size_t>(start - 2), 2);
  return two == kObjectOperator || two == kStaticOperator;
}

// What FunctionCallTargets and ConstantTargets share: the identifier, the
// name resolved in its scope, and whether resolution applied.
struct NameAtCall {
  std::string written;
  std::string resolved;
  bool applied = false;
  int64_t start = 0;
  std::shared_ptr<const symbols::Scope> scope;
};

// The target of a `use function` or `use const` import of the file named
// `name` (by its alias, else its last segment); PHP keeps these apart from
// the class imports the scopes hold.
std::string ImportedTarget(const Document& doc, std::string_view name, std::string_view kind) {
  // Function and constant imports are matched here for unqualified names; a name with a backslash
  // is left to the namespace resolution.
  if (name.find('\\') != std::string_view::npos) return {};
  for (const SymbolPtr& s : SymbolsOfFile(doc.project().get(), doc.path())) {
    if (s == nullptr || s->kind != SymbolKind::kUse || std::string_view(s->import_kind()) != kind)
      continue;
    const std::string_view alias = Trim(s->alias);
    // `use function App\Util\clean;` has no alias, so it is matched by `clean` and yields
    // `App\Util\clean`; with `as tidy` it would be matched by `tidy` alone.
    const std::string_view as = alias.empty() ? ShortName(NoBackslash(s->fqcn)) : alias;
    if (base::EqualsAsciiFold(as, name)) return std::string(NoBackslash(s->fqcn));
  }
  return {};
}

// The name a function (`function_name`) or constant written at `start`
// stands for in its scope: a `use function` / `use const` import, else for
// an unqualified name the namespace with the global fallback, else the
// qualified name resolved as PHP does.
std::optional<NameAtCall> ResolveCallableName(const Document& doc, std::string_view written,
                                              int64_t start, bool function_name) {
  NameAtCall at;
  at.written = std::string(written);
  if (at.written.empty() || at.written == "\\" || doc.project() == nullptr) return std::nullopt;
  at.start = start;
  at.scope = doc.project()->ScopeAt(doc.path(), start);
  if (std::string imported = ImportedTarget(doc, at.written, function_name ? "function" : "const");
      !imported.empty()) {
    // `applied` stays false for an import, so FunctionCallTargets does not fall back to a global
    // function of the same short name: PHP has no such fallback for imported names.
    at.resolved = std::move(imported);
    return at;
  }
  if (at.written.find('\\') == std::string::npos) {
    // PHP resolves an unqualified function or constant name in the current
    // namespace, then globally: the class imports do not apply to it
    // (`response()` beside `use ...\Response;` is the function).
    const symbols::Scope* s = at.scope.get();
    while (s != nullptr && s->kind != symbols::ScopeKind::kNamespace) s = s->parent;
    // Climbs to the enclosing namespace scope; no such scope or an unnamed one means global code.
    // `strlen` inside `App` becomes `App\strlen` with `applied` set, and in global code it stays
    // `strlen` with `applied` false.
    const std::string_view ns = s != nullptr ? NoBackslash(s->name) : std::string_view();
    at.applied = !ns.empty();
    at.resolved = at.applied ? std::string(ns) + "\\" + at.written : at.written;
    return at;
  }
  auto [resolved, applied] =
      ResolveClassNameMarked(doc.project().get(), doc.root(), at.scope.get(), at.written);
  at.resolved = std::move(resolved);
  at.applied = applied;
  return at;
}

// `need_paren` also decides the kind of name: true looks for a function call and function imports,
// false for a constant and constant imports.
std::optional<NameAtCall> CallableNameAt(const Document& doc, int64_t offset, bool need_paren) {
  const std::string_view text = doc.text();
  const IdentifierSpan span = IdentifierSpanAt(text, offset);
  if (!span.found || span.end <= span.start) return std::nullopt;
  // The parenthesis must follow the name directly, so `foo (` with a blank is not taken as a call.
  if (need_paren &&
      (span.end >= static_cast<int64_t>(text.size()) || text[static_cast<size_t>(span.end)] != '('))
    return std::nullopt;
  // After `new` the name is a class, and after `function` or `fn` it belongs to a declaration, so
  // neither has call targets. Names after a member operator are refused next for the same reason.
  const std::string kw = KeywordBefore(text, span.start);
  if (kw == "fn" || kw == "new" || kw == "function") return std::nullopt;
  if (IsMemberOperatorBefore(text, span.start)) return std::nullopt;
  return ResolveCallableName(
      doc, text.substr(static_cast<size_t>(span.start), static_cast<size_t>(span.end - span.start)),
      span.start, need_paren);
}

// Returns the built-in to show instead of ranked candidates; null means no preference, not that
// the function is unknown.
SymbolPtr PreferredFunctionSymbol(const Document& doc, std::string_view name) {
  if (name.empty() || doc.project() == nullptr) return nullptr;
  const LookupEnv& env = doc.env();
  const Project* project = doc.project().get();
  const SymbolPtr own = project->LookupSymbol(name);
  const bool qualified = name.find('\\') != std::string_view::npos;
  // The project does not declare this name as a function, so a built-in cannot hide anything. The
  // looser search by function name is kept for unqualified names.
  if (own == nullptr || own->kind != SymbolKind::kFunction) {
    if (SymbolPtr b = LookupBuiltin(env, project, name); b && b->kind == SymbolKind::kFunction)
      return b;
    if (!qualified) return LookupBuiltinFunction(env, project, name);
    return nullptr;
  }
  // The project declares the function itself. A qualified name then belongs to the ranking; for an
  // unqualified one the built-in is preferred, but only if the index lists at most one declaration
  // of the name.
  if (qualified) return nullptr;
  SymbolPtr builtin = LookupBuiltinFunction(env, project, name);
  if (builtin == nullptr) return nullptr;
  auto index = BuiltinIndex(env, project);
  if (index != nullptr && index->LookupAll(name).size() <= 1) return builtin;
  return nullptr;
}

SymbolPtr PreferredConstantSymbol(const Document& doc, std::string_view name) {
  if (name.empty() || doc.project() == nullptr) return nullptr;
  const LookupEnv& env = doc.env();
  const Project* project = doc.project().get();
  const SymbolPtr own = project->LookupSymbol(name);
  // Unlike with functions, a constant the project declares itself rules out the built-in, and the
  // ranking decides.
  if (own != nullptr && own->kind == SymbolKind::kConst) return nullptr;
  if (SymbolPtr b = LookupBuiltin(env, project, name); b && b->kind == SymbolKind::kConst) return b;
  if (name.find('\\') == std::string_view::npos) return LookupBuiltinConstant(env, project, name);
  return nullptr;
}

// The per-name step: the preferred built-in, else the ranked declarations
// of one kind.
bool PerName(const Document& doc, std::string_view name, SymbolKind kind, SymbolList& out) {
  // Returns whether anything was appended; the callers use this to decide on the next spelling of
  // the name.
  SymbolPtr preferred = kind == SymbolKind::kFunction ? PreferredFunctionSymbol(doc, name)
                                                      : PreferredConstantSymbol(doc, name);
  if (preferred != nullptr) {
    out.push_back(std::move(preferred));
    return true;
  }
  SymbolListLease best;
  LookupBestSymbols(doc.env(), doc.project(), doc.path(), name, *best);
  bool any = false;
  for (const SymbolPtr& s : *best) {
    // Best candidates can include a class or import of the same name, so the kind is checked here.
    if (s->kind == kind) {
      out.push_back(s);
      any = true;
    }
  }
  return any;
}

}  // namespace

// Builds a fresh path memo for each call; code that scores many candidates shares one through
// ScoreWith instead.
int CandidateScore(const Project* project, std::string_view file, const symbols::Symbol& candidate,
                   const workspace::VisibleKeySet* keys) {
  CanonicalPaths paths;
  return ScoreWith(paths, project, file, candidate, keys);
}

SymbolList RankCandidates(Project* project, const std::string& file, const SymbolList& candidates) {
  SymbolList out;
  if (candidates.empty()) return out;
  workspace::VisibleKeySetPtr keys;
  // The pointer must live until scoring is done, as ScoreWith gets just a raw pointer to the set.
  // Without a project or file it stays null and the visibility bonus is not given.
  if (project != nullptr && !file.empty()) keys = project->VisibleSymbolKeys(file);
  std::unordered_set<std::string> seen;
  AppendNew(candidates, seen, out);
  CanonicalPaths paths;
  struct Ranked {
    SymbolPtr symbol;
    int score;
    std::string path;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(out.size());
  // Score and canonical path are computed once per symbol, before sorting, so that the comparison
  // does not repeat the path work.
  for (SymbolPtr& s : out)
    ranked.push_back({s, ScoreWith(paths, project, file, *s, keys.get()), paths.Of(s->file)});
  // Equal scores are settled by path, then start offset, then kind name. The order therefore does
  // not hang on which index answered first, which std::sort would not preserve for equal entries.
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.path != b.path) return a.path < b.path;
    const int32_t ao = a.symbol->pos ? a.symbol->pos->StartPos : 0;
    const int32_t bo = b.symbol->pos ? b.symbol->pos->StartPos : 0;
    if (ao != bo) return ao < bo;
    return symbols::String(a.symbol->kind) < symbols::String(b.symbol->kind);
  });
  for (size_t i = 0; i < ranked.size(); ++i) out[i] = std::move(ranked[i].symbol);
  return out;
}

void PickBestCandidates(Project* project, const std::string& file, const SymbolList& candidates,
                        SymbolList& out) {
  if (candidates.empty()) return;
  // A single candidate wins without scoring.
  if (candidates.size() == 1) {
    out.push_back(candidates.front());
    return;
  }
  const SymbolList ranked = RankCandidates(project, file, candidates);
  CanonicalPaths paths;
  // Scores are taken again without the visible keys, so visibility affects the order but does not
  // split a tie. A visible candidate at 1320 and a hidden one at 1120 both count as 1120 here, and
  // both are returned.
  const int first = ScoreWith(paths, project, file, *ranked.front(), nullptr);
  out.push_back(ranked.front());
  for (size_t i = 1; i < ranked.size(); ++i) {
    if (ScoreWith(paths, project, file, *ranked[i], nullptr) != first) break;
    out.push_back(ranked[i]);
  }
}

// Gathers in order of closeness: symbols visible from the file, the rest of the project, its
// built-ins, then other projects. The list is unranked; a blank name or a lone backslash adds
// nothing.
void LookupAcrossProjects(const LookupEnv& env, const ProjectPtr& project, const std::string& file,
                          std::string_view name, SymbolList& out) {
  name = NoBackslash(Trim(name));
  if (name.empty()) return;
  std::unordered_set<std::string> seen;
  if (project != nullptr) {
    if (!file.empty()) AppendNew(project->LookupVisibleSymbolCandidates(file, name), seen, out);
    AppendNew(project->LookupSymbolCandidates(name), seen, out);
    if (auto builtins = BuiltinIndex(env, project.get()))
      AppendNew(builtins->LookupAll(name), seen, out);
  }
  if (env.projects == nullptr) return;
  // Starting afresh lets another project add a declaration the asking project already gave.
  // RankCandidates removes such repeats.
  seen.clear();
  std::unordered_set<std::string> roots;
  for (const ProjectPtr& other : env.projects->ProjectsContaining(file)) {
    if (other == project) continue;
    // Remembering the roots keeps the registry pass below from asking these projects a second
    // time.
    roots.insert(other->ProjectRoot());
    AppendNew(other->LookupSymbolCandidates(name), seen, out);
  }
  // A project root without a Composer manifest may be a plain folder around several packages. With
  // `/work` as such a root, the registered project `/work/api` is searched too if it has a
  // manifest.
  const bool loose = project != nullptr && !projects::HasComposerManifest(project->ProjectRoot());
  const std::string root = project != nullptr ? CanonicalPath(project->ProjectRoot()) : "";
  env.projects->registry().ForEach([&](const ProjectPtr& w) {
    if (w == project || roots.contains(w->ProjectRoot())) return;
    const std::string wroot = CanonicalPath(w->ProjectRoot());
    // The added slash keeps `/work` from matching `/workshop`.
    if (loose && !root.empty() && wroot.starts_with(root + "/") &&
        projects::HasComposerManifest(w->ProjectRoot())) {
      AppendNew(w->LookupSymbolCandidates(name), seen, out);
    } else if (w->Len() == 0) {
      AppendNew(w->LookupSymbolCandidates(name), seen, out);
    }
  });
}

void LookupBestSymbols(const LookupEnv& env, const ProjectPtr& project, const std::string& file,
                       std::string_view name, SymbolList& out) {
  SymbolListLease scratch;
  LookupAcrossProjects(env, project, file, name, *scratch);
  PickBestCandidates(project.get(), file, *scratch, out);
}

// The key picks one exact declaration among several of the same name. If it is empty or matches
// none, the best-ranked candidate is returned, or null when there are no candidates.
SymbolPtr LookupSymbolWithKey(const LookupEnv& env, const ProjectPtr& project,
                              const std::string& file, std::string_view name,
                              std::string_view key) {
  SymbolListLease scratch;
  LookupAcrossProjects(env, project, file, name, *scratch);
  if (!key.empty()) {
    for (const SymbolPtr& s : *scratch)
      if (s->IdentityKey() == key) return s;
  }
  SymbolListLease best;
  PickBestCandidates(project.get(), file, *scratch, *best);
  return best->empty() ? nullptr : best->front();
}

void LookupGlobalByShortName(const LookupEnv&, const ProjectPtr& project, const std::string& file,
                             std::string_view name, bool from_file, SymbolList& out) {
  name = NoBackslash(Trim(name));
  if (name.empty() || project == nullptr) return;
  SymbolListLease candidates;
  *candidates = from_file ? project->LookupVisibleSymbolByShortNameCandidates(file, name)
                          : project->LookupSymbolByShortNameCandidates(name);
  SymbolListLease kept;
  for (const SymbolPtr& s : *candidates) {
    std::string_view text = s->fqcn.empty() ? s->name.view() : s->fqcn.view();
    text = NoBackslash(text);
    // A short-name search for `Foo` may also return `App\Foo`; only names without a namespace are
    // kept.
    if (!text.empty() && text.find('\\') == std::string_view::npos &&
        base::EqualsAsciiFold(text, name))
      kept->push_back(s);
  }
  PickBestCandidates(project.get(), file, *kept, out);
}

// Tries the resolved name, then the name as written. For `strlen(` inside `App`, `App\strlen` is
// looked up first and `strlen` next, as PHP falls back to the global function.
void FunctionCallTargets(const Document& doc, int64_t offset, SymbolList& out) {
  auto at = CallableNameAt(doc, offset, /*need_paren=*/true);
  if (!at) return;
  if (PerName(doc, at->resolved, SymbolKind::kFunction, out)) return;
  const std::string_view plain = NoBackslash(Trim(at->written));
  // The retry needs `applied` and a different spelling, or it would repeat the lookup that just
  // failed.
  if (at->applied && !plain.empty() && !base::EqualsAsciiFold(plain, at->resolved))
    PerName(doc, plain, SymbolKind::kFunction, out);
}

// A name that is empty or a lone backslash, or a document without a project, gives a default
// result.
FunctionName ResolveFunctionName(const Document& doc, std::string_view written, int64_t start) {
  auto at = ResolveCallableName(doc, written, start, /*function_name=*/true);
  if (!at) return {};
  return {std::move(at->resolved), at->applied};
}

// Begins like FunctionCallTargets without needing a parenthesis, then goes on to search by scope
// when both spellings find nothing.
void ConstantTargets(const Document& doc, int64_t offset, SymbolList& out) {
  auto at = CallableNameAt(doc, offset, /*need_paren=*/false);
  if (!at) return;
  if (PerName(doc, at->resolved, SymbolKind::kConst, out)) return;
  const std::string_view plain = NoBackslash(Trim(at->written));
  if (at->applied && !plain.empty() && !base::EqualsAsciiFold(plain, at->resolved) &&
      PerName(doc, plain, SymbolKind::kConst, out))
    return;
  // A qualified name has no global fallback, and a plain name equal to the resolved one has
  // already been tried.
  if (plain.find('\\') != std::string_view::npos || base::EqualsAsciiFold(plain, at->resolved))
    return;
  // Climbs to the nearest namespace or file scope and stops there. In a namespace the prefixed
  // name goes before the plain one; in a file scope, or when the scopes run out, the plain name is
  // the last attempt. The null check comes first because the document may have no scope at this
  // offset.
  for (const symbols::Scope* s = at->scope.get();; s = s->parent) {
    if (s == nullptr) {
      PerName(doc, plain, SymbolKind::kConst, out);
      return;
    }
    if (s->kind == symbols::ScopeKind::kNamespace) {
      std::string ns(NoBackslash(std::string_view(s->name)));
      if (PerName(doc, ns + "\\" + std::string(plain), SymbolKind::kConst, out)) return;
      PerName(doc, plain, SymbolKind::kConst, out);
      return;
    }
    if (s->kind == symbols::ScopeKind::kFile) {
      PerName(doc, plain, SymbolKind::kConst, out);
      return;
    }
  }
}

}  // namespace phpq::lsp::lookups
