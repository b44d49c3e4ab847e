// The statement walk of a type-graph build: namespace, class and import
// state, function bodies with their parameters, inline @var annotations, and
// the scopes of branches, loops and try.
#include <optional>
#include <utility>
#include <vector>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "base/text.h"
#include "infer/assignability.h"
#include "infer/branch_analysis.h"
#include "infer/declared_types.h"
#include "infer/doc_var_tags.h"
#include "infer/flow_scope.h"
#include "infer/hierarchy.h"
#include "infer/infer_context.h"
#include "infer/templates.h"
#include "phpdoc/parse_doc_comment.h"
#include "symbols/decl_parts.h"
#include "symbols/stub_attributes.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

using ast::NodeType;

// The statement's assignment target when it is a plain variable.
const ast::Node* AssignedVariable(const ast::Node* stmt) {
  const auto* e = ast::As<ast::StmtExpression>(stmt);
  if (e == nullptr) return nullptr;
  const ast::Node* target = AssignmentTarget(e->Expr);
  // A target such as a property or an array element gives null, so doc tags without a name are
  // never tied to one.
  return target != nullptr && target->node_type == NodeType::ExprVariable ? target : nullptr;
}

// Gives null for a null node, for any other node kind and for a variable whose name text is empty,
// so callers can use it as a test before they bind by name.
const ast::Node* NamedVariable(const ast::Node* node) {
  return node != nullptr && node->node_type == NodeType::ExprVariable && !VarNameText(node).empty()
             ? node
             : nullptr;
}

// A documented type waiting for the statement that assigns its variable. The nodes are compared by
// address and are not owned.
struct PendingVarDoc {
  std::string name;
  Type type;
  const ast::Node* variable;
  const ast::Node* statement;
};

// A scope lease that several branches hand on.
using Paths = std::vector<VarScopeLease>;

// The paths of one if or try, in a list from this thread's free list: a
// build meets one every few statements, nested ones at once. Given back
// empty, so its scopes go back to their pool first.
class PathList {
 public:
  // Reuses a list that an earlier if or try gave back, along with its capacity. With none free,
  // paths_ just starts empty.
  PathList() {
    std::vector<Paths>& free = Free();
    if (!free.empty()) {
      paths_ = std::move(free.back());
      free.pop_back();
    }
  }
  // The order matters: clearing ends the leases now, while pushing the list first would keep their
  // scopes tied up in the free list.
  ~PathList() {
    paths_.clear();
    Free().push_back(std::move(paths_));
  }
  PathList(const PathList&) = delete;
  PathList& operator=(const PathList&) = delete;
  Paths& operator*() { return paths_; }

 private:
  // One free list per thread, so taking and giving back needs no lock.
  static std::vector<Paths>& Free() {
    thread_local std::vector<Paths> free;
    return free;
  }
  Paths paths_;
};

// The scope becomes the first path with the others merged in, in order. With
// `scope_is_last`, the scope itself holds one more path, merged last: a branch
// walked in place needs no fork.
void CombinePaths(VarScope* scope, Paths& paths, bool clear_narrowed, bool scope_is_last = false) {
  // Without scope_is_last, no paths means every branch exits, and the scope stays as it was before
  // them. With it, the scope already holds the only path: after if ($x === null) return; what the
  // negated condition narrowed is kept.
  if (paths.empty()) return;
  // The paths are dropped afterwards, so the first one's maps are taken, not
  // copied; with scope_is_last it is left holding the scope's own path.
  scope->SwapScope(*paths[0]);
  // Starts at 1 because the swap has already put path 0 into the scope.
  for (size_t i = 1; i < paths.size(); ++i) scope->MergeScope(*paths[i]);
  if (scope_is_last) scope->MergeScope(*paths[0]);
  // Narrowed properties are dropped only where paths really meet. One surviving branch plus the
  // scope itself counts 2 and clears them; an if/else with one exiting branch counts 1 and keeps
  // them.
  if (clear_narrowed && paths.size() + (scope_is_last ? 1 : 0) > 1) scope->ClearNarrowedProps();
}

// One exiting statement anywhere in the list is enough, since control cannot run off the end of
// the list past it.
bool AnyExits(const ast::NodeList& stmts) {
  for (const ast::Node* s : stmts)
    if (BranchExits(s, nullptr)) return true;
  return false;
}

}  // namespace

// Applies each documented type twice: before the statement is visited, so its own expressions see
// it, and again after, so it outlasts whatever the visit assigned. The pending list belongs to
// this call, so a tag is matched only with assignments directly in the same list, not with those
// in nested blocks.
void InferContext::ProcessStatementList(const ast::NodeList& stmts, VarScope* scope) {
  std::vector<PendingVarDoc> pending;
  std::vector<std::string_view> comments;
  for (size_t i = 0; i < stmts.size(); ++i) {
    const ast::Node* stmt = stmts[i];
    if (stmt == nullptr) continue;
    // Mode 0 reads the tags of every statement, mode 1 those of expression and foreach statements,
    // and any other mode reads none.
    const bool reads_docs =
        DocVarMode == 0 || (DocVarMode == 1 && (stmt->node_type == NodeType::StmtExpression ||
                                                stmt->node_type == NodeType::StmtForeach));
    // One slot is enough, because only the last comment of a statement can annotate the variable
    // that the statement binds.
    std::optional<PendingVarDoc> remembered;
    if (reads_docs) {
      comments.clear();
      if (TaggedTokens != nullptr) {
        internal::AppendVarTagTexts(TaggedTokens->ValueOf(stmt), &comments);
      } else {
        CollectLeadingComments(stmt, &comments);
      }
      const auto* foreach = ast::As<ast::StmtForeach>(stmt);
      for (size_t k = 0; k < comments.size(); ++k) {
        const VarTag tag = ParseVarTag(comments[k]);
        if (!tag.found) continue;
        const std::string resolved = ResolveTypeText(tag.type_text);
        // When resolving yields nothing, the tag's raw text is parsed instead, so the annotation
        // is not lost.
        Type type = ParseResolvedType(resolved.empty() ? tag.type_text : resolved);
        const bool last = k + 1 == comments.size();
        std::string name(tag.name);
        if (name.empty() && last) {
          if (const ast::Node* v = AssignedVariable(stmt)) name = VarNameText(v);
          if (foreach != nullptr) name = VarNameText(foreach->Var);
        }
        // A tag that is still unnamed has nothing to attach to and is dropped.
        if (name.empty()) continue;
        scope->SetVar(name, type);
        // The node this statement itself binds under the tag's name: the assignment target, or the
        // value or key variable of a foreach. It stays null for a tag that names some other
        // variable.
        const ast::Node* annotated = nullptr;
        if (last) {
          if (const ast::Node* v = AssignedVariable(stmt); v != nullptr && VarNameText(v) == name)
            annotated = v;
          if (foreach != nullptr) {
            if (NamedVariable(foreach->Var) && VarNameText(foreach->Var) == name) {
              annotated = foreach->Var;
            } else if (NamedVariable(foreach->Key) && VarNameText(foreach->Key) == name) {
              annotated = foreach->Key;
            }
          }
        }
        if (annotated != nullptr) {
          remembered = PendingVarDoc{name, type, annotated, stmt};
          if (foreach != nullptr) {
            // The map is created on the first annotated foreach variable, so it may be null when
            // there has been none.
            if (InlineVarTypes == nullptr)
              InlineVarTypes = std::make_unique<containers::HashMap<const ast::Node*, Type>>(8);
            InlineVarTypes->Set(annotated, type, true);
          }
          continue;
        }
        // The tag speaks of a variable that this statement is not known to bind, so its type is
        // tied to the first assignment of that name in the list. That may be this very statement
        // when the tag is not in its last comment.
        for (const ast::Node* later : stmts) {
          const ast::Node* v = AssignedVariable(later);
          if (v != nullptr && VarNameText(v) == name) {
            pending.push_back({name, type, v, later});
            break;
          }
        }
      }
    }
    VisitStatement(stmt, scope);
    // The visit may have replaced the type with the one it inferred; the documented type wins for
    // the statements that follow, and the binding is recorded with it.
    if (remembered) {
      scope->SetVar(remembered->name, remembered->type);
      RecordVarBinding(remembered->name, remembered->variable, remembered->type);
    }
    // k moves on only past entries that stay: erase shifts the next entry into place k, and
    // several entries may wait for the same statement.
    for (size_t k = 0; k < pending.size();) {
      if (pending[k].statement != stmt) {
        ++k;
        continue;
      }
      scope->SetVar(pending[k].name, pending[k].type);
      RecordVarBinding(pending[k].name, pending[k].variable, pending[k].type);
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
}

// Statement lists go through ProcessStatementList, which is where @var tags are read. A body
// without braces is visited directly, so tags on that single statement are not looked at.
void InferContext::VisitBody(const ast::Node* body, VarScope* scope) {
  if (const auto* list = ast::As<ast::StmtStmtList>(body)) {
    ProcessStatementList(list->Statements, scope);
  } else {
    VisitStatement(body, scope);
  }
}

void InferContext::VisitStatement(const ast::Node* stmt, VarScope* scope) {
  if (stmt == nullptr) return;
  // The guard counts nesting for as long as this call lasts. Past the limit the statement and
  // everything below it are skipped, which keeps deeply nested input from exhausting the stack.
  const base::DepthGuard guard(depth_, kMaxDepth);
  if (guard.TooDeep()) return;
  switch (stmt->node_type) {
    case NodeType::StmtNamespace: {
      const auto* ns = ast::Cast<ast::StmtNamespace>(stmt);
      // A braced namespace has state of its own: names and imports are set aside, the block is
      // walked with empty ones, and the outer ones are put back.
      if (ns->OpenBraceToken != nullptr) {
        std::string saved_ns = std::move(Namespace);
        std::string saved_class = std::move(ClassName);
        symbols::StringMap* saved_imports = Imports;
        auto saved_functions = std::move(FunctionImports);
        auto saved_consts = std::move(ConstImports);
        // A moved-from container may hold anything, so both are emptied explicitly before the
        // block fills them.
        FunctionImports.clear();
        ConstImports.clear();
        // Imports is a plain pointer into this lease, so the lease has to live through the walk of
        // the block, and Imports must be set back before it ends.
        symbols::StringMapLease fresh = symbols::TakeStringMap();
        Namespace = ast::NameText(ns->Name);
        ClassName.clear();
        Imports = fresh.get();
        ProcessStatementList(ns->Statements, scope);
        Namespace = std::move(saved_ns);
        ClassName = std::move(saved_class);
        Imports = saved_imports;
        FunctionImports = std::move(saved_functions);
        ConstImports = std::move(saved_consts);
      } else {
        // Without braces the namespace lasts until the next one or the end of the file, so nothing
        // is saved; imports made under the previous namespace just end here.
        Namespace = ast::NameText(ns->Name);
        ClassName.clear();
        if (Imports->Len() > 0) Imports->Reset();
        FunctionImports.clear();
        ConstImports.clear();
      }
      break;
    }
    case NodeType::StmtUse:
      RegisterUseImports(stmt);
      break;
    case NodeType::StmtGroupUse:
      RegisterGroupUseImports(stmt);
      break;
    case NodeType::StmtExpression: {
      const ast::Node* e = ast::Cast<ast::StmtExpression>(stmt)->Expr;
      RegisterClassAliasCall(e);
      TypeOfNode(e, scope);
      // Runs after the expression is typed, so what an assertion proves holds for later statements
      // and not for the assertion's own operands.
      ApplyStatementAsserts(e, scope);
      break;
    }
    case NodeType::StmtClass: {
      const auto* c = ast::Cast<ast::StmtClass>(stmt);
      VisitClassLike(stmt, c->Name, c->Statements, scope);
      break;
    }
    case NodeType::StmtInterface: {
      const auto* c = ast::Cast<ast::StmtInterface>(stmt);
      VisitClassLike(stmt, c->Name, c->Statements, scope);
      break;
    }
    case NodeType::StmtTrait: {
      const auto* c = ast::Cast<ast::StmtTrait>(stmt);
      VisitClassLike(stmt, c->Name, c->Statements, scope);
      break;
    }
    case NodeType::StmtEnum: {
      const auto* c = ast::Cast<ast::StmtEnum>(stmt);
      VisitClassLike(stmt, c->Name, c->Statements, scope);
      break;
    }
    case NodeType::StmtClassMethod: {
      const auto* m = ast::Cast<ast::StmtClassMethod>(stmt);
      VisitFunctionBody(stmt, m->Name, m->Parameters, m->ReturnType, scope, true);
      break;
    }
    case NodeType::StmtFunction: {
      const auto* f = ast::Cast<ast::StmtFunction>(stmt);
      VisitFunctionBody(stmt, f->Name, f->Parameters, f->ReturnType, scope, false);
      break;
    }
    case NodeType::StmtPropertyList:
      for (const ast::Node* p : ast::Cast<ast::StmtPropertyList>(stmt)->Properties)
        VisitStatement(p, scope);
      break;
    case NodeType::StmtStatic:
      for (const ast::Node* v : ast::Cast<ast::StmtStatic>(stmt)->Vars) VisitStatement(v, scope);
      break;
    case NodeType::StmtStaticVar: {
      const auto* v = ast::Cast<ast::StmtStaticVar>(stmt);
      TypeOfNode(v->Var, scope);
      if (v->Expr != nullptr) TypeOfNode(v->Expr, scope);
      break;
    }
    case NodeType::StmtStmtList:
      ProcessStatementList(ast::Cast<ast::StmtStmtList>(stmt)->Statements, scope);
      break;
    case NodeType::StmtDeclare: {
      const auto* d = ast::Cast<ast::StmtDeclare>(stmt);
      for (const ast::Node* c : d->Consts) VisitStatement(c, scope);
      if (d->Stmt != nullptr) VisitBody(d->Stmt, scope);
      break;
    }
    case NodeType::StmtUnset:
      for (const ast::Node* v : ast::Cast<ast::StmtUnset>(stmt)->Vars) TypeOfNode(v, scope);
      break;
    case NodeType::StmtGlobal:
      for (const ast::Node* v : ast::Cast<ast::StmtGlobal>(stmt)->Vars) TypeOfNode(v, scope);
      break;
    case NodeType::StmtEcho:
      for (const ast::Node* e : ast::Cast<ast::StmtEcho>(stmt)->Exprs) TypeOfNode(e, scope);
      break;
    case NodeType::StmtReturn:
      if (const ast::Node* e = ast::Cast<ast::StmtReturn>(stmt)->Expr) TypeOfNode(e, scope);
      break;
    case NodeType::StmtThrow:
      if (const ast::Node* e = ast::Cast<ast::StmtThrow>(stmt)->Expr) TypeOfNode(e, scope);
      break;
    case NodeType::StmtIf:
      VisitIf(stmt, scope);
      break;
    case NodeType::StmtWhile: {
      const auto* w = ast::Cast<ast::StmtWhile>(stmt);
      // The condition is typed in the outer scope, because it runs at least once and what it
      // assigns is still there after the loop.
      TypeOfNode(w->Cond, scope);
      // The body may not run at all, so it gets a fork in which the condition holds. Merging the
      // fork back leaves a variable with both its earlier type and the one from the body.
      VarScopeLease fork = scope->ForkScope();
      ApplyCondition(w->Cond, fork.get());
      VisitBody(w->Stmt, fork.get());
      scope->MergeScope(*fork);
      break;
    }
    case NodeType::StmtDo: {
      const auto* d = ast::Cast<ast::StmtDo>(stmt);
      // The body always runs once, so it needs no fork, and the condition is typed after it
      // because it can use variables set there.
      VisitBody(d->Stmt, scope);
      TypeOfNode(d->Cond, scope);
      break;
    }
    case NodeType::StmtFor: {
      const auto* f = ast::Cast<ast::StmtFor>(stmt);
      // The parts are walked once in the order PHP runs them, all in the same scope: no fork is
      // made and the condition narrows nothing.
      for (const ast::Node* e : f->Init) TypeOfNode(e, scope);
      for (const ast::Node* e : f->Cond) TypeOfNode(e, scope);
      VisitBody(f->Stmt, scope);
      for (const ast::Node* e : f->Loop) TypeOfNode(e, scope);
      break;
    }
    case NodeType::StmtForeach:
      VisitForeach(stmt, scope);
      break;
    case NodeType::StmtSwitch: {
      const auto* s = ast::Cast<ast::StmtSwitch>(stmt);
      TypeOfNode(s->Cond, scope);
      // The cases share one scope and are walked in order, so a later case sees what an earlier
      // one assigned, as it does when control falls through.
      for (const ast::Node* c : s->Cases) VisitStatement(c, scope);
      break;
    }
    case NodeType::StmtCase: {
      const auto* c = ast::Cast<ast::StmtCase>(stmt);
      TypeOfNode(c->Cond, scope);
      ProcessStatementList(c->Statements, scope);
      break;
    }
    case NodeType::StmtDefault:
      ProcessStatementList(ast::Cast<ast::StmtDefault>(stmt)->Statements, scope);
      break;
    case NodeType::StmtTry:
      VisitTry(stmt, scope);
      break;
    default:
      break;
  }
}

void InferContext::VisitClassLike(const ast::Node* decl, const ast::Node* name,
                                  const ast::NodeList& members, VarScope* scope) {
  // Class declarations can nest, for instance an anonymous class inside a method, so the enclosing
  // name is put back once the members are done.
  std::string saved = std::move(ClassName);
  const std::string short_name = ast::NameText(name);
  if (!short_name.empty()) {
    // In namespace App, class Foo becomes App\Foo; in the global namespace it stays Foo.
    ClassName = Namespace.empty() ? short_name : Namespace + "\\" + short_name;
  } else if (decl->node_type == NodeType::StmtClass && decl->GetPosition() != nullptr) {
    // An anonymous class is named by its start position and the path, which tells apart several of
    // them in one file.
    ClassName = symbols::AnonymousClassName(decl->Position.StartPos, Path);
  } else {
    ClassName.clear();
  }
  for (const ast::Node* m : members) VisitStatement(m, scope);
  ClassName = std::move(saved);
}

// Sets up a scope for the body, binds $this and the parameters, then walks the statements. The
// symbol from Source is preferred for the parameters because it can add doc and inherited types;
// without one, the declaration's own syntax has to do.
void InferContext::VisitFunctionBody(const ast::Node* decl, const ast::Node* name,
                                     const ast::NodeList& params, const ast::Node* return_type,
                                     VarScope* scope, bool is_method) {
  (void)scope;
  // A PHP function body does not see the variables around it, so it starts from a new scope and
  // not from a fork of the caller's.
  VarScope* body_scope = NewBuildScope(nullptr);
  const std::string short_name = ast::NameText(name);
  std::string symbol_name;
  symbols::SymbolKind kind = symbols::SymbolKind::kFunction;
  if (is_method) {
    if (!ClassName.empty()) {
      Type self = ClassReceiverType();
      // The receiver type is preferred; the plain class type only stands in when there is none.
      if (self.IsAbsent()) self = types::MakeClassType(ClassName);
      body_scope->SetVar(kThisName, self);
      // $this has no declaration of its own, so its binding is attached to the method's name node.
      RecordVarBinding(kThisName, name, self);
      // Methods are looked up as App\Foo::bar, functions as App\bar.
      if (!short_name.empty()) symbol_name = ClassName + "::" + short_name;
    }
    kind = symbols::SymbolKind::kMethod;
  } else if (!short_name.empty()) {
    symbol_name = Namespace.empty() ? short_name : Namespace + "\\" + short_name;
  }
  SymbolPtr symbol;
  if (Source != nullptr && !symbol_name.empty()) symbol = Source->Lookup(symbol_name);
  // The kind is checked as well as the name, so that a symbol of another kind found under the same
  // name does not supply the parameters.
  if (symbol != nullptr && symbol->kind == kind) {
    BindParametersWithSymbol(*symbol, params, body_scope, decl);
  } else {
    BindParameters(params, body_scope);
  }
  RecordTypeHint(return_type);
  if (const auto* m = ast::As<ast::StmtClassMethod>(decl)) {
    // A method without a body, such as an abstract one, still has its parameters and return type
    // recorded above.
    if (m->Stmt != nullptr) VisitBody(m->Stmt, body_scope);
  } else if (const auto* f = ast::As<ast::StmtFunction>(decl)) {
    ProcessStatementList(f->Statements, body_scope);
  }
}

Type InferContext::ParamType(const ast::Node* param, VarScope* scope) {
  const auto* p = ast::Cast<ast::Parameter>(param);
  const std::string hint = TypeHintText(p->Type);
  // A missing hint counts as unknown, which lets the default value decide below.
  Type type = hint.empty() ? types::UnknownValue() : ParseResolvedType(hint);
  // The default is used only when the hint says nothing. A null default shows that null is allowed
  // but not what else is, hence mixed: $n = 5 takes the type of 5, $n = null takes mixed.
  if (type.Is(types::TypeKind::kUnknown) && p->DefaultValue != nullptr)
    type =
        IsNullConstFetch(p->DefaultValue) ? types::MixedType() : TypeOfNode(p->DefaultValue, scope);
  return type;
}

namespace {

// PHP hands a variadic parameter's arguments over as an array.
Type VariadicType(const Type& type) {
  // With int ...$n the body sees an array of int; with no known element type it sees an untyped
  // array.
  if (IsUnknownLike(type)) return types::UntypedArray();
  return types::MakeArrayType(type);
}

}  // namespace

// The fallback for a declaration with no matching symbol: only the hint, the default value and the
// syntax of each parameter are used.
void InferContext::BindParameters(const ast::NodeList& params, VarScope* scope) {
  for (const ast::Node* param : params) {
    const auto* p = ast::As<ast::Parameter>(param);
    if (p == nullptr || NamedVariable(p->Var) == nullptr) continue;
    const std::string name(VarNameText(p->Var));
    Type type = ParamType(param, scope);
    if (p->EllipsisToken != nullptr) type = VariadicType(type);
    const bool by_ref = p->AmpersandToken != nullptr;
    scope->SetVar(name, type);
    RecordVertex(p->Var, type);
    if (by_ref) scope->MarkRef(name);
    RecordVarBinding(name, p->Var, type, by_ref);
  }
}

namespace {

// Characters a doc @param type text may trail that are no part of the type.
constexpr std::string_view kDocTypeTrailers = " \t,.;:";

// A doc comment may stand before the attributes, the modifiers or the function keyword, so all
// three are handed over. Plain functions have no modifiers and pass an empty list.
std::string_view DeclDocComment(const ast::Node* decl) {
  if (const auto* m = ast::As<ast::StmtClassMethod>(decl))
    return symbols::DocCommentText(m->AttributeGroups, m->Modifiers, m->FunctionToken);
  if (const auto* f = ast::As<ast::StmtFunction>(decl))
    return symbols::DocCommentText(f->AttributeGroups, ast::NodeList{}, f->FunctionToken);
  return {};
}

// The doc's @param text for a parameter: the first typed entry of that name,
// else the first entry.
std::string DocParamText(const std::vector<phpdoc::ParamTag>& params, std::string_view name) {
  const phpdoc::ParamTag* first = nullptr;
  for (const phpdoc::ParamTag& p : params) {
    if (p.name != name) continue;
    // A typed entry ends the search, even after an untyped one: @param $x followed by @param int
    // $x gives int.
    if (p.type) {
      first = &p;
      break;
    }
    if (first == nullptr) first = &p;
  }
  if (first == nullptr || !first->type) return {};
  std::string text = first->type.TypeString();
  // Strips one character at a time from the end, so "int., " becomes "int"; text made only of such
  // characters ends up empty.
  while (!text.empty() && kDocTypeTrailers.find(text.back()) != std::string_view::npos)
    text.pop_back();
  return text;
}

// The three forms a type takes when it tells nothing: absent, unknown and mixed.
bool IsUnknownOrMixed(const Type& t) {
  return t.IsAbsent() || t.Is(types::TypeKind::kUnknown) || types::IsSimple(t, "mixed");
}

// The parameter types a method of a generic class inherits from the same
// method of a parent, with the class's template bindings substituted; empty
// when none is known.
std::vector<Type> InheritedParamTypes(const symbols::Symbol& method, const SymbolPtr& owner,
                                      const TemplateBindings& bindings,
                                      const SymbolSource* source) {
  // Without template bindings there is nothing to substitute, so the hierarchy is not searched.
  if (owner == nullptr || bindings.empty()) return {};
  SymbolPtr parent;
  // Parents are tried in the order extends, implements, traits, and the first one that has the
  // method supplies all the types.
  for (const auto* names : {&owner->extends(), &owner->implements(), &owner->used_traits()}) {
    for (const std::string& name : *names) {
      if ((parent = FindMethodInHierarchy(name, method.name, source)) != nullptr) break;
    }
    if (parent != nullptr) break;
  }
  if (parent == nullptr) return {};
  // Matched by position, since an overriding method may rename its parameters. An entry left
  // absent means that this parameter has no inherited type.
  std::vector<Type> types(parent->params.size());
  bool any = false;
  for (size_t i = 0; i < parent->params.size(); ++i) {
    const symbols::ParamInfo& p = parent->params[i];
    if (base::TrimAsciiSpace(p.type).empty()) continue;
    // The text is resolved as the parent's, since it was written there, and only then are
    // templates replaced: T becomes User when the class binds T to User.
    Type t = SubstituteTemplates(ResolveDeclaredType(p.type, parent.get(), source), *bindings.map);
    if (IsUnknownOrMixed(t)) continue;
    types[i] = std::move(t);
    any = true;
  }
  if (!any) types.clear();
  return types;
}

}  // namespace

// Remembers the last owner asked for, because methods of one class tend to be bound one after
// another. The reference points at that single entry, so a call with another owner overwrites what
// it shows.
const InferContext::GenericOwner& InferContext::GenericOwnerOf(std::string_view owner) {
  if (generic_owner_.name == owner) return generic_owner_;
  generic_owner_.name = owner;
  // Cleared before the lookup, so a class that is missing or has no generic parents is remembered
  // as an empty entry instead of keeping the previous owner's data.
  generic_owner_.symbol = nullptr;
  generic_owner_.bindings = {};
  const SymbolSource* source = Source != nullptr ? Source->Source() : nullptr;
  SymbolPtr cls = source != nullptr && !owner.empty() ? source->Lookup(owner) : nullptr;
  if (cls != nullptr && (!cls->generic_extends().empty() || !cls->generic_implements().empty() ||
                         !cls->generic_uses().empty())) {
    generic_owner_.bindings =
        ClassTemplateBindings(types::MakeClassType(std::string(owner)), source);
    generic_owner_.symbol = std::move(cls);
  }
  return generic_owner_;
}

// Settles each parameter in steps, each using the result of the one before: the written type, the
// inherited one, the default value, and last the array around a variadic. Changing that order
// changes the result.
void InferContext::BindParametersWithSymbol(const symbols::Symbol& symbol,
                                            const ast::NodeList& params, VarScope* scope,
                                            const ast::Node* decl) {
  // Parsed on the first parameter that needs its @param: most parameters
  // carry a native type of their own. Only a tag holding "param" gives
  // @param entries, so a comment without one is not parsed at all.
  std::optional<std::vector<phpdoc::ParamTag>> doc;
  const auto param_doc = [&]() -> const std::vector<phpdoc::ParamTag>& {
    if (!doc) {
      const std::string_view text = DeclDocComment(decl);
      doc = text.find("param") == std::string_view::npos ? std::vector<phpdoc::ParamTag>{}
                                                         : phpdoc::ParseDocParams(text);
    }
    return *doc;
  };
  const SymbolSource* source = Source != nullptr ? Source->Source() : nullptr;
  std::vector<Type> inherited;
  // Only a method with a known owner can inherit parameter types; for anything else the list stays
  // empty, and the index check below skips it.
  if (source != nullptr && !params.empty() && symbol.kind == symbols::SymbolKind::kMethod &&
      !symbol.owner_fqcn.empty()) {
    const GenericOwner& owner = GenericOwnerOf(symbol.owner_fqcn);
    inherited = InheritedParamTypes(symbol, owner.symbol, owner.bindings, source);
  }
  for (size_t index = 0; index < params.size(); ++index) {
    const auto* p = ast::As<ast::Parameter>(params[index]);
    if (p == nullptr || NamedVariable(p->Var) == nullptr) continue;
    const std::string name(VarNameText(p->Var));
    const symbols::ParamInfo* info = nullptr;
    for (const symbols::ParamInfo& candidate : symbol.params)
      if (candidate.name == name) info = &candidate;
    // The stored native type, else the doc's @param, else the hint.
    std::string text;
    // A stored type that came from a doc comment does not count as native; such a parameter goes
    // on to the @param text.
    if (info != nullptr && !info->type.empty() && !info->type_from_docblock) {
      text = info->type;
      std::string_view bare = text;
      // The ? is removed only for the tests below; text keeps it, so ?User is resolved as a
      // nullable type.
      if (bare.starts_with('?')) bare.remove_prefix(1);
      // self, parent, static and names without a backslash depend on the current class, namespace
      // and imports, so they are resolved here. A name such as App\User is taken as already
      // complete.
      if (base::EqualsAsciiFold(bare, "self") || base::EqualsAsciiFold(bare, "parent") ||
          base::EqualsAsciiFold(bare, "static") || bare.find('\\') == std::string_view::npos) {
        if (std::string r = ResolveTypeText(text); !r.empty()) text = std::move(r);
      }
    } else if (std::string from_doc = DocParamText(param_doc(), name); !from_doc.empty()) {
      text = std::move(from_doc);
    } else {
      text = TypeHintText(p->Type);
    }
    Type type = ResolveDeclaredType(text, &symbol, source);
    // A generic parent's parameter type is the narrower reading.
    if (index < inherited.size() && !inherited[index].IsAbsent() &&
        (IsUnknownOrMixed(type) || IsAssignable(inherited[index], type, source)))
      type = inherited[index];
    // Comes after the inherited type, so the default decides only when every other source left the
    // type unknown. An explicit mixed is not replaced.
    if (type.Is(types::TypeKind::kUnknown) && p->DefaultValue != nullptr)
      type = IsNullConstFetch(p->DefaultValue) ? types::MixedType()
                                               : TypeOfNode(p->DefaultValue, scope);
    // The wrapping comes last because the steps above compare element types; an array of int would
    // not match an inherited int.
    if (p->EllipsisToken != nullptr || (info != nullptr && info->variadic))
      type = VariadicType(type);
    // Either the syntax or the stored symbol is enough to mark the parameter as a reference.
    const bool by_ref = p->AmpersandToken != nullptr || (info != nullptr && info->by_ref);
    if (by_ref) scope->MarkRef(name);
    scope->SetVar(name, type);
    RecordVertex(p->Var, type);
    RecordVarBinding(name, p->Var, type, by_ref);
  }
}

void InferContext::BindClosureUseTypes(const ast::NodeList& uses, VarScope* outer,
                                       VarScope* inner) {
  for (const ast::Node* u : uses) {
    const auto* use = ast::As<ast::ExprClosureUse>(u);
    if (use == nullptr || NamedVariable(use->Var) == nullptr) continue;
    const std::string_view name = VarNameText(use->Var);
    // A captured variable that the outer scope does not know, or a missing outer scope, gives
    // unknown. The variable is still set in the inner scope, because the use clause declares it
    // there.
    VarScope::Found found = outer != nullptr ? outer->Get(name) : VarScope::Found{};
    Type type = found.found ? found.type : types::UnknownValue();
    inner->SetVar(name, type);
    RecordVertex(use->Var, type);
  }
}

void InferContext::RecordTypeHint(const ast::Node* hint) {
  if (hint == nullptr) return;
  const std::string text = TypeHintText(hint);
  if (!text.empty()) RecordVertex(hint, ParseResolvedType(text));
}

// Collects one scope for each branch that can reach the code after the if, then merges them into
// the given scope. Exiting branches are left out, so their assignments and narrowing do not leak
// into what follows.
void InferContext::VisitIf(const ast::Node* stmt, VarScope* scope) {
  const auto* s = ast::Cast<ast::StmtIf>(stmt);
  // Typed before the first fork, so a variable assigned in the condition is known in every branch.
  TypeOfNode(s->Cond, scope);
  PathList list;
  Paths& paths = *list;
  VarScopeLease then = scope->ForkScope();
  ApplyCondition(s->Cond, then.get());
  VisitBody(s->Stmt, then.get());
  if (!BranchExits(s->Stmt, nullptr)) paths.push_back(std::move(then));
  // Where no branch runs, the rest is always a path, so it is walked in the
  // scope itself. With an else, every branch may exit and leave the scope as
  // it was, so the rest gets its own fork, which the else then walks in.
  const auto* else_stmt = ast::As<ast::StmtElse>(s->Else);
  VarScopeLease rest_fork = else_stmt != nullptr ? scope->ForkScope() : VarScopeLease();
  VarScope* rest = else_stmt != nullptr ? rest_fork.get() : scope;
  // The then-scope was forked earlier, so negating the condition here does not touch it.
  ApplyNegatedCondition(s->Cond, rest);
  for (const ast::Node* e : s->ElseIfs) {
    const auto* elseif = ast::As<ast::StmtElseIf>(e);
    if (elseif == nullptr) continue;
    // Typed in the rest scope, because an elseif condition runs only once all earlier conditions
    // have failed.
    TypeOfNode(elseif->Cond, rest);
    VarScopeLease branch = rest->ForkScope();
    ApplyCondition(elseif->Cond, branch.get());
    VisitBody(elseif->Stmt, branch.get());
    if (!BranchExits(elseif->Stmt, nullptr)) paths.push_back(std::move(branch));
    // The negations add up: after if (A) and elseif (B), the else is walked with both A and B
    // ruled out.
    ApplyNegatedCondition(elseif->Cond, rest);
  }
  if (else_stmt == nullptr) {
    // The scope itself is the path on which no branch ran. After if ($a === null) { $a = 1; } it
    // is merged with the branch, so $a has the non-null type from before or the assigned one.
    CombinePaths(scope, paths, true, /*scope_is_last=*/true);
    return;
  }
  VisitBody(else_stmt->Stmt, rest);
  // The lease is moved into the list, so rest must not be used from here on. When every branch
  // exits, nothing is pushed and the scope stays as it was after the condition.
  if (!BranchExits(else_stmt->Stmt, nullptr)) paths.push_back(std::move(rest_fork));
  CombinePaths(scope, paths, true);
}

// The body and each catch are alternative paths, each walked in its own fork; those that do not
// exit are merged before finally.
void InferContext::VisitTry(const ast::Node* stmt, VarScope* scope) {
  const auto* t = ast::Cast<ast::StmtTry>(stmt);
  PathList list;
  Paths& paths = *list;
  VarScopeLease body = scope->ForkScope();
  ProcessStatementList(t->Statements, body.get());
  if (!AnyExits(t->Statements)) paths.push_back(std::move(body));
  for (const ast::Node* c : t->Catches) {
    const auto* katch = ast::As<ast::StmtCatch>(c);
    if (katch == nullptr) continue;
    // Forked from the scope before the try, not from the body: the exception may come before any
    // of the body's assignments, so a catch does not rely on them.
    VarScopeLease branch = scope->ForkScope();
    // PHP allows a catch without a variable; its statements are still walked, with nothing bound.
    if (!katch->Types.empty() && NamedVariable(katch->Var) != nullptr) {
      // The variable holds whichever of the caught types was thrown.
      std::vector<Type> caught;
      for (const ast::Node* hint : katch->Types)
        if (std::string text = TypeHintText(hint); !text.empty())
          caught.push_back(ParseResolvedType(text));
      // catch (A | B $e) gives $e the union A|B; hints with empty text add nothing to it.
      Type type = types::NewUnion(caught);
      const std::string_view name = VarNameText(katch->Var);
      branch->SetVar(name, type);
      RecordVarBinding(name, katch->Var, type);
      RecordVertex(katch->Var, type);
    }
    ProcessStatementList(katch->Statements, branch.get());
    if (!AnyExits(katch->Statements)) paths.push_back(std::move(branch));
  }
  // Narrowed properties are not cleared here, unlike after an if, whatever the number of paths.
  CombinePaths(scope, paths, false);
  // Finally runs whichever path was taken, so it is walked after the merge and in the scope
  // itself, and its assignments hold for the code that follows. If all paths exit, it sees the
  // scope from before the try.
  if (const auto* f = ast::As<ast::StmtFinally>(t->Finally))
    ProcessStatementList(f->Statements, scope);
}

}  // namespace phpq::infer
