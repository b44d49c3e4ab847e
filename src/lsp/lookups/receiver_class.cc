/*
 * Finds the class whose members can follow an access operator by asking several sources in turn,
 * with an empty string as the shared sign for "no answer, try the next". A request first takes a
 * DocumentGraph, then hands it with the scanned access to ReceiverClassName, which settles static
 * accesses by name and scope and sends instance accesses through the graph, the tree and the text.
 * The tree route locates the object node, asks a graph for its type and falls back to walking the
 * expression link by link. The text route splits the chain backwards from the operator and follows
 * property types forwards from its head. Nothing is kept here between calls; cached graphs and
 * parses belong to the project.
 */
#include "lsp/lookups/receiver_class.h"

#include <algorithm>
#include <utility>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "base/text.h"
#include "infer/infer_context.h"
#include "infer/member_types.h"
#include "lsp/lookups/tree_walks.h"
#include "parsecache/parse_text.h"
#include "types/type.h"

namespace phpq::lsp::lookups {
namespace {

// Stands in for the member not typed yet, so that the access parses.
constexpr std::string_view kPlaceholderMember = "phpqCompletionMember";

// Chains of calls nest one node per link; deeper ones give up.
constexpr int kMaxChainDepth = 1024;

bool IsSpaceOrBreak(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Brackets, `)` and `?` are left out on purpose of the scan: meeting one where a name should end
// makes SplitArrowChain give up instead of misreading a call, an index or `?->` as a plain link.
bool IsChainNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '\\' || c == '$';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsSpaceOrBreak(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpaceOrBreak(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view NoBackslash(std::string_view s) {
  if (s.starts_with('\\')) s.remove_prefix(1);
  return s;
}

std::string_view NoDollar(std::string_view s) {
  if (s.starts_with('$')) s.remove_prefix(1);
  return s;
}

// Matches `this` with or without the dollar and in any letter case, so callers that must tell the
// variable from a property called `this` test for the `$` themselves.
bool IsThis(std::string_view name) { return base::EqualsAsciiFold(NoDollar(name), "this"); }

// Graph lookups here take 32-bit offsets: a missing position of -1 becomes 0, and anything above
// INT32_MAX is capped instead of wrapping.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); }

std::string VariableClass(const infer::TypeGraph* graph, std::string_view name, int64_t offset) {
  if (graph == nullptr || name.empty()) return {};
  return ClassNameOfType(graph->VarTypeAt(name, Clamp32(offset)).type);
}

std::string InnermostSpanClass(const infer::TypeGraph* graph, int64_t offset) {
  if (graph == nullptr) return {};
  const infer::TypeVertex* v = graph->Index().InnermostAt(Clamp32(offset));
  return v != nullptr ? ClassNameOfType(v->type) : std::string();
}

// Resolves the object first and the member second, so `$a->b()->c` recurses down to `$a`, then
// takes the return type of `b` on that class, then the type of property `c` on the result. One
// unresolved link empties the whole answer. Depth starts at 0 and grows by one per link.
std::string ExpressionClass(const Document& doc, const infer::TypeGraph* graph,
                            const ast::Node* node, int depth) {
  if (node == nullptr || depth > kMaxChainDepth) return {};
  if (const auto* call = ast::As<ast::ExprMethodCall>(node)) {
    const std::string owner = ExpressionClass(doc, graph, call->Var, depth + 1);
    const std::string method = ast::NameText(call->Method);
    if (owner.empty() || method.empty()) return {};
    return ClassNameOfType(
        infer::MethodReturnTypeOf(types::MakeClassType(owner), method, doc.project().get()));
  }
  if (const auto* fetch = ast::As<ast::ExprPropertyFetch>(node)) {
    const std::string owner = ExpressionClass(doc, graph, fetch->Var, depth + 1);
    const std::string property = ast::NameText(fetch->Property);
    if (owner.empty() || property.empty()) return {};
    return ClassNameOfType(
        infer::PropertyTypeOf(types::MakeClassType(owner), property, doc.project().get()));
  }
  if (const auto* var = ast::As<ast::ExprVariable>(node)) {
    const std::string name(NoDollar(ast::NameText(var->Name)));
    const ast::Position* pos = node->GetPosition();
    if (name.empty() || pos == nullptr) return {};
    // The graph's type for `$this` wins; the scope lookup covers a null graph or one that yields
    // no class at this position.
    if (IsThis(name)) {
      if (std::string c = VariableClass(graph, infer::kThisName, pos->EndPos); !c.empty()) return c;
      return ClassLikeNameAt(doc.project().get(), doc.path(), doc.text(), pos->EndPos);
    }
    return VariableClass(graph, name, pos->EndPos);
  }
  // Any other kind of expression, such as `new` or a static call, has no rule here and is left to
  // the graph lookups that ran before.
  return {};
}

// Parent of the class-like enclosing the offset: the first name it extends.
std::string ParentClassAt(const Document& doc, int64_t offset) {
  const std::string self = ClassLikeNameAt(doc.project().get(), doc.path(), doc.text(), offset);
  if (self.empty() || doc.project() == nullptr) return {};
  const SymbolPtr s = doc.project()->LookupSymbol(self);
  if (s == nullptr || s->extends().empty()) return {};
  return std::string(NoBackslash(s->extends().front()));
}

std::string StaticReceiverClass(const Document& doc, const MemberAccess& access) {
  const std::string_view written = TrimBlanks(access.receiver);
  const std::string_view r = NoBackslash(written);
  if (r.empty()) return {};
  // `static` is treated like `self`: both give the class enclosing the operator, not a subclass
  // that might be bound at run time.
  if (base::EqualsAsciiFold(r, "self") || base::EqualsAsciiFold(r, "static"))
    return ClassLikeNameAt(doc.project().get(), doc.path(), doc.text(), access.operator_start);
  if (base::EqualsAsciiFold(r, "parent")) return ParentClassAt(doc, access.operator_start);
  std::shared_ptr<const symbols::Scope> scope;
  if (doc.project() != nullptr) scope = doc.project()->ScopeAt(doc.path(), access.operator_start);
  // The name goes in as written, not as `r`, because the leading backslash tells a fully qualified
  // `\Foo` from a `Foo` that depends on the namespace and imports.
  return ResolveClassNameInScope(doc.project().get(), doc.root(), scope.get(), written);
}

}  // namespace

DocumentGraph DocumentTypeGraph(const Document& doc) {
  DocumentGraph out;
  Project* project = doc.project().get();
  if (project == nullptr || doc.path().empty()) return out;
  auto cached = project->FileCache().GetParse(doc.path(), project->LexerPHPVersion());
  // Compares the parse objects by identity, not their text, so the flag is set when the project's
  // cached parse is the very one the document holds. A cache miss or a null parse leaves it false.
  out.of_text = cached && *cached != nullptr && *cached == doc.parsed();
  // Another text's graph is only read when it is at hand: building it would
  // infer the whole file a second time if this text's is needed too.
  out.graph =
      out.of_text ? project->TypeGraphFor(doc.path()) : project->TypeGraphs().Get(doc.path());
  return out;
}

std::string ReceiverClassName(const Document& doc, const DocumentGraph& graph,
                              const MemberAccess& access) {
  if (doc.project() == nullptr || access.op.empty()) return {};
  // A static access ends here even when it finds nothing; the instance lookups below do not apply
  // to a class name.
  if (access.op == kStaticAccess) return StaticReceiverClass(doc, access);
  const infer::TypeGraph* g = graph.graph.get();
  // The `$` is required because in `$a->this->` the receiver is also `this`, but names a property
  // of `$a`.
  const bool is_this = IsThis(access.receiver) && access.receiver.starts_with('$');
  if (is_this && g != nullptr) {
    if (std::string c = VariableClass(g, infer::kThisName, access.receiver_end); !c.empty())
      return c;
    if (std::string c = ClassNameOfType(g->ThisType()); !c.empty()) return c;
  }
  if (std::string c = ReceiverClassFromSyntax(doc, graph, access); !c.empty()) return c;
  if (std::string c = ReceiverClassOfChain(doc.project().get(), doc.path(), doc.text(),
                                           access.operator_start, g);
      !c.empty())
    return c;
  if (g != nullptr && access.receiver_end >= 0) {
    const std::string_view n = NoDollar(access.receiver);
    if (!n.empty() && !IsThis(n)) {
      if (std::string c = VariableClass(g, n, access.receiver_end); !c.empty()) return c;
    }
    if (std::string c = InnermostSpanClass(g, access.receiver_end); !c.empty()) return c;
  }
  if (is_this)
    return ClassLikeNameAt(doc.project().get(), doc.path(), doc.text(), access.receiver_end);
  return {};
}

std::string ReceiverClassFromSyntax(const Document& doc, const DocumentGraph& graph,
                                    const MemberAccess& access) {
  Project* project = doc.project().get();
  if (project == nullptr || doc.text().empty() || access.operator_start < 0) return {};
  const ast::Node* root = doc.root();
  // Both operators are two bytes long, so +2 lands just after the access operator. With the
  // operator at byte 10 this passes 12, and the search tests position 13.
  if (const ast::Node* object = MemberAccessObjectAt(root, access.operator_start + 2)) {
    if (std::string c = ClassNameOfNodeType(graph.graph.get(), object); !c.empty()) return c;
    // The cached graph was built from another text: one of this tree, once.
    std::shared_ptr<const infer::TypeGraph> fresh;
    if (!graph.of_text || graph.graph == nullptr) {
      fresh = infer::BuildTypeGraph(doc.path(), root, project, /*lean=*/false);
      if (std::string c = ClassNameOfNodeType(fresh.get(), object); !c.empty()) return c;
    }
    // Once the tree has an object for the access, its answer is final, even if empty; the patched
    // copy below is for trees without one. The fresh graph is preferred since its ranges come from
    // this same tree.
    return ReceiverClassOfExpression(doc, fresh != nullptr ? fresh.get() : graph.graph.get(),
                                     object);
  }
  if (access.receiver_end < 0) return {};
  // The access does not parse: the rest of its line becomes a member name.
  const std::string_view text = doc.text();
  // Clamped so that an operator at the very end of the text still gives valid bounds for the cut.
  const size_t from = std::min(text.size(), static_cast<size_t>(access.operator_start) + 2);
  size_t to = text.find('\n', from);
  if (to == std::string_view::npos) to = text.size();
  std::string patched;
  patched.reserve(text.size() + kPlaceholderMember.size());
  // Everything from the operator to the line break is replaced, so `$repo->sa);` becomes
  // `$repo->phpqCompletionMember`. Bytes before the cut keep their offsets, which is why
  // receiver_end can be used unchanged on the patched graph.
  patched.append(text.substr(0, from)).append(kPlaceholderMember).append(text.substr(to));
  parsecache::ParseOptions options;
  options.version = project->LexerPHPVersion();
  const parsecache::ParsedFilePtr parsed = parsecache::ParseText(std::move(patched), options);
  if (parsed == nullptr) return {};
  const auto patched_graph =
      infer::BuildTypeGraph(doc.path(), parsed->root, project, /*lean=*/false);
  if (std::string c = InnermostSpanClass(patched_graph.get(), access.receiver_end + 1); !c.empty())
    return c;
  const std::string_view n = NoDollar(access.receiver);
  // `$this` is left out, so an empty result lets the caller go on to the chain and the enclosing
  // class.
  if (!n.empty() && !IsThis(n)) return VariableClass(patched_graph.get(), n, access.receiver_end);
  return {};
}

std::string ReceiverClassOfExpression(const Document& doc, const infer::TypeGraph* graph,
                                      const ast::Node* node) {
  return ExpressionClass(doc, graph, node, 0);
}

std::string ReceiverClassOfChain(Project* project, const std::string& path, std::string_view text,
                                 int64_t offset, const infer::TypeGraph* graph) {
  const std::vector<std::string_view> names = SplitArrowChain(text, offset);
  if (names.empty() || project == nullptr) return {};
  std::string c;
  const std::string_view head = names.front();
  if (head.starts_with('$') && IsThis(head)) {
    c = ClassLikeNameAt(project, path, text, offset);
  } else if (head.starts_with('$')) {
    const std::string_view v = head.substr(1);
    if (v.empty()) return {};
    // Steps back over blanks to the last byte of the chain, not of its head: for `$a->b->` with
    // the operator at 5, `$a` is typed as of byte 4.
    int64_t j = std::min<int64_t>(offset, static_cast<int64_t>(text.size())) - 1;
    while (j >= 0 && IsSpaceOrBreak(text[static_cast<size_t>(j)])) --j;
    std::shared_ptr<const infer::TypeGraph> own;
    if (graph == nullptr) {
      // `own` keeps the project's graph alive while the raw pointer is in use.
      own = project->TypeGraphFor(path);
      graph = own.get();
    }
    c = VariableClass(graph, v, j);
  } else {
    // A head without `$` is taken as a class name as it stands, with no namespace or import
    // applied.
    c = std::string(NoBackslash(TrimBlanks(head)));
  }
  // Each round replaces the class with that of the next property's type, and the first link
  // without a class ends the loop with an empty result.
  for (size_t i = 1; i < names.size() && !c.empty(); ++i) {
    c = ClassNameOfType(
        infer::PropertyTypeOf(types::MakeClassType(c), NoDollar(names[i]), project));
  }
  return c;
}

// Reads backwards and reverses at the end. For `$this->repo->` with offset 11 it takes `repo` from
// bytes 7 to 10, sees `->` at 5 and 6, takes `$this` from 0 to 4 and returns `$this`, `repo`. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> SplitArrowChain(std::string_view text, int64_t offset) {
  std::vector<std::string_view> names;
  if (offset < 1 || offset > static_cast<int64_t>(text.size())) return names;
  int64_t i = offset - 1;
  while (true) {
    while (i >= 0 && IsSpaceOrBreak(text[static_cast<size_t>(i)])) --i;
    const int64_t end = i + 1;
    while (i >= 0 && IsChainNameByte(text[static_cast<size_t>(i)])) --i;
    // No name characters before the operator means the link is not a plain name; the links already
    // gathered are dropped, since a chain without its true head would resolve wrongly.
    if (i + 1 == end) return {};
    names.push_back(text.substr(static_cast<size_t>(i + 1), static_cast<size_t>(end - i - 1)));
    while (i >= 0 && IsSpaceOrBreak(text[static_cast<size_t>(i)])) --i;
    if (i >= 1 && text[static_cast<size_t>(i)] == '>' && text[static_cast<size_t>(i - 1)] == '-') {
      i -= 2;
      continue;
    }
    break;
  }
  std::reverse(names.begin(), names.end());
  return names;
}

const ast::Node* MemberAccessObjectAt(const ast::Node* root, int64_t offset) {
  if (root == nullptr || offset < 0) return nullptr;
  const int64_t p = offset + 1;
  const ast::Node* best = nullptr;
  int64_t best_span = 0;
  // Accepts an access when the object ends before `p` and the member name ends at or after it, so
  // blanks between operator and name count too: object end 15, name 20 to 24 and `p` 17 match. A
  // node without a name position is measured by its whole range. The narrowest span wins, so a
  // name of width 4 beats a nameless node of width 20; on a tie the first one visited stays.
  const auto note = [&](const ast::Node* node, const ast::Node* object, const ast::Node* name) {
    const ast::Position* op = object != nullptr ? object->GetPosition() : nullptr;
    if (op == nullptr || op->EndPos >= p) return;
    const ast::Position* np = name != nullptr ? name->GetPosition() : nullptr;
    const ast::Position* span = np != nullptr ? np : node->GetPosition();
    if (span->EndPos < p) return;
    const int64_t width = int64_t{span->EndPos} - span->StartPos;
    if (best == nullptr || width < best_span) {
      best = object;
      best_span = width;
    }
  };
  WalkNodes(
      root,
      [p](const ast::Position* pos) {
        return pos != nullptr && pos->StartPos <= p && p <= pos->EndPos;
      },
      [&](const ast::Node* n) {
        if (const auto* call = ast::As<ast::ExprMethodCall>(n)) {
          note(n, call->Var, call->Method);
        } else if (const auto* fetch = ast::As<ast::ExprPropertyFetch>(n)) {
          note(n, fetch->Var, fetch->Property);
        }
        return true;
      });
  return best;
}

std::string ClassNameOfNodeType(const infer::TypeGraph* graph, const ast::Node* node) {
  const ast::Position* pos = node != nullptr ? node->GetPosition() : nullptr;
  if (graph == nullptr || pos == nullptr) return {};
  const infer::VertexIndex& index = graph->Index();
  // An exact vertex settles the matter even when its type names no class; falling through would
  // report the class of some neighbouring expression.
  if (const infer::TypeVertex* exact = index.Exact(pos->StartPos, pos->EndPos))
    return ClassNameOfType(exact->type);
  const infer::TypeVertex* v = index.InnermostAt(pos->EndPos);
  return v != nullptr ? ClassNameOfType(v->type) : std::string();
}

std::string ClassLikeNameAt(const Project* project, const std::string& path, std::string_view text,
                            int64_t offset) {
  const std::shared_ptr<const symbols::Scope> scope = ClassScopeAt(project, path, text, offset);
  // Climbs out of function and other scopes to the nearest class-like one, whose name is returned
  // even if empty, so an outer class is not reported in its place.
  for (const symbols::Scope* s = scope.get(); s != nullptr; s = s->parent) {
    if (s->kind != symbols::ScopeKind::kClass && s->kind != symbols::ScopeKind::kInterface &&
        s->kind != symbols::ScopeKind::kTrait && s->kind != symbols::ScopeKind::kEnum)
      continue;
    std::string_view name = s->fqcn;
    if (name.empty()) name = s->name;
    return std::string(NoBackslash(name));
  }
  return {};
}

}  // namespace phpq::lsp::lookups
