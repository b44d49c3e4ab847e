/*
 * Answers find references for a cursor and supplies the edge helpers that the rename plan also
 * uses. A request waits briefly for the project's index and then runs a search: goto labels first,
 * then the declarations the word names, and the variable path when a word after `$` names none.
 * For declarations, the indexed edges are collected, those of an open document are replaced by
 * edges computed from its current text, and repeated places are dropped. Stop requests are polled
 * between these stages and reported as cancelled, which is distinct from an empty list.
 */
#include "lsp/navigation/references.h"

#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "ast/nodes.h"
#include "base/text.h"
#include "infer/flow_queries.h"
#include "infer/flow_scope.h"
#include "infer/infer_context.h"
#include "infer/member_refs.h"
#include "lsp/document_paths.h"
#include "lsp/identifiers.h"
#include "lsp/lookups/locations.h"
#include "lsp/lookups/ranking.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/lookups/tree_walks.h"
#include "lsp/marshal.h"
#include "lsp/text_positions.h"
#include "symbols/names.h"
#include "symbols/reference_collector.h"
#include "symbols/symbol_kind.h"
#include "workspace/flow_globals.h"

namespace phpq::lsp::navigation {
namespace {

using lookups::Document;
using lookups::LookupEnv;
using lookups::ProjectPtr;
using lookups::SymbolList;
using lookups::SymbolListLease;
using lookups::SymbolPtr;
using symbols::RefEdge;
using symbols::RefKind;
using symbols::SymbolKind;

// How long references wait for a project's index before answering from
// what is indexed.
constexpr std::chrono::seconds kIndexWait{2};

using PlaceKey = std::tuple<std::string, int64_t, int64_t>;

PlaceKey KeyOf(std::string_view file, const std::optional<base::Position>& pos) {
  return {std::string(file), pos ? pos->StartLine : 0, pos ? pos->StartPos : 0};
}

// The index's cursor queries take 32-bit offsets. Clamping keeps a large value at INT32_MAX and
// turns -3 into 0, where a bare cast could wrap to an unrelated place.
int32_t Offset32(int64_t offset) {
  return static_cast<int32_t>(std::clamp<int64_t>(offset, 0, INT32_MAX));
}

// A location that cannot be marshalled becomes `null` instead of being skipped, so the array keeps
// one element per location, in the same order.
std::string ListJson(const std::vector<Location>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.push_back(',');
    auto json = MarshalJSON(list[i]);
    out += json ? *json : std::string("null");
  }
  out.push_back(']');
  return out;
}

// Texts of the files one request shows, each read once; the requesting
// document's current text is seeded.
class TextCache {
 public:
  // Seeding `path` keeps the document's ranges tied to the very text the request's offset was
  // computed in; Get never reads that path again.
  TextCache(const LookupEnv& env, const std::string& path, std::string_view text) : env_(env) {
    texts_.emplace(path, std::string(text));
  }
  // The view points into the map's own string. Map nodes do not move, so views handed out earlier
  // stay valid while more files are added. An unreadable file is remembered as nullopt and gives
  // an empty view, so it is not tried again.
  std::string_view Get(const std::string& path) {
    auto it = texts_.find(path);
    if (it == texts_.end()) {
      const Text t = lookups::ReadDocumentText(env_, path);
      it = texts_.emplace(path, t ? std::optional<std::string>(*t) : std::nullopt).first;
    }
    return it->second ? std::string_view(*it->second) : std::string_view();
  }

 private:
  const LookupEnv& env_;
  std::map<std::string, std::optional<std::string>> texts_;
};

// The state of one request. It keeps references into the Document, which must outlive it, and
// gathers results in `seen_` and `out_`, so an instance serves a single Run.
class Search {
 public:
  Search(const Document& doc, int64_t offset, int64_t line, bool include_declaration)
      : doc_(doc),
        env_(doc.env()),
        project_(doc.project()),
        path_(doc.path()),
        text_(doc.text()),
        offset_(offset),
        line_(line),
        include_declaration_(include_declaration),
        texts_(doc.env(), doc.path(), doc.text()) {}

  // Null only when stopped.
  std::optional<std::vector<Location>> Run();
  void DeclarationsOfWord(SymbolList& out);

 private:
  bool Stopped() const { return env_.stop.stop_requested(); }
  // The first edge at a place wins. The set is tested before the text is fetched, so a duplicate
  // costs no file read.
  void AddRange(const std::string& file, const std::optional<base::Position>& pos) {
    if (!seen_.insert(KeyOf(file, pos)).second) return;
    out_.push_back(lookups::PositionRange(file, texts_.Get(file), pos));
  }
  bool GotoLabels();
  void Declarations(int64_t start, const std::string& word, SymbolList& out);
  void Variable(std::string_view var);
  void GlobalUsesOf(const ProjectPtr& project, std::string_view var);
  SymbolPtr NamedDeclaration(int64_t start, std::string_view word);
  bool NamesFunction(int64_t start) const;
  bool InsideFunction() const;

  const Document& doc_;
  const LookupEnv& env_;
  const ProjectPtr& project_;
  const std::string& path_;
  const std::string_view text_;
  const int64_t offset_;
  // Zero-based, while a declaration's StartLine is one-based; comparisons add 1.
  const int64_t line_;
  const bool include_declaration_;
  TextCache texts_;
  std::set<PlaceKey> seen_;
  std::vector<Location> out_;
};

// Walks the tree twice: around the cursor to learn the label's name, then over the whole tree for
// the goto and label statements that carry it. True means `out_` is complete and Run stops; false
// leaves `out_` untouched for the later paths.
bool Search::GotoLabels() {
  const ast::Node* root = doc_.root();
  if (root == nullptr) return false;
  std::string label;
  lookups::WalkNodesAround(root, offset_, offset_, [&](const ast::Node* n) {
    const ast::Node* id_node = nullptr;
    if (const auto* g = ast::As<ast::StmtGoto>(n)) id_node = g->Label;
    if (const auto* l = ast::As<ast::StmtLabel>(n)) id_node = l->Name;
    if (const auto* id = id_node != nullptr ? ast::As<ast::Identifier>(id_node) : nullptr) {
      label = std::string(id->Value);
      return false;
    }
    return true;
  });
  if (label.empty()) return false;
  std::set<std::tuple<int, int64_t, int64_t>> keys;
  std::vector<Location> found;
  lookups::WalkNodes(root, nullptr, [&](const ast::Node* n) {
    const ast::Node* id_node = nullptr;
    // Part of the duplicate key: 1 for a goto, 2 for a label, so statements of the two sorts are
    // never merged.
    int which = 0;
    if (const auto* g = ast::As<ast::StmtGoto>(n)) {
      id_node = g->Label;
      which = 1;
    } else if (const auto* l = ast::As<ast::StmtLabel>(n)) {
      id_node = l->Name;
      which = 2;
    }
    const auto* id = id_node != nullptr ? ast::As<ast::Identifier>(id_node) : nullptr;
    if (id == nullptr || id->Value != label || n->GetPosition() == nullptr) return true;
    const base::Position& pos = *n->GetPosition();
    // An all-zero position stands for none; listing it would point at the top of the file.
    if (pos.StartLine == 0 && pos.StartPos == 0 && pos.EndPos == 0) return true;
    if (keys.emplace(which, pos.StartLine, pos.StartPos).second)
      found.push_back(lookups::PositionRange(path_, text_, pos));
    return true;
  });
  if (found.empty()) return false;
  out_ = std::move(found);
  return true;
}

// Picks one declaration for a plain name: the first class-like and the first other candidate are
// remembered, and the syntax around `start` decides between them.
SymbolPtr Search::NamedDeclaration(int64_t start, std::string_view word) {
  std::string resolved =
      symbols::ResolveClassNameAtOffset(doc_.root(), &project_->Symbols(), word, start);
  if (resolved.empty()) return nullptr;
  // A class and a function may share the name but for its case (WP_Roles
  // and wp_roles()): the name of a call or of a function's declaration is
  // the function, any other the class.
  SymbolPtr class_like;
  SymbolPtr other;
  for (const SymbolPtr& s : project_->LookupSymbolCandidates(resolved)) {
    // Import entries share the lookup with real declarations; without this test a `use` line could
    // fill a slot ahead of the class it refers to.
    if (s == nullptr || lookups::IsImportKind(s->kind)) continue;
    SymbolPtr& slot = symbols::IsClassLike(s->kind) ? class_like : other;
    if (slot == nullptr) slot = s;
  }
  // Null when the name is called but only a class has it. Declarations then goes on to its later
  // steps instead of answering with the class.
  if (NamesFunction(start)) return other;
  return class_like != nullptr ? class_like : other;
}

// Only the callee of a call or the name of a function declaration counts, not what else the node
// holds. In `wp_roles(WP_Roles::class)` the call also surrounds the argument, but the argument's
// start lies past the callee's end, so the answer there is false.
bool Search::NamesFunction(int64_t start) const {
  bool found = false;
  lookups::WalkNodesAround(doc_.root(), start, start, [&](const ast::Node* n) {
    const ast::Node* name = nullptr;
    if (const auto* call = ast::As<ast::ExprFunctionCall>(n)) {
      name = call->Function;
    } else if (const auto* function = ast::As<ast::StmtFunction>(n)) {
      name = function->Name;
    }
    const ast::Position* at = name != nullptr ? name->GetPosition() : nullptr;
    // Both ends are inclusive: a name at 10 to 18 matches a start of 10 as well as 18.
    if (at != nullptr && at->StartPos <= start && start <= at->EndPos) found = true;
    return !found;
  });
  return found;
}

// A cascade in which the first step that finds something wins, so the order of the steps is part
// of the result. Plain names come first, then members after the static and instance operators,
// then a declaration under the cursor, call targets and looser name lookups. `out` left empty
// tells Run to try the variable path.
void Search::Declarations(int64_t start, const std::string& word, SymbolList& out) {
  const bool after_dollar = start > 0 && text_[static_cast<size_t>(start - 1)] == '$';
  // The static member lookups want the offset of the `$`. In `Foo::$bar` the word starts at 6, the
  // byte at 5 is `$`, so dollar_start is 5; in `Foo::bar` it stays at the word's start.
  const int32_t dollar_start = Offset32(after_dollar ? start - 1 : start);
  const std::string source(text_);
  auto one = [&](SymbolPtr s) {
    if (s == nullptr) return false;
    out.push_back(std::move(s));
    return true;
  };
  // A list of fewer than two is not taken, which leaves a lone member to the single lookup that
  // follows each of these calls.
  auto many = [&](SymbolList list) {
    if (list.size() < 2) return false;
    out = std::move(list);
    return true;
  };
  if (one(NamedDeclaration(start, word))) return;
  if (many(project_->TraitUserMembersAtStaticOperator(path_, source, dollar_start, word))) return;
  if (one(project_->StaticMemberAt(path_, source, dollar_start, word))) return;
  const int32_t at = Offset32(start);
  if (many(project_->TraitUserMembersAtInstanceOperator(path_, source, at, word))) return;
  if (one(project_->MemberAtInstanceOperator(path_, source, at, word))) return;
  // Once a declaration is found at the cursor the cascade ends, whatever following its import
  // gives.
  if (SymbolPtr s = lookups::DeclarationAtCursor(project_.get(), path_, text_, offset_)) {
    one(lookups::FollowImport(env_, project_, path_, s));
    return;
  }
  if (after_dollar) return;  // the variable path answers
  {
    SymbolListLease targets;
    lookups::FunctionCallTargets(doc_, offset_, *targets);
    if (!targets->empty()) {
      // Copied, because the leased list is given up at the end of this block.
      out.assign(targets->begin(), targets->end());
      return;
    }
  }
  // A second attempt at resolving, with offset 0 in place of the word's. It may return several
  // declarations, where NamedDeclaration chose one.
  if (const std::string resolved =
          symbols::ResolveClassNameAtOffset(doc_.root(), &project_->Symbols(), word, 0);
      !resolved.empty()) {
    lookups::LookupBestSymbols(env_, project_, path_, resolved, out);
    if (!out.empty()) return;
  }
  // A leading backslash or a member separator marks a name that is complete already, so it is
  // looked up as written: `\A\foo` becomes `A\foo`.
  if (word.starts_with('\\') || word.find(symbols::kMemberSeparator) != std::string::npos) {
    std::string_view bare = word;
    if (bare.starts_with('\\')) bare.remove_prefix(1);
    lookups::LookupBestSymbols(env_, project_, path_, bare, out);
    if (!out.empty()) return;
  }
  std::string_view bare = word;
  if (bare.starts_with('\\')) bare.remove_prefix(1);
  for (const SymbolPtr& s : lookups::SymbolsOfFile(project_.get(), path_)) {
    if (s == nullptr || !s->pos || s->pos->StartLine != line_ + 1) continue;
    if (base::EqualsAsciiFold(s->name, bare)) {
      out.push_back(s);
      return;
    }
  }
}

// Closures and arrow functions count as functions here, as methods do. Variable relies on this to
// tell code that shares the globals from code with variables of its own.
bool Search::InsideFunction() const {
  bool inside = false;
  lookups::WalkNodesAround(doc_.root(), offset_, offset_, [&](const ast::Node* n) {
    if (ast::As<ast::StmtFunction>(n) != nullptr || ast::As<ast::StmtClassMethod>(n) != nullptr ||
        ast::As<ast::ExprClosure>(n) != nullptr || ast::As<ast::ExprArrowFunction>(n) != nullptr) {
      inside = true;
      return false;
    }
    return true;
  });
  return inside;
}

void Search::GlobalUsesOf(const ProjectPtr& project, std::string_view var) {
  // Edges are filed under the name with its `$`, while LookupGlobalVariable takes the bare name:
  // `db` is asked for as `$db` here and as `db` below.
  const std::string target = "$" + std::string(var);
  for (const RefEdge& e : project->EdgesTo(target)) {
    if (e.pos) AddRange(e.file, e.pos);
  }
  for (const SymbolPtr& g : project->LookupGlobalVariable(var)) {
    if (g != nullptr && g->pos) AddRange(std::string(g->file), g->pos);
  }
}

// Lists the occurrences in the cursor's own flow scope, then adds the uses in other files if the
// variable is a global. AddRange drops places that both sources report.
void Search::Variable(std::string_view var) {
  const auto scope = project_->FlowScopeFor(path_);
  for (const base::Position& p : infer::OccurrencesAt(scope.get(), var, Offset32(offset_)))
    AddRange(path_, p);
  // A global of the same name does not make a function's own variable
  // global: only code outside functions shares the globals.
  const bool global =
      project_->DefinitionIsGlobalStatement(path_, var, Offset32(offset_)) ||
      !project_->ReachingDefinitionStart(path_, var, Offset32(offset_)).has_value() ||
      (!InsideFunction() && !project_->LookupGlobalVariable(var).empty());
  // One of three signs makes it global: its definition is a `global` statement, no definition
  // reaches the cursor, or the code is outside functions and the index knows a global of the name.
  // Otherwise the variable stays within this file.
  if (!global) return;
  GlobalUsesOf(project_, var);
  if (env_.projects == nullptr) return;
  env_.projects->registry().ForEach([&](const ProjectPtr& p) {
    // The document's own project was searched just above.
    if (p != nullptr && p != project_) GlobalUsesOf(p, var);
  });
}

// An empty list means that nothing was found, nullopt that the request was stopped. Labels go
// first because a label's word could also resolve as a class or function.
std::optional<std::vector<Location>> Search::Run() {
  if (lookups::IsInlineHTMLAt(text_, offset_)) return out_;
  const IdentifierSpan span = IdentifierSpanAt(text_, offset_);
  const std::string word = IdentifierAt(text_, offset_);
  if (!span.found || word.empty()) return out_;
  if (GotoLabels()) return out_;
  if (Stopped()) return std::nullopt;
  const int64_t start = span.start;
  SymbolListLease candidates;
  Declarations(start, word, *candidates);
  if (Stopped()) return std::nullopt;
  if (candidates->empty()) {
    const bool after_dollar = start > 0 && text_[static_cast<size_t>(start - 1)] == '$';
    // A variable's name holds no backslash, so such a word ends with the empty list.
    if (after_dollar && word.find('\\') == std::string::npos) Variable(word);
    return out_;
  }
  std::vector<RefEdge> edges = CollectReferences(project_.get(), *candidates);
  if (env_.documents != nullptr && !env_.documents->DocumentKey(path_).empty()) {
    std::vector<RefEdge> fresh;
    // The target keys are taken from the old edges before they are replaced. A false result leaves
    // the indexed edges as they are.
    if (FreshEdgesOfOpenFile(project_.get(), path_, text_, TargetKeySet(*candidates, edges), fresh))
      edges = ReplaceFileEdges(edges, fresh, path_);
  }
  if (Stopped()) return std::nullopt;
  for (const RefEdge& e : edges) {
    if (!e.pos || e.kind == RefKind::kPropInitWrite || e.kind == RefKind::kStaticPropInitWrite)
      continue;
    AddRange(e.file, e.pos);
  }
  if (include_declaration_) {
    // Separate from `seen_`: a declaration is added even if a use was listed at the same start,
    // while two candidates that share a place appear once.
    std::set<PlaceKey> declared;
    for (const SymbolPtr& s : *candidates) {
      if (s == nullptr || !s->pos) continue;
      const std::string file(s->file);
      if (!declared.insert(KeyOf(file, s->pos)).second) continue;
      out_.push_back(lookups::NameLocation(texts_.Get(file), *s));
    }
  }
  return out_;
}

bool IsMemberKind(SymbolKind kind) {
  return kind == SymbolKind::kMethod || kind == SymbolKind::kProperty ||
         kind == SymbolKind::kClassConst;
}

// The resolving half of Run, with the same guards but no labels, variables, edges or stop checks;
// `out` stays empty when the word names no declaration.
void Search::DeclarationsOfWord(SymbolList& out) {
  if (lookups::IsInlineHTMLAt(text_, offset_)) return;
  const IdentifierSpan span = IdentifierSpanAt(text_, offset_);
  const std::string word = IdentifierAt(text_, offset_);
  if (!span.found || word.empty()) return;
  Declarations(span.start, word, out);
}

}  // namespace

void DeclarationsAtCursor(const Document& doc, int64_t offset, SymbolList& out) {
  if (doc.project() == nullptr) return;
  Search(doc, offset, LineOf(doc.text(), offset), false).DeclarationsOfWord(out);
}

namespace {

// Class-likes, functions and constants share the index's lower-case keys:
// only an edge of a fitting kind names the symbol (the class WP_Scripts is
// not called by wp_scripts()).
bool EdgeNamesSymbolOfKind(SymbolKind kind, RefKind ref) {
  // Functions and constants accept a single edge kind. Class-likes list what they refuse, so an
  // edge kind added later counts as a use of the class unless it is excluded here.
  switch (kind) {
    case SymbolKind::kFunction:
      return ref == RefKind::kFunctionCall;
    case SymbolKind::kConst:
      return ref == RefKind::kConstRead;
    case SymbolKind::kClass:
    case SymbolKind::kInterface:
    case SymbolKind::kTrait:
    case SymbolKind::kEnum:
      return ref != RefKind::kFunctionCall && ref != RefKind::kConstRead &&
             ref != RefKind::kGlobalVar && ref != RefKind::kGlobalVarWrite;
    default:
      return true;
  }
}

}  // namespace

std::vector<RefEdge> ReferencesOfSymbol(const lookups::Project* project, const SymbolPtr& symbol) {
  if (project == nullptr || symbol == nullptr) return {};
  // Member edges are returned unfiltered; the kind filter below is needed only for the keys that
  // classes, functions and constants share.
  if (IsMemberKind(symbol->kind)) return project->FindEdgesForMember(symbol->fqcn);
  std::vector<RefEdge> edges = project->EdgesTo(symbol->fqcn);
  std::erase_if(edges,
                [&](const RefEdge& e) { return !EdgeNamesSymbolOfKind(symbol->kind, e.kind); });
  return edges;
}

std::vector<RefEdge> CollectReferences(const lookups::Project* project, const SymbolList& symbols) {
  std::vector<RefEdge> out;
  std::set<std::tuple<std::string, int64_t, int64_t, int>> seen;
  for (const SymbolPtr& s : symbols) {
    for (RefEdge& e : ReferencesOfSymbol(project, s)) {
      if (!e.pos) continue;
      // The kind is in the key, so a read and a write at one place both survive here; Search
      // merges them later by place alone. The key copies the file name before the edge is moved.
      if (seen.emplace(e.file, e.pos->StartLine, e.pos->StartPos, static_cast<int>(e.kind)).second)
        out.push_back(std::move(e));
    }
  }
  return out;
}

std::string EdgeTargetKey(const RefEdge& edge) {
  return edge.target_fqcn_lower.empty() ? base::AsciiLowerText(edge.target_fqcn)
                                        : edge.target_fqcn_lower;
}

std::unordered_set<std::string> TargetKeySet(const SymbolList& symbols,
                                             const std::vector<RefEdge>& edges) {
  std::unordered_set<std::string> keys;
  if (symbols.empty()) return keys;
  for (const SymbolPtr& s : symbols)
    if (s != nullptr && !s->fqcn.empty()) keys.insert(base::AsciiLowerText(s->fqcn));
  // Uses may be filed under a key other than the symbol's own, so the targets of the edges found
  // are added too. Without symbols the set stays empty, which makes FreshEdgesOfOpenFile return
  // false.
  for (const RefEdge& e : edges) keys.insert(EdgeTargetKey(e));
  return keys;
}

bool FreshEdgesOfOpenFile(lookups::Project* project, const std::string& path, std::string_view text,
                          const std::unordered_set<std::string>& keys, std::vector<RefEdge>& out) {
  if (project == nullptr || path.empty() || keys.empty()) return false;
  const parsecache::ParsedFilePtr parsed = lookups::ParseDocument(project, path, text);
  // True with nothing added: the caller then drops the file's indexed edges, whose offsets need
  // not fit a text that gave no tree.
  if (parsed == nullptr || parsed->root == nullptr) return true;
  const ast::Node* root = parsed->root;
  std::vector<RefEdge> edges;
  {
    // The collector and the type graph read the same flow scope, given
    // back to its pool when this block ends.
    infer::FlowScopeLease scope = infer::BuildFlowScope(root, nullptr, false);
    workspace::FlowGlobals globals(scope.get());
    edges = symbols::CollectReferences(path, root, &project->Symbols(), {&globals});
    auto graph = infer::BuildTypeGraph(path, root, project, /*lean=*/false, *scope);
    // Member uses need the type graph and are appended to the name uses collected above. Without a
    // graph the name uses still count.
    if (graph) infer::CollectMemberRefs(root, *graph, project, path, edges);
  }
  for (RefEdge& e : edges) {
    if (!e.pos || !keys.contains(EdgeTargetKey(e))) continue;
    // Places and file replacement go by the file name, so an edge without one takes the document's
    // path.
    if (e.file.empty()) e.file = path;
    out.push_back(std::move(e));
  }
  return true;
}

std::vector<RefEdge> ReplaceFileEdges(const std::vector<RefEdge>& indexed,
                                      const std::vector<RefEdge>& fresh, const std::string& path) {
  if (indexed.empty()) return fresh;
  const std::string canonical = CanonicalPath(path);
  // Falls back to the path as given when it has no canonical form. The edges' files are treated
  // the same way, so both sides compare like with like.
  const std::string& own = canonical.empty() ? path : canonical;
  std::vector<RefEdge> out;
  out.reserve(indexed.size() + fresh.size());
  for (const RefEdge& e : indexed) {
    const std::string c = CanonicalPath(e.file);
    if ((c.empty() ? e.file : c) != own) out.push_back(e);
  }
  out.insert(out.end(), fresh.begin(), fresh.end());
  return out;
}

// `null` stays true when there is no project or no text to search; a cursor on nothing gives `[]`
// with `null` false. A caller should test `cancelled` first, since a stopped request also leaves
// `null` true.
ReferencesAnswer FindReferences(const LookupEnv& env, const std::string& path, int64_t line,
                                int64_t character, bool include_declaration) {
  ReferencesAnswer answer;
  if (env.projects == nullptr || path.empty()) return answer;
  ProjectPtr project = env.projects->ProjectFor(path);
  if (project == nullptr) return answer;
  if (!project->IsReady())
    env.projects->WaitProjectReady(project, std::chrono::steady_clock::now() + kIndexWait);
  if (env.stop.stop_requested()) {
    answer.cancelled = true;
    return answer;
  }
  const Text text = lookups::ReadDocumentText(env, path);
  if (text == nullptr) return answer;
  const int64_t offset = OffsetAt(*text, line, character);
  Document doc(env, project, path, *text);
  auto list = Search(doc, offset, line, include_declaration).Run();
  if (!list) {
    answer.cancelled = true;
    return answer;
  }
  answer.null = false;
  // Must come before the move below, which empties the list.
  answer.json = ListJson(*list);
  answer.locations = std::move(*list);
  return answer;
}

}  // namespace phpq::lsp::navigation
