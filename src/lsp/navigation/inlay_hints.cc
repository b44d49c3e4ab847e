/*
 * Computes the inlay hints of a PHP document: parameter names at call arguments, and return types
 * after the parameter list of functions and methods that declare none. InlayHintsFor widens the
 * request to a block, answers from the hint cache if it can, and otherwise lets a HintWalk collect
 * hints from the parsed tree. The walk gets a type graph on first need, and DocumentStates can
 * keep that graph for later requests. A return type hint carries its insertion as encoded data,
 * which BuildResolvedInlayHint turns into a text edit. A stopped request answers cancelled and
 * stores no hints.
 */
#include "lsp/navigation/inlay_hints.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "base/text.h"
#include "infer/assignability.h"
#include "infer/infer_context.h"
#include "infer/member_refs.h"
#include "lsp/codec.h"
#include "lsp/document_paths.h"
#include "lsp/lookups/ranking.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/lookups/symbol_views.h"
#include "lsp/lookups/tree_walks.h"
#include "lsp/marshal.h"
#include "lsp/navigation/code_generation.h"
#include "lsp/navigation/inlay_hint_cache.h"
#include "lsp/text_positions.h"
#include "symbols/names.h"
#include "symbols/reference_collector.h"
#include "types/type_text.h"
#include "types/union.h"

namespace phpq::lsp::navigation {

// The JSON a return type hint carries in its data. EncodeInlayHintData writes it during the walk
// and DecodeInlayHintData reads it back when the hint is resolved, so both depend on these field
// names.
PHPQ_LSP_DECLARE_CODEC(ReturnTypeHintData)
#define PHPQ_RETURN_TYPE_HINT_DATA_FIELDS(X) \
  X(kind, "kind", kWhenSet) X(insert_text, "insertText", kWhenSet)
PHPQ_LSP_DEFINE_CODEC(ReturnTypeHintData, PHPQ_RETURN_TYPE_HINT_DATA_FIELDS, false)

namespace {

using lookups::Document;
using lookups::LookupEnv;
using lookups::Project;
using lookups::ProjectPtr;
using lookups::SymbolPtr;
using symbols::ScopeKind;
using symbols::SymbolKind;

bool IsClassLikeScope(ScopeKind kind) {
  return kind == ScopeKind::kClass || kind == ScopeKind::kInterface || kind == ScopeKind::kTrait ||
         kind == ScopeKind::kEnum;
}

std::string_view NoLeadingBackslash(std::string_view name) {
  if (name.starts_with('\\')) name.remove_prefix(1);
  return name;
}

// The lookup key of a member: the owner without its leading backslash, the separator, the member
// name. Overridden splits a method's fqcn at the same separator, so the two must agree.
std::string MemberKey(std::string_view owner, std::string_view member) {
  std::string key(NoLeadingBackslash(owner));
  key.append(symbols::kMemberSeparator).append(member);
  return key;
}

// Bytes from 0x80 up count as name bytes because PHP allows them in identifiers; without them a
// class name in UTF-8 would be cut in the middle.
bool IsNameByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '\\' || u >= 0x80;
}

// The type text with every namespaced class name shortened to its last
// segment (the label), or made fully qualified (the inserted text): a union
// or nullable keeps all of its members that way.
std::string RewriteClassNames(std::string_view text, bool qualify) {
  // For the label, `?\App\Foo|int` becomes `?Foo|int`: `?` and `|` are copied, `\App\Foo` is cut
  // after its last backslash and `int` has none to cut. With `qualify`, `App\Foo|null` becomes
  // `\App\Foo|null`.
  std::string out;
  out.reserve(text.size() + 4);
  size_t i = 0;
  while (i < text.size()) {
    if (!IsNameByte(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    size_t j = i;
    while (j < text.size() && IsNameByte(text[j])) ++j;
    std::string_view name = text.substr(i, j - i);
    i = j;
    if (name.find('\\') == std::string_view::npos) {
      out.append(name);
    } else if (qualify) {
      if (!name.starts_with('\\') && !IsKeywordType(name)) out.push_back('\\');
      out.append(name);
    } else {
      out.append(name.substr(name.rfind('\\') + 1));
    }
  }
  return out;
}

// The lookups of a method's documented return type: the project, or every
// project of its search scope.
class DocSource {
 public:
  DocSource(const LookupEnv& env, const ProjectPtr& project, const std::string& path)
      : project_(project) {
    // Without a project registry there is no search scope, and the lookups stay within the one
    // project.
    if (env.projects == nullptr) return;
    std::vector<ProjectPtr> scope = env.projects->SearchScope(path, project);
    std::vector<ProjectPtr> others;
    for (ProjectPtr& p : scope)
      if (p != project) others.push_back(std::move(p));
    // Made just when the scope holds a project besides this one; while it is unset, both lookups
    // go straight to the project.
    if (!others.empty()) multi_ = lookups::MultiWorkspaceSource::Make(project, others);
  }
  SymbolPtr LookupSymbol(std::string_view name) const {
    return multi_ ? multi_->LookupSymbol(name) : project_->LookupSymbol(name);
  }
  std::vector<SymbolPtr> MembersWithTraits(std::string_view name) const {
    return multi_ ? multi_->MembersWithTraits(name) : project_->MembersWithTraits(name);
  }

 private:
  // A reference, not a share of ownership: the caller's pointer must outlive this object. HintWalk
  // passes the one its document holds.
  const ProjectPtr& project_;
  std::optional<lookups::MultiWorkspaceSource> multi_;
};

// Hierarchy walks of one method's documented return type, with the depth
// bounded by the visited sets (user hierarchies may run in circles).
class DocReturnType {
 public:
  DocReturnType(const LookupEnv& env, const ProjectPtr& project, const std::string& path)
      : env_(env), project_(project), source_(env, project, path) {}

  // The documented return type of the method declared by `method` (a class
  // method node) from what its class inherits.
  types::Type Of(const ast::StmtClassMethod* method, std::string_view class_name) {
    if (class_name.empty()) return {};
    const std::string name = ClassNameOfNode(method->Name);
    if (name.empty()) return {};
    SymbolPtr decl = FindInheritedMethodDecl(class_name, name);
    std::unordered_set<std::string> seen;
    // `seen` spans the whole climb from override to override, while FindInheritedMethodDecl starts
    // a new visited set for each search.
    return ReturnTypeFromDoc(decl, seen, 0);
  }

 private:
  static constexpr int kMaxDepth = 64;

  SymbolPtr ClassSymbol(std::string_view name) const {
    if (SymbolPtr s = source_.LookupSymbol(name)) return s;
    return lookups::LookupVariableSymbol(env_, project_, name);
  }

  // The method as the class's parents, interfaces and traits declare it;
  // the class itself is not searched.
  SymbolPtr FindInheritedMethodDecl(std::string_view class_name, std::string_view method) {
    SymbolPtr cls = ClassSymbol(class_name);
    if (cls == nullptr) return nullptr;
    std::unordered_set<std::string> visited;
    // Marking the class itself as visited keeps a circular hierarchy from leading back to it and
    // returning the very method whose parents are being searched.
    visited.insert(base::AsciiLowerText(NoLeadingBackslash(class_name)));
    return SearchSupertypes(*cls, method, visited, 0);
  }

  SymbolPtr SearchSupertypes(const symbols::Symbol& cls, std::string_view method,
                             std::unordered_set<std::string>& visited, int depth) {
    // Depth first, and the first match wins: all that is reachable through a parent class is
    // searched before the interfaces, and those before the traits.
    for (const auto* names : {&cls.extends(), &cls.implements(), &cls.used_traits()}) {
      for (const std::string& n : *names) {
        if (SymbolPtr s = FindMethodInHierarchy(n, method, visited, depth + 1)) return s;
      }
    }
    return nullptr;
  }

  SymbolPtr FindMethodInHierarchy(std::string_view class_name, std::string_view method,
                                  std::unordered_set<std::string>& visited, int depth) {
    // Checked at each step, so a stop request ends a long climb early. The result is then the same
    // null as for a method not found; callers that care must ask the stop token again.
    if (depth > kMaxDepth || env_.stop.stop_requested()) return nullptr;
    const std::string_view name = NoLeadingBackslash(base::TrimAsciiSpace(class_name));
    // Class names are case-insensitive in PHP, hence the lowered key. A second visit returns null,
    // so an interface reached over two paths is searched once and a cycle ends.
    if (name.empty() || !visited.insert(base::AsciiLowerText(name)).second) return nullptr;
    for (const SymbolPtr& m : source_.MembersWithTraits(name)) {
      if (m != nullptr && m->kind == SymbolKind::kMethod && base::EqualsAsciiFold(m->name, method))
        return m;
    }
    // Neither the class nor its traits have the method, so the search goes on to its own
    // supertypes with the same visited set and depth; SearchSupertypes adds the one level.
    SymbolPtr cls = ClassSymbol(name);
    if (cls == nullptr) return nullptr;
    return SearchSupertypes(*cls, method, visited, depth);
  }

  // The method that `method` overrides, searched from its owner upwards.
  SymbolPtr Overridden(const symbols::Symbol& method) {
    std::string_view owner = method.owner_fqcn;
    // A symbol without an owner still names it in its fqcn, as the part before the last member
    // separator. With no separator there is no class to search from.
    if (owner.empty()) {
      const size_t sep = std::string_view(method.fqcn).rfind(symbols::kMemberSeparator);
      if (sep == std::string_view::npos) return nullptr;
      owner = std::string_view(method.fqcn).substr(0, sep);
    }
    return FindInheritedMethodDecl(owner, method.name);
  }

  types::Type ReturnTypeFromDoc(const SymbolPtr& symbol, std::unordered_set<std::string>& seen,
                                int depth) {
    if (symbol == nullptr || depth > kMaxDepth) return {};
    const std::string key =
        base::AsciiLowerText(NoLeadingBackslash(base::TrimAsciiSpace(symbol->fqcn)));
    // Each search upwards begins with a fresh visited set, so in a circular hierarchy two methods
    // could each be found as the one the other overrides. This set ends that loop.
    if (!seen.insert(key).second) return {};
    const std::string_view written = base::TrimAsciiSpace(symbol->return_type);
    // A method with no return type takes that of the method it overrides. A tentative one also
    // asks upwards first, but falls back to its own text: with `mixed` written and `int` found
    // above, the answer is `int`; with nothing found above, it is `mixed`.
    if (written.empty() || symbol->has_tentative_return_type) {
      types::Type inherited = ReturnTypeFromDoc(Overridden(*symbol), seen, depth + 1);
      if (inherited || written.empty()) return inherited;
    }
    return types::ParseTypeText(written);
  }

  const LookupEnv& env_;
  const ProjectPtr& project_;
  DocSource source_;
};

// One request's walk over one block.
class HintWalk {
 public:
  HintWalk(const LookupEnv& env, DocumentStates* states, const DocumentStore& documents,
           const Document& doc, uint64_t version, bool pending, int64_t block_start,
           int64_t block_end)
      : env_(env),
        states_(states),
        documents_(documents),
        doc_(doc),
        project_(doc.project()),
        root_(doc.root()),
        version_(version),
        pending_(pending),
        block_start_(block_start),
        block_end_(block_end) {}

  // False when the walk was stopped.
  bool Run() {
    bool stopped = false;
    // The walk also meets nodes that reach beyond the block, such as a call that begins above it
    // with arguments inside. The hint methods therefore check the offset of each argument or
    // parenthesis themselves.
    lookups::WalkNodesAround(root_, block_start_, block_end_, [&](const ast::Node* n) {
      if (!ParameterNameHints(n) || !ReturnTypeHint(n)) {
        stopped = true;
        return false;
      }
      return true;
    });
    // The second test catches a stop that came after the last node was handled; the list may then
    // lack hints and must not be stored as complete.
    return !stopped && !Stopped();
  }

  std::vector<InlayHint>& hints() { return hints_; }

 private:
  bool Stopped() const { return env_.stop.stop_requested(); }

  // Made at most once, on first need; null when stopped or none can be had.
  const infer::TypeGraph* Graph() {
    if (Stopped()) return nullptr;
    // A failed attempt is remembered too, so a null graph is not built again for each call in the
    // block.
    if (graph_tried_) return graph_.get();
    graph_tried_ = true;
    const std::string& path = doc_.path();
    // The tree is part of the question because the graph is asked by node pointer: a graph made
    // over another parse of the same text would not know this walk's nodes.
    if (states_ != nullptr) graph_ = states_->Get(path, version_, root_);
    if (graph_ == nullptr) {
      // For a pending document the graph is built from this walk's own tree and stored, so that
      // later requests for the same version and tree can take it from `states_`.
      if (pending_) {
        graph_ = infer::BuildTypeGraph(path, root_, project_.get(), /*lean=*/true);
        if (states_ != nullptr) states_->Put(path, version_, root_, graph_, &documents_);
      } else {
        auto cached = project_->FileCache().GetParse(path, project_->LexerPHPVersion());
        // The project's graph is asked for by path alone, so it is taken just when the project's
        // cached parse is the very object this document holds. Otherwise a graph is built here and
        // lives as long as the walk.
        if (cached && *cached == doc_.parsed()) graph_ = project_->TypeGraphFor(path);
        if (graph_ == nullptr)
          graph_ = infer::BuildTypeGraph(path, root_, project_.get(), /*lean=*/true);
      }
    }
    if (Stopped()) return nullptr;
    return graph_.get();
  }

  std::shared_ptr<const symbols::Scope> ScopeAt(int64_t offset) const {
    return project_->ScopeAt(doc_.path(), offset);
  }

  std::string ResolveInTree(const std::string& written, const ast::Node* at) const {
    const int64_t offset = at->GetPosition() != nullptr ? at->GetPosition()->StartPos : 0;
    std::string resolved =
        symbols::ResolveClassNameAtOffset(root_, &project_->Symbols(), written, offset);
    // A name that cannot be resolved is looked up as written.
    return resolved.empty() ? written : resolved;
  }

  SymbolPtr MethodOf(std::string_view cls, std::string_view method) const {
    if (SymbolPtr s = project_->FindMethod(cls, method)) return s;
    return lookups::LookupVariableSymbol(env_, project_, MemberKey(cls, method));
  }

  // Nothing is looked up when the class part gives no name. The class's own constructor is tried
  // first, in the project and then through LookupVariableSymbol.
  SymbolPtr ConstructorOf(const ast::ExprNew* e) const {
    const std::string cls = ClassOf(e->Class);
    if (cls.empty()) return nullptr;
    const std::string key = MemberKey(cls, "__construct");
    if (SymbolPtr s = project_->LookupSymbol(key)) return s;
    if (SymbolPtr s = lookups::LookupVariableSymbol(env_, project_, key)) return s;
    // A class without a constructor of its own is made by the one it
    // inherits from a parent or takes from a trait.
    return MethodOf(cls, "__construct");
  }

  // The callee of an instance method call; `stop` is set when the request
  // stopped while the graph was made.
  SymbolPtr InstanceCallee(const ast::ExprMethodCall* call, bool* stop) {
    const std::string method = ClassNameOfNode(call->Method);
    if (call->Var == nullptr || method.empty()) return nullptr;
    const infer::TypeGraph* graph = Graph();
    // A null graph has two causes: a stop, which must end the walk, or no graph to be had, which
    // costs just this hint.
    if (graph == nullptr) {
      *stop = Stopped();
      return nullptr;
    }
    types::Type receiver = graph->TypeOfVertex(call->Var);
    // When the receiver's node has no type in the graph, the innermost vertex at the offset where
    // the receiver ends is tried instead.
    if (!receiver && call->Var->GetPosition() != nullptr) {
      const auto end = static_cast<int32_t>(call->Var->GetPosition()->EndPos);
      if (const infer::TypeVertex* v = graph->Index().InnermostAt(end)) receiver = v->type;
    }
    if (!receiver) return nullptr;
    // A receiver of type `A|B` is tried class by class, and the first class that has the method
    // gives the parameter names. If `B` names them differently, the hints still follow `A`.
    for (const std::string& cls : infer::ClassNamesOfType(receiver)) {
      if (SymbolPtr s = MethodOf(cls, method)) return s;
    }
    return nullptr;
  }

  // The class a class part names: `self` and `static` the enclosing
  // class-like, `parent` the parent of the enclosing class (none in a
  // trait), any other name as resolved in the file.
  std::string ClassOf(const ast::Node* part) const {
    const std::string written = ClassNameOfNode(part);
    if (written.empty()) return {};
    const int64_t at = part->GetPosition() != nullptr ? part->GetPosition()->StartPos : 0;
    std::string cls;
    if (base::EqualsAsciiFold(written, "self") || base::EqualsAsciiFold(written, "static")) {
      // The walk upwards uses raw parent pointers, so this shared pointer must stay alive until
      // the loop ends.
      const auto scope = ScopeAt(at);
      // Scopes of functions or closures inside the class are passed over until the nearest
      // class-like is reached; outside any class the name stays empty and no callee is found.
      for (const symbols::Scope* s = scope.get(); s != nullptr; s = s->parent) {
        if (IsClassLikeScope(s->kind)) {
          cls = NoLeadingBackslash(s->fqcn);
          break;
        }
      }
    } else if (base::EqualsAsciiFold(written, "parent")) {
      const auto scope = ScopeAt(at);
      for (const symbols::Scope* s = scope.get(); s != nullptr; s = s->parent) {
        if (s->kind == ScopeKind::kClass || s->kind == ScopeKind::kTrait) {
          // A trait has no parent of its own.
          if (s->kind == ScopeKind::kTrait) break;
          SymbolPtr own = project_->LookupSymbol(NoLeadingBackslash(s->fqcn));
          // A class without a parent leaves the name empty, and the callers then give no hint.
          if (own != nullptr && !own->extends().empty()) cls = own->extends().front();
          break;
        }
      }
    } else {
      cls = ResolveInTree(written, part);
    }
    return cls;
  }

  SymbolPtr StaticCallee(const ast::ExprStaticCall* call) const {
    const std::string method = ClassNameOfNode(call->Call);
    if (method.empty()) return nullptr;
    const std::string cls = ClassOf(call->Class);
    if (cls.empty()) return nullptr;
    return MethodOf(cls, method);
  }

  // False asks the walk to stop.
  bool ParameterNameHints(const ast::Node* node) {
    if (Stopped()) return false;
    const ast::NodeList* args = nullptr;
    SymbolPtr callee;
    if (const auto* e = ast::As<ast::ExprNew>(node)) {
      args = &e->Arguments;
      // The callee is looked up just for calls with arguments, since a call without any has
      // nothing to label and the lookup may need the type graph.
      if (!args->empty()) callee = ConstructorOf(e);
    } else if (const auto* m = ast::As<ast::ExprMethodCall>(node)) {
      args = &m->Arguments;
      if (!args->empty()) {
        bool stop = false;
        callee = InstanceCallee(m, &stop);
        if (stop) return false;
      }
    } else if (const auto* f = ast::As<ast::ExprFunctionCall>(node)) {
      args = &f->Arguments;
      const std::string name = ClassNameOfNode(f->Function);
      if (!args->empty() && !name.empty() && f->Function->GetPosition() != nullptr) {
        callee = ResolveCalledFunction(doc_, f->Function->GetPosition()->StartPos, name);
      }
    } else if (const auto* s = ast::As<ast::ExprStaticCall>(node)) {
      args = &s->Arguments;
      if (!args->empty()) callee = StaticCallee(s);
    } else {
      return true;
    }
    // An unknown callee is no reason to stop: true lets the walk go on to the nodes that follow.
    if (callee == nullptr || callee->params.empty() || args == nullptr || args->empty())
      return true;
    const std::vector<symbols::ParamInfo>& params = callee->params;
    for (size_t i = 0; i < args->size(); ++i) {
      if (Stopped()) return false;
      // A variadic parameter takes all the remaining arguments, and surplus arguments have no
      // parameter. Calling `f($a, ...$rest)` as `f(1, 2, 3)` therefore labels the `1` alone.
      if (i >= params.size() || params[i].variadic) break;
      const auto* arg = ast::As<ast::Argument>((*args)[i]);
      if (arg == nullptr) continue;
      // The source already names the parameter here. The loop goes on, as a later argument may
      // still begin an unpacking that ends it.
      if (arg->ParameterNameToken != nullptr) continue;
      // After an unpacked argument the positions of the others are unknown.
      if (arg->EllipsisToken != nullptr) break;
      const ast::Position* p = arg->GetPosition();
      if (p == nullptr || p->StartPos < block_start_ || p->StartPos > block_end_) continue;
      InlayHint hint;
      // Parser lines count from 1 and protocol lines from 0. The column is counted in UTF-16
      // units, so it cannot be taken from the byte offset directly.
      hint.position = {p->StartLine - 1, Utf16Column(doc_.text(), p->StartPos)};
      hint.label = params[i].name + ":";
      hint.kind = 2;
      hint.padding_right = true;
      hints_.push_back(std::move(hint));
    }
    return true;
  }

  // False asks the walk to stop.
  bool ReturnTypeHint(const ast::Node* node) {
    if (Stopped()) return false;
    const lexer::Token* close = nullptr;
    const auto* method = ast::As<ast::StmtClassMethod>(node);
    if (method != nullptr) {
      // Skipped are methods that declare a type, those without a body (abstract and interface
      // methods have nothing to infer from), and the magic methods listed in
      // IsFixedReturnMagicMethod.
      if (method->ReturnType != nullptr || method->CloseParenToken == nullptr ||
          method->Stmt == nullptr || ast::As<ast::StmtNop>(method->Stmt) != nullptr ||
          IsFixedReturnMagicMethod(ClassNameOfNode(method->Name)))
        return true;
      close = method->CloseParenToken;
    } else if (const auto* f = ast::As<ast::StmtFunction>(node)) {
      if (f->ReturnType != nullptr || f->CloseParenToken == nullptr) return true;
      close = f->CloseParenToken;
    } else {
      return true;
    }
    const int64_t close_start = close->Pos.StartPos;
    // The hint belongs to the block that holds the closing parenthesis, not the `function`
    // keyword. This test comes before Graph(), so functions outside the block cost no type graph.
    if (close_start < block_start_ || close_start > block_end_) return true;
    const infer::TypeGraph* graph = Graph();
    if (graph == nullptr) return !Stopped();
    types::Type type = InferredReturnType(*graph, node);
    std::string class_name;
    if (method != nullptr && node->GetPosition() != nullptr) {
      class_name = EnclosingClassName(project_.get(), doc_.path(), node->GetPosition()->StartPos);
      if (!doc_types_) doc_types_.emplace(env_, project_, doc_.path());
      types::Type doc = doc_types_->Of(method, class_name);
      // The documented type wins when nothing was inferred or when the inferred type is not
      // assignable to it; otherwise the inferred one stays. For functions there is no such lookup,
      // and `class_name` stays empty.
      if (doc && (!type || !infer::IsAssignable(type, doc, project_.get()))) type = doc;
    }
    if (!type || type.Is(types::TypeKind::kUnknown)) return true;
    if (method != nullptr) {
      if (const auto* ct = type.As<types::ClassType>()) {
        const std::string_view fqcn = NoLeadingBackslash(ct->fqcn);
        const std::string lower = base::AsciiLowerText(fqcn);
        // In a method of `App\Foo` an inferred `App\Foo` is shown as `self`, or as `static` when
        // the method's own symbol has that return type. A union such as `App\Foo|null` is no
        // ClassType and keeps the class name.
        if (lower != "self" && lower != "parent" && lower != "static" && !class_name.empty() &&
            base::EqualsAsciiFold(NoLeadingBackslash(class_name), fqcn)) {
          type = types::MakeClassType(std::string(kSelfKeyword));
          const SymbolPtr own =
              project_->LookupSymbol(MemberKey(class_name, ClassNameOfNode(method->Name)));
          if (own != nullptr &&
              base::EqualsAsciiFold(base::TrimAsciiSpace(own->return_type), kStaticKeyword))
            type = types::MakeClassType(std::string(kStaticKeyword));
        }
      }
    }
    std::string text = type.TypeString();
    if (text.empty() || text == kMixedType) return true;
    if (text.starts_with('(')) text = std::string(kCallableType);
    InlayHint hint;
    // One past the parenthesis, so that the inserted text follows it directly: `function f()`
    // becomes `function f(): int`.
    hint.position = {close->Pos.StartLine - 1, Utf16Column(doc_.text(), close_start + 1)};
    hint.label = ": " + RewriteClassNames(text, false);
    hint.kind = 1;
    // Only a declaration PHP accepts at the project's level is inserted: a
    // documented `string[]` becomes `array`, and a type no declaration can
    // name (`resource`) inserts nothing.
    const std::string native = NativeTypeHintOf(text, project_->LexerPHPVersion(), true);
    // Without a native form the hint is still shown, but it carries no data and resolving it adds
    // no edit.
    if (!native.empty()) {
      hint.data.bytes = EncodeInlayHintData(
          {std::string(kReturnTypeInsertKind), ": " + RewriteClassNames(native, true)});
    }
    hints_.push_back(std::move(hint));
    return true;
  }

  static types::Type InferredReturnType(const infer::TypeGraph& graph, const ast::Node* node) {
    infer::ReturnTypeSet set = graph.ReturnTypesOf(node);
    // Three outcomes: known types are joined into a union; no types and no `return` with a value
    // means `void`; a value of unknown type gives an empty type, so that the hint depends on what
    // is documented.
    if (!set.Types.empty()) {
      types::Type u = types::NewUnion(set.Types);
      return u.Is(types::TypeKind::kUnknown) ? types::Type() : u;
    }
    if (!set.HasValueReturn) return types::MakeSimpleType("void");
    return {};
  }

  const LookupEnv& env_;
  DocumentStates* states_;
  const DocumentStore& documents_;
  const Document& doc_;
  const ProjectPtr& project_;
  const ast::Node* root_;
  const uint64_t version_;
  const bool pending_;
  const int64_t block_start_;
  const int64_t block_end_;
  bool graph_tried_ = false;
  std::shared_ptr<const infer::TypeGraph> graph_;
  // Made on the first method without a declared return type.
  std::optional<DocReturnType> doc_types_;
  std::vector<InlayHint> hints_;
};

}  // namespace

std::shared_ptr<const infer::TypeGraph> DocumentStates::Get(const std::string& path,
                                                            uint64_t version,
                                                            const void* root) const {
  std::lock_guard lock(mu_);
  auto it = entries_.find(path);
  // `root` is compared as an address and never followed. A graph for the same version but another
  // tree is refused, because its nodes are not the caller's.
  if (it == entries_.end() || it->second.version != version || it->second.root != root)
    return nullptr;
  return it->second.graph;
}

void DocumentStates::Put(const std::string& path, uint64_t version, const void* root,
                         std::shared_ptr<const infer::TypeGraph> graph,
                         const DocumentStore* documents) {
  // Whether the documents are open is asked before the lock: the store has
  // locks of its own.
  std::vector<std::string> closed;
  // Putting a graph also clears out the entries of documents that are no longer open. Without a
  // document store nothing is cleared, and entries leave just by being replaced under the same
  // path.
  if (documents != nullptr) {
    std::vector<std::string> keys;
    {
      std::lock_guard lock(mu_);
      for (const auto& [key, entry] : entries_)
        if (key != path) keys.push_back(key);
    }
    for (std::string& key : keys)
      if (documents->OpenText(key) == nullptr) closed.push_back(std::move(key));
  }
  std::lock_guard lock(mu_);
  // The lock was released while the store was asked, so an entry may have been replaced since;
  // erasing it merely means that its graph is built again.
  for (const std::string& key : closed) entries_.erase(key);
  // One entry per path: a newer version or tree replaces the older graph. Readers that already
  // hold the old one keep it alive through their shared pointer.
  entries_[path] = {version, root, std::move(graph)};
}

size_t DocumentStates::Size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

Range InlayBlockOf(const Range& range) {
  if (range.end.line < range.start.line) return range;
  Range block;
  block.start = {range.start.line / kInlayBlockLines * kInlayBlockLines, 0};
  block.end = {
      std::max((range.end.line / kInlayBlockLines + 1) * kInlayBlockLines, range.end.line + 1), 0};
  return block;
}

InlayHintAnswer InlayHintsFor(const LookupEnv& env, DocumentStore& documents,
                              DocumentStates* states, const std::string& uri, const Range& range) {
  InlayHintAnswer answer;
  // Clears what was gathered, so that a cancelled answer carries no partial list. The plain
  // `return answer` exits below mean that there is nothing to show, which is not a cancellation.
  auto stopped = [&] {
    answer.hints.clear();
    answer.cancelled = true;
    return answer;
  };
  if (env.stop.stop_requested()) return stopped();
  const std::string path = UriToPath(uri);
  if (path.empty() || env.projects == nullptr) return answer;
  ProjectPtr project = env.projects->ProjectFor(path);
  if (project == nullptr) return answer;
  const Text text = lookups::ReadDocumentText(env, path);
  if (text == nullptr) return answer;
  if (env.stop.stop_requested()) return stopped();
  const int64_t start = OffsetAt(*text, range.start.line, range.start.character);
  const int64_t end = OffsetAt(*text, range.end.line, range.end.character);
  // An empty or inverted range ends here, before the cache is asked or anything is parsed.
  if (start >= end) return answer;
  const Range block = InlayBlockOf(range);
  // Asked for the whole block, since the cache knows exact ranges only; the answer is then cut
  // down to the request. On a miss, `cached.version` still holds the version that the walk and the
  // store below use.
  CacheLookup<std::vector<InlayHint>> cached = GetInlayHints(documents, uri, block);
  if (cached.hit) {
    answer.hints = HintsInside(cached.value, range);
    answer.cache_hit = true;
    return answer;
  }
  const bool pending = documents.IsPending(path);
  const int64_t block_start = OffsetAt(*text, block.start.line, block.start.character);
  const int64_t block_end = OffsetAt(*text, block.end.line, block.end.character);
  if (block_start >= block_end) return answer;
  Document doc(env, project, path, *text);
  const parsecache::ParsedFilePtr& parsed = doc.parsed();
  const bool incomplete = parsed == nullptr || !parsed->errors.empty();
  if (env.stop.stop_requested()) return stopped();
  // Without a tree there is nothing to walk. While an edit is pending, hints of an older version
  // may stand in, provided the line count is unchanged; otherwise the answer is empty.
  if (parsed == nullptr || parsed->root == nullptr) {
    if (pending) {
      CacheLookup<std::vector<InlayHint>> stale = GetStaleInlayHints(documents, uri, block);
      if (stale.hit) answer.hints = HintsInside(stale.value, range);
    }
    return answer;
  }
  HintWalk walk(env, states, documents, doc, cached.version, pending, block_start, block_end);
  if (!walk.Run()) return stopped();
  // Copied out before the full list is moved into the cache below; the other way round the answer
  // would be cut from a moved-from vector.
  std::vector<InlayHint> filtered = HintsInside(walk.hints(), range);
  // A parse with errors can lose calls and functions. The older list is taken if it has more hints
  // inside the request: with 3 found now and 8 kept from before, the 8 are shown. The result is
  // not stored, so the next request computes again.
  if (incomplete) {
    CacheLookup<std::vector<InlayHint>> stale = GetStaleInlayHints(documents, uri, block);
    if (stale.hit) {
      std::vector<InlayHint> kept = HintsInside(stale.value, range);
      if (kept.size() > filtered.size()) filtered = std::move(kept);
    }
  } else {
    // Stores the hints of the whole block, not just the requested part. If the document changed
    // during the walk, the version no longer matches and the list is dropped, though this request
    // still answers with it.
    PutInlayHints(documents, uri, cached.version, block, std::move(walk.hints()));
  }
  answer.hints = std::move(filtered);
  return answer;
}

std::optional<ReturnTypeHintData> DecodeInlayHintData(const RawJson& data) {
  if (data.empty()) return std::nullopt;
  ReturnTypeHintData out;
  // UnmarshalJSON returns an error, so a true result means that the data could not be read.
  if (UnmarshalJSON(data.bytes, &out)) return std::nullopt;
  return out;
}

std::string EncodeInlayHintData(const ReturnTypeHintData& data) {
  auto json = MarshalJSON(data);
  return json ? *json : std::string();
}

InlayHint BuildResolvedInlayHint(InlayHint hint) {
  // A hint that already has edits comes back unchanged, so resolving twice does not insert the
  // type twice.
  if (!hint.text_edits.empty() || hint.data.empty()) return hint;
  auto data = DecodeInlayHintData(hint.data);
  if (!data || data->kind != kReturnTypeInsertKind || data->insert_text.empty()) return hint;
  TextEdit edit;
  // Start and end are the same position, which makes the edit a pure insertion that replaces no
  // text.
  edit.range.start = hint.position;
  edit.range.end = hint.position;
  edit.new_text = data->insert_text;
  hint.text_edits.push_back(std::move(edit));
  return hint;
}

// Also used for method and function names. A single name part gives its value directly; other
// nodes go through NameText.
std::string ClassNameOfNode(const ast::Node* node) {
  if (const auto* part = ast::As<ast::NameNamePart>(node)) return std::string(part->Value);
  return ast::NameText(node);
}

// `?Foo` gives `Foo` and `?int` gives an empty string. The text is not split, so a union such as
// `Foo|null` comes back whole.
std::string ClassNameOfTypeText(std::string_view text) {
  if (text.starts_with('?')) text.remove_prefix(1);
  static constexpr std::array<std::string_view, 13> kBuiltins = {
      "",     "int",   "bool",  "null",  "float",    "string",  "unknown",
      "void", "mixed", "array", "never", "iterable", "callable"};
  for (std::string_view b : kBuiltins)
    if (text == b) return {};
  return std::string(text);
}

bool IsKeywordType(std::string_view text) {
  static constexpr std::array<std::string_view, 17> kKeywords = {
      "mixed", "never", "parent",   "static",   "self",   "void",  "int",  "float", "string",
      "bool",  "array", "callable", "iterable", "object", "false", "true", "null"};
  // PHP reads these words without regard to case, so `String` and `string` are both keywords.
  // Entries in the table must stay in lower case to match.
  const std::string lower = base::AsciiLowerText(text);
  for (std::string_view k : kKeywords)
    if (lower == k) return true;
  return false;
}

// ReturnTypeHint skips these methods. PHP accepts no return type on a constructor or destructor,
// for one, so an inserted `: void` there would not compile. Table entries must be in lower case,
// as the name is lowered first.
bool IsFixedReturnMagicMethod(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kFixed = {"__construct", "__destruct", "__clone",
                                                             "__tostring",  "__isset",    "__unset",
                                                             "__set",       "__wakeup"};
  const std::string lower = base::AsciiLowerText(name);
  for (std::string_view f : kFixed)
    if (lower == f) return true;
  return false;
}

std::string EnclosingClassName(const Project* project, const std::string& path, int64_t offset) {
  if (project == nullptr || path.empty()) return {};
  const auto scope = project->ScopeAt(path, offset);
  for (const symbols::Scope* s = scope.get(); s != nullptr; s = s->parent) {
    if (IsClassLikeScope(s->kind)) {
      std::string_view name = s->fqcn;
      // A scope without a qualified name falls back to its plain one. The result is copied into a
      // string because the view points into the scope, which is released on return.
      if (name.empty()) name = s->name;
      return std::string(NoLeadingBackslash(name));
    }
  }
  return {};
}

SymbolPtr LookupFunctionSymbol(const LookupEnv& env, const ProjectPtr& project,
                               std::string_view name) {
  if (name.empty() || project == nullptr) return nullptr;
  // The kind is tested at each step because a lookup by name may return another sort of symbol;
  // such a match is passed over and the next source is tried.
  if (SymbolPtr s = project->LookupSymbol(name); s != nullptr && s->kind == SymbolKind::kFunction)
    return s;
  if (SymbolPtr s = lookups::LookupVariableSymbol(env, project, name);
      s != nullptr && s->kind == SymbolKind::kFunction)
    return s;
  // A qualified name means one function only, so it ends here. Matching on the last segment, or a
  // builtin, is left to names without a backslash.
  if (name.find('\\') != std::string_view::npos) return nullptr;
  for (const SymbolPtr& s : project->LookupSymbolByShortNameCandidates(name))
    if (s != nullptr && s->kind == SymbolKind::kFunction) return s;
  return lookups::LookupBuiltinFunction(env, project.get(), name);
}

SymbolPtr ResolveCalledFunction(const Document& doc, int64_t offset, std::string_view name) {
  if (name.empty() || doc.project() == nullptr) return nullptr;
  const lookups::FunctionName fn = lookups::ResolveFunctionName(doc, name, offset);
  if (fn.resolved.empty()) return nullptr;
  // In PHP an unqualified call in a namespace means the namespaced function first and the global
  // one second. `strlen` in `App` is tried as `App\strlen`, then as `strlen`.
  if (SymbolPtr s = LookupFunctionSymbol(doc.env(), doc.project(), fn.resolved)) return s;
  const std::string_view bare = NoLeadingBackslash(base::TrimAsciiSpace(name));
  // When the resolved name already equals the bare one, as in a file without a namespace, a second
  // lookup would just repeat the first.
  if (fn.global_fallback && !bare.empty() && !base::EqualsAsciiFold(bare, fn.resolved))
    return LookupFunctionSymbol(doc.env(), doc.project(), bare);
  return nullptr;
}

}  // namespace phpq::lsp::navigation
