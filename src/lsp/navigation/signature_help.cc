/*
 * Finds the call around a cursor, resolves its callee to one symbol and answers with that symbol's
 * signature and the active parameter. FindSignatureHelp first hands the call node of the syntax
 * tree to CallNode; when that gives no callee, it scans the text and goes through Context. Both
 * routes end in FunctionCall, Constructor or Method, where an empty class name means unknown and
 * gives a null symbol. Resolver holds a reference to the Document and a plain project pointer, so
 * both must outlive it.
 */
#include "lsp/navigation/signature_help.h"

#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "base/text.h"
#include "infer/type_graph.h"
#include "lsp/lookups/doc_comments.h"
#include "lsp/lookups/locations.h"
#include "lsp/lookups/ranking.h"
#include "lsp/lookups/receiver_class.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/lookups/tree_walks.h"
#include "lsp/marshal.h"
#include "lsp/navigation/definition.h"
#include "lsp/navigation/signature_help_scan.h"
#include "lsp/text_positions.h"
#include "symbols/names.h"

namespace phpq::lsp::navigation {
namespace {

using lookups::Document;
using lookups::SymbolPtr;
using symbols::ScopeKind;

// Drops one leading backslash, so that "\App\Foo" and "App\Foo" compare equal.
std::string_view NoBackslash(std::string_view s) { return s.starts_with('\\') ? s.substr(1) : s; }

// A name node as written: a fully qualified one keeps its backslash.
std::string WrittenName(const ast::Node* node) {
  std::string name = ast::NameText(node);
  // Without the backslash, "\App\Foo" would be taken as relative to the current namespace when
  // StaticClass resolves it.
  if (!name.empty() && ast::As<ast::NameFullyQualified>(node) != nullptr) name.insert(0, "\\");
  return name;
}

// A missing node or position gives offset 0, not a negative marker, so the result cannot tell
// "unknown" from the start of the file.
int64_t StartOf(const ast::Node* node) {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  return p != nullptr ? p->StartPos : 0;
}

// Turns a call of the tree or of the text into the symbol it calls.
class Resolver {
 public:
  explicit Resolver(const Document& doc) : doc_(doc), project_(doc.project().get()) {
    // Offsets of the graph are those of the indexed text only.
    if (lookups::DocumentGraph g = lookups::DocumentTypeGraph(doc); g.of_text) graph_ = g.graph;
  }

  // Null for other node kinds and for callees without a usable name; the caller then tries the
  // text scan.
  SymbolPtr CallNode(const ast::Node* node) {
    if (const auto* c = ast::As<ast::ExprFunctionCall>(node)) {
      if (ast::NameText(c->Function).empty()) return nullptr;
      return FunctionCall(StartOf(c->Function));
    }
    if (const auto* c = ast::As<ast::ExprNew>(node))
      return Constructor(WrittenName(c->Class), StartOf(c->Class));
    if (const auto* c = ast::As<ast::ExprMethodCall>(node)) {
      const std::string method = ast::NameText(c->Method);
      const ast::Position* receiver = c->Var != nullptr ? c->Var->GetPosition() : nullptr;
      if (method.empty() || receiver == nullptr) return nullptr;
      // The type is asked for where the receiver ends: in "$a->b()->c()" its start is also the
      // start of "$a", whose type is not the one "c" is called on.
      return Method(ClassTypeAt(receiver->EndPos), method);
    }
    if (const auto* c = ast::As<ast::ExprStaticCall>(node)) {
      const std::string cls = WrittenName(c->Class);
      const std::string method = ast::NameText(c->Call);
      if (cls.empty() || method.empty()) return nullptr;
      return Method(StaticClass(cls, StartOf(c->Class)), method);
    }
    return nullptr;
  }

  SymbolPtr Context(const CallContext& call) {
    switch (call.kind) {
      case CallKind::kFunction:
        return FunctionCall(call.name_start);
      case CallKind::kMethod: {
        if (call.receiver_end < 0) return nullptr;
        // Three sources in turn: the graph's type at the receiver's end, the chain before the
        // arrow, then the receiver's own text. Each is tried only while the class is still empty,
        // and a negative arrow skips the second.
        std::string cls = ClassTypeAt(call.receiver_end);
        if (cls.empty() && call.arrow >= 0) {
          cls = lookups::ReceiverClassOfChain(project_, doc_.path(), doc_.text(), call.arrow,
                                              graph_.get());
        }
        if (cls.empty()) cls = ReceiverTypeOfText(call.receiver, call.receiver_end, call.paren);
        return Method(cls, call.name);
      }
      case CallKind::kStatic:
        // The parenthesis serves as the position, which is enough to find the class around the
        // call for self, static and parent.
        return Method(StaticClass(call.class_text, call.paren), call.name);
      case CallKind::kNew:
        return Constructor(call.class_text, call.paren);
    }
    return nullptr;
  }

 private:
  // The function a name at `name_start` followed by "(" calls: resolved in
  // its namespace and imports, an unqualified one falling back to the
  // global function.
  SymbolPtr FunctionCall(int64_t name_start) {
    lookups::SymbolListLease targets;
    lookups::FunctionCallTargets(doc_, name_start, *targets);
    return targets->empty() ? nullptr : targets->front();
  }

  // The constructor PHP calls, the class's own or an inherited one; never
  // one that a `@mixin` class lends, whose methods are only forwarded calls.
  SymbolPtr Constructor(std::string_view class_text, int64_t position) {
    if (class_text.empty()) return nullptr;
    std::string cls = StaticClass(class_text, position);
    std::unordered_set<std::string> visited;
    // Parents are walked only to get past a lent constructor. If B extends A and a mixin lends B a
    // constructor, that one is rejected and A is asked next; a plain miss returns null at once.
    // The lowercased names in the set end the loop when classes extend each other in a circle.
    while (!cls.empty() && visited.insert(base::AsciiLowerText(cls)).second) {
      SymbolPtr s = Method(cls, kConstructorName);
      if (s == nullptr || DeclaredInHierarchy(*s, cls)) return s;
      cls = ParentOf(cls);
    }
    return nullptr;
  }

  // Whether the class, one of its parents or a trait declares the method.
  bool DeclaredInHierarchy(const symbols::Symbol& method, const std::string& cls) const {
    const std::string_view owner = NoBackslash(method.owner_fqcn);
    // A method without an owner counts as declared here.
    if (owner.empty() || base::EqualsAsciiFold(owner, NoBackslash(cls)) ||
        lookups::ClassExtends(*project_, owner, cls))
      return true;
    // In PHP a trait is used, not extended, so the owner's kind decides here.
    const SymbolPtr declaring = project_->LookupSymbol(owner);
    return declaring != nullptr && declaring->kind == symbols::SymbolKind::kTrait;
  }

  // Empty for an unknown class or one without a parent, which ends the walk in Constructor.
  std::string ParentOf(const std::string& cls) const {
    const SymbolPtr c = project_->LookupSymbol(cls);
    if (c == nullptr || c->extends().empty()) return {};
    return std::string(NoBackslash(c->extends().front()));
  }

  // The project's symbols win over the built-in ones. Built-ins are looked up by a joined class
  // and member key, so the kind is checked to let only methods through.
  SymbolPtr Method(const std::string& cls, std::string_view method) {
    if (cls.empty() || method.empty()) return nullptr;
    if (SymbolPtr s = project_->FindMethod(cls, method)) return s;
    SymbolPtr s = lookups::LookupBuiltin(
        doc_.env(), project_, cls + std::string(symbols::kMemberSeparator) + std::string(method));
    return s != nullptr && s->kind == symbols::SymbolKind::kMethod ? s : nullptr;
  }

  std::string ClassTypeAt(int64_t offset) const {
    if (graph_ == nullptr) return {};
    const infer::TypeVertex* v = graph_->InnermostVertexAt(static_cast<int32_t>(offset));
    return v != nullptr ? lookups::ClassNameOfType(v->type) : std::string();
  }

  // The name comes without its "$".
  std::string VariableClassAt(std::string_view name, int64_t offset) const {
    if (graph_ == nullptr) return {};
    const infer::VarTypeResult r = graph_->VarTypeAt(name, static_cast<int32_t>(offset));
    return r.found ? lookups::ClassNameOfType(r.type) : std::string();
  }

  std::shared_ptr<const symbols::Scope> ScopeAt(int64_t offset) const {
    return lookups::ClassScopeAt(project_, doc_.path(), doc_.text(), offset);
  }

  // The first class or trait scope outward: the one whose parent counts.
  static const symbols::Scope* ClassOrTraitScope(const symbols::Scope* s) {
    // Function and other scopes in between are skipped, so an offset deep in a method body still
    // reaches its class.
    for (; s != nullptr; s = s->parent) {
      if (s->kind == ScopeKind::kClass || s->kind == ScopeKind::kTrait) return s;
    }
    return nullptr;
  }

  static std::string ScopeName(const symbols::Scope* s) {
    if (s == nullptr) return {};
    const std::string_view full = s->fqcn.empty() ? s->name.view() : s->fqcn.view();
    return std::string(NoBackslash(full));
  }

  std::string EnclosingClass(int64_t offset) const {
    return lookups::ClassLikeNameAt(project_, doc_.path(), doc_.text(), offset);
  }

  std::string ParentClass(int64_t offset) const {
    // The shared pointer stays in a local because ClassOrTraitScope returns a raw pointer into the
    // chain it keeps alive.
    auto scope = ScopeAt(offset);
    const std::string cls = ScopeName(ClassOrTraitScope(scope.get()));
    if (cls.empty()) return {};
    SymbolPtr s = project_->LookupSymbol(cls);
    if (s == nullptr || s->extends().empty()) return {};
    return std::string(NoBackslash(s->extends().front()));
  }

  std::string ReceiverTypeOfText(std::string_view receiver, int64_t receiver_end, int64_t paren) {
    receiver = base::TrimAsciiSpace(receiver);
    if (base::EqualsAsciiFold(receiver, "self") || base::EqualsAsciiFold(receiver, "static"))
      return EnclosingClass(paren);
    // The type at the receiver is preferred, then the one at the parenthesis; without either, the
    // class around the call stands in, which needs no graph.
    if (base::EqualsAsciiFold(receiver, "this") || base::EqualsAsciiFold(receiver, "$this")) {
      if (std::string cls = VariableClassAt(infer::kThisName, receiver_end); !cls.empty())
        return cls;
      if (std::string cls = VariableClassAt(infer::kThisName, paren); !cls.empty()) return cls;
      return EnclosingClass(paren);
    }
    if (base::EqualsAsciiFold(receiver, "parent")) return ParentClass(paren);
    // A lone "$" names no variable and falls through to the empty result.
    if (receiver.starts_with('$') && receiver.size() > 1) {
      const std::string_view name = receiver.substr(1);
      if (std::string cls = VariableClassAt(name, paren); !cls.empty()) return cls;
      return VariableClassAt(name, receiver_end);
    }
    return {};
  }

  // The keywords are handled before name resolution, since they depend on the position and not on
  // imports. For "static" the enclosing class is taken, though at run time it may be a subclass.
  std::string StaticClass(std::string_view text, int64_t position) {
    text = base::TrimAsciiSpace(text);
    if (base::EqualsAsciiFold(text, "self") || base::EqualsAsciiFold(text, "static"))
      return EnclosingClass(position);
    if (base::EqualsAsciiFold(text, "parent")) return ParentClass(position);
    auto scope = project_->ScopeAt(doc_.path(), position);
    return lookups::ResolveClassNameInScope(project_, doc_.root(), scope.get(), text);
  }

  const Document& doc_;
  lookups::Project* project_;
  // Null when the graph does not match the text; type lookups then return empty and callers fall
  // back on scopes.
  std::shared_ptr<const infer::TypeGraph> graph_;
};

}  // namespace

SignatureHelpAnswer FindSignatureHelp(const lookups::LookupEnv& env, const std::string& path,
                                      int64_t line, int64_t character) {
  SignatureHelpAnswer answer;
  if (env.projects == nullptr || path.empty()) return answer;
  lookups::ProjectPtr project = env.projects->ProjectFor(path);
  if (project == nullptr) return answer;
  // The outcome of the wait is not looked at: the request goes on with what is indexed by then.
  // The stop request is checked afterwards because the wait may have taken a while.
  if (!project->IsReady())
    env.projects->WaitProjectReady(project, std::chrono::steady_clock::now() + kIndexWait);
  if (env.stop.stop_requested()) {
    answer.cancelled = true;
    return answer;
  }
  const Text text = lookups::ReadDocumentText(env, path);
  if (text == nullptr) return answer;
  const int64_t offset = OffsetAt(*text, line, character);
  if (lookups::IsInlineHTMLAt(*text, offset)) return answer;
  Document doc(env, project, path, *text);
  Resolver resolver(doc);
  SymbolPtr callee;
  int64_t argument = 0;
  if (const std::optional<CallAt> call = FindCallAt(doc.root(), offset)) {
    callee = resolver.CallNode(call->call);
    argument = call->argument;
  }
  // Also reached when the tree had a call whose callee stayed unresolved. The argument index is
  // then replaced by the scan's comma count, so it always belongs to the route that found the
  // callee: two commas before the cursor mean index 2, the third argument.
  if (callee == nullptr) {
    if (const std::optional<CallContext> call = ScanCallContext(*text, offset)) {
      callee = resolver.Context(*call);
      argument = call->commas;
    }
  }
  if (callee == nullptr) return answer;
  // The callee may be declared in another file, so its doc comment is read through the environment
  // by path.
  const lookups::FileTextReader reader = [&env](std::string_view p) {
    return lookups::ReadDocumentText(env, p);
  };
  SignatureHelp help;
  help.signatures.push_back(
      SignatureInformationOf(*callee, lookups::SymbolDocComment(project.get(), *callee, reader)));
  // The parameter count goes along because a call may pass more arguments than the callee
  // declares.
  help.active_parameter = ActiveParameter(argument, callee->params.size());
  answer.help = std::move(help);
  return answer;
}

// A cancelled answer has no help and also gives "null", as does a failed encoding, so a caller
// that treats cancellation differently must check the flag first.
std::string SignatureHelpJson(const SignatureHelpAnswer& answer) {
  if (!answer.help) return "null";
  auto json = MarshalJSON(*answer.help);
  return json ? *json : std::string("null");
}

}  // namespace phpq::lsp::navigation
