/*
 * Walks a PHP syntax tree and appends one RefEdge for each reference it can name. ReferenceWalk
 * carries namespace, class, imports and function depth as it descends, so order matters: a use
 * statement has to be visited before the names it covers. Add drops empty targets, which lets
 * callers pass on whatever a resolver returns. CollectReferences resolves with an index at hand;
 * CollectReferencesDeferred works without one and notes names that may turn out to be global, for
 * SettleDeferred to retarget later. The functions at the end reuse the import handling to resolve
 * a single class name.
 */
#include "symbols/reference_collector.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ast/nodes.h"
#include "symbols/const_expr.h"
#include "symbols/declaration_collector.h"
#include "symbols/name_resolution.h"
#include "symbols/names.h"
#include "symbols/reference_walk.h"

namespace phpq::symbols {
namespace internal {
namespace {

// The words handed to EqualsFold have to be lower case, because only the other side is folded.
constexpr std::string_view kConstructor = "__construct";
constexpr std::string_view kConstructorMember = "::__construct";
constexpr std::string_view kStaticKeyword = "static";
constexpr std::string_view kReceiver = "this";
constexpr std::string_view kClassAlias = "class_alias";
constexpr std::string_view kDefined = "defined";

// Null for anything but an argument node. Callers pass that null straight to Visit, which
// therefore has to accept it.
const ast::Node* ArgumentValue(const ast::Node* arg) {
  if (const auto* a = ast::As<ast::Argument>(arg)) return a->Expr;
  return nullptr;
}

// `App\Models\User` gives `User`, and a name without a backslash comes back whole. The result
// views the caller's text.
std::string_view LastSegment(std::string_view name) {
  size_t cut = name.rfind('\\');
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// `word` is ASCII and lower case.
bool EqualsFold(std::string_view a, std::string_view word) {
  return a.size() == word.size() && LowersTo(a, word);
}

// A method name written in a callable array: letters, digits and "_",
// not starting with a digit.
bool IsMethodName(std::string_view s) {
  // PHP also allows bytes above ASCII in names; such a name is refused here, and the array is then
  // not taken for a callable.
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

using Operands = std::pair<const ast::Node*, const ast::Node*>;

// Left and right of a binary operation; nothing for other nodes.
std::optional<Operands> BinaryOperands(const ast::Node* n) {
  using T = ast::NodeType;
  switch (n->node_type) {
#define PHPQ_BINARY(type)                    \
  case T::type: {                            \
    const auto* b = ast::Cast<ast::type>(n); \
    return Operands{b->Left, b->Right};      \
  }
    PHPQ_BINARY(ExprBinaryBitwiseAnd)
    PHPQ_BINARY(ExprBinaryBitwiseOr)
    PHPQ_BINARY(ExprBinaryBitwiseXor)
    PHPQ_BINARY(ExprBinaryBooleanAnd)
    PHPQ_BINARY(ExprBinaryBooleanOr)
    PHPQ_BINARY(ExprBinaryCoalesce)
    PHPQ_BINARY(ExprBinaryConcat)
    PHPQ_BINARY(ExprBinaryDiv)
    PHPQ_BINARY(ExprBinaryEqual)
    PHPQ_BINARY(ExprBinaryGreater)
    PHPQ_BINARY(ExprBinaryGreaterOrEqual)
    PHPQ_BINARY(ExprBinaryIdentical)
    PHPQ_BINARY(ExprBinaryLogicalAnd)
    PHPQ_BINARY(ExprBinaryLogicalOr)
    PHPQ_BINARY(ExprBinaryLogicalXor)
    PHPQ_BINARY(ExprBinaryMinus)
    PHPQ_BINARY(ExprBinaryMod)
    PHPQ_BINARY(ExprBinaryMul)
    PHPQ_BINARY(ExprBinaryNotEqual)
    PHPQ_BINARY(ExprBinaryNotIdentical)
    PHPQ_BINARY(ExprBinaryPipe)
    PHPQ_BINARY(ExprBinaryPlus)
    PHPQ_BINARY(ExprBinaryPow)
    PHPQ_BINARY(ExprBinaryShiftLeft)
    PHPQ_BINARY(ExprBinaryShiftRight)
    PHPQ_BINARY(ExprBinarySmaller)
    PHPQ_BINARY(ExprBinarySmallerOrEqual)
    PHPQ_BINARY(ExprBinarySpaceship)
#undef PHPQ_BINARY
    default:
      return std::nullopt;
  }
}

}  // namespace

// An empty target returns before pending_ is looked at, so it neither adds an edge nor uses up the
// waiting name. A null `at`, or one without a position, gives an edge without a position.
void ReferenceWalk::Add(std::string target, RefKind kind, const ast::Node* at) {
  if (target.empty()) return;
  if (pending_) {
    // The name SettleName just gave, unless the walk went on without
    // adding it.
    if (pending_->qualified == target) {
      // The prefix keeps a constant and a function of the same name apart: `App\X` is filed as
      // `cApp\X` or as `fApp\X`.
      std::string id = (pending_->constant ? "c" : "f") + target;
      auto [it, fresh] = deferred_ids_.try_emplace(id, static_cast<uint32_t>(deferred_->size()));
      // A name met again only gains a further edge number. That number is the size of the list
      // before the append, thus the place this edge is about to take: with 5 edges stored, 5 is
      // noted.
      if (fresh) deferred_->push_back(std::move(*pending_));
      (*deferred_)[it->second].edges.push_back(static_cast<uint32_t>(out_->size()));
    }
    // Cleared even when the texts differ, so a leftover name cannot attach itself to a later edge.
    pending_.reset();
  }
  // Filled in place: no edge is built twice.
  RefEdge& e = out_->emplace_back();
  e.target_fqcn = std::move(target);
  e.kind = kind;
  e.file = file_;
  if (at != nullptr) {
    if (const base::Position* p = at->GetPosition()) e.pos = *p;
  }
}

// Adds an edge for each class the hint names, all at the position of `at` instead of the single
// member. The scratch stack is shared, so the call works above `base` and leaves the stack at the
// size it found.
void ReferenceWalk::AddTypeRefs(const ast::Node* hint, const ast::Node* at) {
  if (hint == nullptr) return;
  std::vector<const ast::Node*>& pending = type_members_;
  const size_t base = pending.size();
  pending.push_back(hint);
  // Union members may be intersections (DNF types); at most two levels.
  while (pending.size() > base) {
    const ast::Node* n = pending.back();
    pending.pop_back();
    if (const auto* nullable = ast::As<ast::Nullable>(n)) n = nullable->Expr;
    const ast::NodeList* members = nullptr;
    if (const auto* u = ast::As<ast::UnionType>(n)) members = &u->Types;
    if (const auto* i = ast::As<ast::IntersectionType>(n)) members = &i->Types;
    if (members != nullptr) {
      // Pushed backwards so that they are popped in source order: for `A|B|C`, C goes in first and
      // A comes out first. A union nested among the members is left out.
      for (size_t k = members->size(); k > 0; --k) {
        const ast::Node* m = (*members)[k - 1];
        if (ast::As<ast::UnionType>(m) == nullptr) pending.push_back(m);
      }
      continue;
    }
    Add(ResolveTypeRef(n), RefKind::kTypeRef, at);
  }
}

void ReferenceWalk::Namespace(const ast::Node* node) {
  const auto* ns = ast::Cast<ast::StmtNamespace>(node);
  // An unbraced namespace ends the imports of the one before it, so the tables are emptied in
  // place. Nothing is restored, as the name and the tables stay in force for what follows.
  if (ns->OpenBraceToken == nullptr) {
    namespace_name = NameText(ns->Name);
    imports.classes->Reset();
    imports.functions->Reset();
    imports.constants->clear();
    VisitAll(ns->Statements);
    return;
  }
  std::string saved_namespace = namespace_name;
  ImportScope saved = imports;
  StringMapLease classes = TakeStringMap();
  StringMapLease functions = TakeStringMap();
  std::unordered_map<std::string, std::string> constants;
  // From here `imports` points at tables owned by this call. It must be set back before they go
  // out of scope, or the walk would go on with dangling pointers.
  imports = ImportScope{classes.get(), functions.get(), &constants};
  namespace_name = NameText(ns->Name);
  VisitAll(ns->Statements);
  imports = saved;
  namespace_name = std::move(saved_namespace);
}

void ReferenceWalk::Attributes(const ast::NodeList& groups) {
  for (const ast::Node* g : groups) {
    const auto* group = ast::As<ast::AttributeGroup>(g);
    if (group == nullptr) continue;
    for (const ast::Node* a : group->Attributes) {
      const auto* attr = ast::As<ast::Attribute>(a);
      if (attr == nullptr) continue;
      // The name's own position is preferred; an attribute whose name is absent or has no position
      // lends its own.
      const ast::Node* at = attr->Name != nullptr && attr->Name->GetPosition() ? attr->Name : attr;
      Add(ResolveTypeRef(attr->Name), RefKind::kTypeRef, at);
      for (const ast::Node* arg : attr->Arguments) {
        const ast::Node* value = ArgumentValue(arg);
        // A node that is not an argument is visited itself, so that its references are not lost.
        Visit(value != nullptr ? value : arg);
      }
    }
  }
}

// Handles all four class-likes. Both names are saved because a class may be declared inside a
// method body of another, whose names have to hold again afterwards.
void ReferenceWalk::ClassLike(const ast::Node* node) {
  std::string saved_class = current_class, saved_parent = parent_class;
  // Emptied before the header is read, so a nested class without a parent does not take over the
  // outer one's.
  parent_class.clear();
  const ast::NodeList* body = nullptr;
  if (const auto* c = ast::As<ast::StmtClass>(node)) {
    current_class = TopLevelName(IdentifierView(c->Name));
    Attributes(c->AttributeGroups);
    if (c->Extends != nullptr) {
      parent_class = ResolveTypeRef(c->Extends);
      Add(parent_class, RefKind::kExtends, c->Extends);
    }
    for (const ast::Node* i : c->Implements) Add(ResolveTypeRef(i), RefKind::kImplements, i);
    body = &c->Statements;
  } else if (const auto* i = ast::As<ast::StmtInterface>(node)) {
    current_class = TopLevelName(IdentifierView(i->Name));
    Attributes(i->AttributeGroups);
    for (const ast::Node* e : i->Extends) {
      std::string parent = ResolveTypeRef(e);
      // An interface may extend several others. Each gets an edge, but only the first that
      // resolves to a name becomes parent_class.
      if (parent_class.empty()) parent_class = parent;
      Add(std::move(parent), RefKind::kExtends, e);
    }
    body = &i->Statements;
  } else if (const auto* e = ast::As<ast::StmtEnum>(node)) {
    current_class = TopLevelName(IdentifierView(e->Name));
    Attributes(e->AttributeGroups);
    for (const ast::Node* i : e->Implements) Add(ResolveTypeRef(i), RefKind::kImplements, i);
    body = &e->Statements;
  } else if (const auto* t = ast::As<ast::StmtTrait>(node)) {
    current_class = TopLevelName(IdentifierView(t->Name));
    Attributes(t->AttributeGroups);
    body = &t->Statements;
  }
  // The body comes last, when current_class and parent_class are set for the names inside it.
  if (body != nullptr) VisitAll(*body);
  current_class = std::move(saved_class);
  parent_class = std::move(saved_parent);
}

std::string ReferenceWalk::TopLevelName(std::string_view name) const {
  if (namespace_name.empty()) return std::string(name);
  return namespace_name + "\\" + std::string(name);
}

void ReferenceWalk::Body(const ast::NodeList& statements) {
  // A counter and not a flag: after a closure inside a function ends, the walk is still inside
  // that function. GlobalRead treats any depth above zero as local scope.
  ++function_depth_;
  VisitAll(statements);
  --function_depth_;
}

// Covers the signature only; the callers walk the body afterwards. `constructor` is true only
// inside a class with a name, so current_class can be used for the property key.
void ReferenceWalk::FunctionLike(const ast::NodeList& attribute_groups,
                                 const ast::NodeList& parameters, const ast::Node* return_type,
                                 bool constructor) {
  Attributes(attribute_groups);
  for (const ast::Node* n : parameters) {
    const auto* p = ast::As<ast::Parameter>(n);
    if (p == nullptr) continue;
    Attributes(p->AttributeGroups);
    AddTypeRefs(p->Type, p);
    Visit(p->DefaultValue);
    // Any of these modifiers turns a constructor parameter into a property. In class `App\User`,
    // `private int $id` then counts as an initial write to the property `id` of `App\User`.
    bool promoted = p->VisibilityToken != nullptr || p->SetVisibilityToken != nullptr ||
                    p->ReadonlyToken != nullptr;
    if (constructor && promoted) {
      std::string_view name = PlainVariableName(p->Var);
      if (!name.empty()) Add(PropertyKey(current_class, name), RefKind::kPropInitWrite, p);
    }
  }
  AddTypeRefs(return_type, return_type);
}

void ReferenceWalk::Properties(const ast::Node* node) {
  const auto* list = ast::Cast<ast::StmtPropertyList>(node);
  Attributes(list->AttributeGroups);
  // The type belongs to the whole list, so `public Foo $a, $b` gives one type edge, not two.
  AddTypeRefs(list->Type, list);
  bool is_static = false;
  for (const ast::Node* m : list->Modifiers) {
    if (EqualsFold(IdentifierText(m), kStaticKeyword)) is_static = true;
  }
  for (const ast::Node* n : list->Properties) {
    const auto* p = ast::As<ast::StmtProperty>(n);
    if (p == nullptr) continue;
    // Only an initial value is a write; a bare declaration gives no edge for the property itself.
    if (p->Expr != nullptr && !current_class.empty()) {
      std::string_view name = PlainVariableName(p->Var);
      if (!name.empty()) {
        Add(PropertyKey(current_class, name),
            is_static ? RefKind::kStaticPropInitWrite : RefKind::kPropInitWrite, p);
      }
    }
    // Done outside the check above, so names in the initial value are found even when the property
    // has no plain name.
    Visit(p->Expr);
    for (const ast::Node* h : p->Hooks) Visit(h);
  }
}

namespace {

// The node types whose references all stand in their children, walked in
// field order; the types of the parser's other nodes hold none, or say where
// theirs are below.
bool WalksChildren(ast::NodeType type) {
  using T = ast::NodeType;
  // Consulted by VisitChildren for nodes that are neither binary operations nor assignments. A
  // type not listed is passed over there with all that lies beneath it, so a new node type with
  // references in its children has to be added here or given a visit method.
  switch (type) {
    case T::Root:
    case T::StmtExpression:
    case T::StmtReturn:
    case T::StmtThrow:
    case T::StmtEcho:
    case T::StmtIf:
    case T::StmtElseIf:
    case T::StmtElse:
    case T::StmtWhile:
    case T::StmtDo:
    case T::StmtFor:
    case T::StmtSwitch:
    case T::StmtCase:
    case T::StmtDefault:
    case T::StmtTry:
    case T::StmtFinally:
    case T::StmtStmtList:
    case T::StmtGlobal:
    case T::StmtUnset:
    case T::ExprTernary:
    case T::ExprIsset:
    case T::ExprArrayDimFetch:
    case T::ExprYield:
    case T::ExprBitwiseNot:
    case T::ExprBooleanNot:
    case T::ExprCastArray:
    case T::ExprCastBool:
    case T::ExprCastDouble:
    case T::ExprCastInt:
    case T::ExprCastObject:
    case T::ExprCastString:
    case T::ExprCastUnset:
    case T::ExprClone:
    case T::ExprErrorSuppress:
    case T::ExprPrint:
    case T::ExprInclude:
    case T::ExprIncludeOnce:
    case T::ExprRequire:
    case T::ExprRequireOnce:
    case T::ExprUnaryMinus:
    case T::ExprUnaryPlus:
    case T::ExprYieldFrom:
    case T::ExprBrackets:
    case T::ExprEmpty:
    case T::ExprEval:
    case T::ExprExit:
    case T::ExprPostDec:
    case T::ExprPostInc:
    case T::ExprPreDec:
    case T::ExprPreInc:
      return true;
    default:
      return false;
  }
}

// The target of a compound assignment ($a .= …); null for other nodes.
const ast::Node* CompoundAssignmentTarget(const ast::Node* n) {
  using T = ast::NodeType;
  // `$a = &$b` is listed too: its target is treated like that of `.=` or `+=`.
  switch (n->node_type) {
#define PHPQ_COMPOUND(type) \
  case T::type:             \
    return ast::Cast<ast::type>(n)->Var;
    PHPQ_COMPOUND(ExprAssignBitwiseAnd)
    PHPQ_COMPOUND(ExprAssignBitwiseOr)
    PHPQ_COMPOUND(ExprAssignBitwiseXor)
    PHPQ_COMPOUND(ExprAssignCoalesce)
    PHPQ_COMPOUND(ExprAssignConcat)
    PHPQ_COMPOUND(ExprAssignDiv)
    PHPQ_COMPOUND(ExprAssignMinus)
    PHPQ_COMPOUND(ExprAssignMod)
    PHPQ_COMPOUND(ExprAssignMul)
    PHPQ_COMPOUND(ExprAssignPlus)
    PHPQ_COMPOUND(ExprAssignPow)
    PHPQ_COMPOUND(ExprAssignShiftLeft)
    PHPQ_COMPOUND(ExprAssignShiftRight)
    PHPQ_COMPOUND(ExprAssignReference)
#undef PHPQ_COMPOUND
    default:
      return nullptr;
  }
}

}  // namespace

// Sorts nodes three ways: binary operations are unrolled, compound assignments and the listed
// types go on to the default walk, and anything else ends here.
void ReferenceWalk::VisitChildren(const ast::Node* node) {
  if (BinaryOperands(node)) {
    // Operator chains lean left: walk the spine without recursion. The
    // right operands wait on one stack shared by the nested walks.
    const size_t base = rights_.size();
    // For `$a . $b . $c` the loop stacks `$c`, then `$b`, and stops at `$a`. Visiting `$a` and
    // then emptying the stack from the top gives source order, and a chain of thousands of
    // operands does not deepen the call stack.
    const ast::Node* n = node;
    while (n != nullptr) {
      std::optional<Operands> operands = BinaryOperands(n);
      if (!operands) break;
      rights_.push_back(operands->second);
      n = operands->first;
    }
    Visit(n);
    // Read by index each time, because a nested walk may grow the vector and move its storage.
    // Such a walk cuts it back to its own base, so the entries below stay as they were.
    for (size_t i = rights_.size(); i > base; --i) Visit(rights_[i - 1]);
    rights_.resize(base);
    return;
  }
  if (const ast::Node* target = CompoundAssignmentTarget(node)) {
    // The default walk still visits the target afterwards, so `$total += 1` at top level yields a
    // write and also a read, which fits what the operator does.
    RecordGlobalWrite(target);
  } else if (!WalksChildren(node->node_type)) {
    return;
  }
  DefaultVisitor::VisitChildren(node);
}

void ReferenceWalk::VisitStmtNamespace(const ast::StmtNamespace* node) { Namespace(node); }
void ReferenceWalk::VisitStmtUse(const ast::StmtUse* node) { CollectUseListRefs(node); }
void ReferenceWalk::VisitStmtGroupUse(const ast::StmtGroupUse* node) { CollectGroupUseRefs(node); }
void ReferenceWalk::VisitStmtClass(const ast::StmtClass* node) { ClassLike(node); }
void ReferenceWalk::VisitStmtInterface(const ast::StmtInterface* node) { ClassLike(node); }
void ReferenceWalk::VisitStmtEnum(const ast::StmtEnum* node) { ClassLike(node); }
void ReferenceWalk::VisitStmtTrait(const ast::StmtTrait* node) { ClassLike(node); }

void ReferenceWalk::VisitStmtClassMethod(const ast::StmtClassMethod* m) {
  // PHP method names ignore case, so `__CONSTRUCT` counts as well.
  bool constructor = !current_class.empty() && EqualsFold(IdentifierView(m->Name), kConstructor);
  FunctionLike(m->AttributeGroups, m->Parameters, m->ReturnType, constructor);
  // Abstract and interface methods have no statement list; their signature alone is walked.
  if (const auto* body = ast::As<ast::StmtStmtList>(m->Stmt)) Body(body->Statements);
}

void ReferenceWalk::VisitStmtFunction(const ast::StmtFunction* f) {
  FunctionLike(f->AttributeGroups, f->Parameters, f->ReturnType, false);
  Body(f->Statements);
}

void ReferenceWalk::VisitStmtClassConstList(const ast::StmtClassConstList* list) {
  Attributes(list->AttributeGroups);
  // The declared names are no references; only their values are walked.
  for (const ast::Node* c : list->Consts) {
    if (const auto* k = ast::As<ast::StmtConstant>(c)) Visit(k->Expr);
  }
}

void ReferenceWalk::VisitStmtConstList(const ast::StmtConstList* list) {
  for (const ast::Node* c : list->Consts) {
    if (const auto* k = ast::As<ast::StmtConstant>(c)) Visit(k->Expr);
  }
}

void ReferenceWalk::VisitStmtEnumCase(const ast::StmtEnumCase* c) {
  Attributes(c->AttributeGroups);
  Visit(c->Expr);
}

void ReferenceWalk::VisitStmtPropertyList(const ast::StmtPropertyList* node) { Properties(node); }

// `get { … }` has a statement list as its body, `get => …` the expression itself.
void ReferenceWalk::VisitStmtPropertyHook(const ast::StmtPropertyHook* hook) {
  if (const auto* block = ast::As<ast::StmtStmtList>(hook->Body)) {
    VisitAll(block->Statements);
  } else {
    Visit(hook->Body);
  }
}

// The key and value variables are not visited, so they add no edges from the loop header.
void ReferenceWalk::VisitStmtForeach(const ast::StmtForeach* s) {
  Visit(s->Expr);
  Visit(s->Stmt);
}

void ReferenceWalk::VisitStmtCatch(const ast::StmtCatch* s) {
  // `catch (A | B $e)` gives one type edge for each class, at that class's own name.
  for (const ast::Node* t : s->Types) Add(ResolveTypeRef(t), RefKind::kTypeRef, t);
  VisitAll(s->Statements);
}

void ReferenceWalk::VisitStmtDeclare(const ast::StmtDeclare* s) { Visit(s->Stmt); }

void ReferenceWalk::VisitStmtStatic(const ast::StmtStatic* s) {
  for (const ast::Node* v : s->Vars) {
    // The variables are local to the function, so only their initial values can refer to anything
    // outside.
    if (const auto* sv = ast::As<ast::StmtStaticVar>(v)) Visit(sv->Expr);
  }
}

void ReferenceWalk::VisitStmtTraitUse(const ast::StmtTraitUse* s) {
  for (const ast::Node* t : s->Traits) Add(ResolveTypeRef(t), RefKind::kUsesTrait, t);
}

void ReferenceWalk::Arguments(const ast::NodeList& arguments) {
  for (const ast::Node* a : arguments) Visit(ArgumentValue(a));
}

// Adds an edge for a plain variable of the global scope; `write` picks only the kind. A variable
// variable such as `$$name` has no identifier as its name and is passed over.
void ReferenceWalk::GlobalRead(const ast::Node* variable, bool write) {
  // Every variable read passes here: its name is only compared and copied,
  // so it views the tree's bytes instead of being interned.
  const auto* var = ast::As<ast::ExprVariable>(variable);
  const auto* id = var == nullptr ? nullptr : ast::As<ast::Identifier>(var->Name);
  if (id == nullptr || !id->Value.starts_with('$')) return;
  std::string_view name = id->Value.substr(1);
  // The underscore test takes out superglobals such as `$_GET`, and with them any other variable
  // whose name starts that way.
  if (name.empty() || name == kReceiver || name.starts_with('_')) return;
  // Inside a function a variable is local unless a `global` statement defines it. Without a
  // checker or a position that cannot be told, so no edge is made.
  if (function_depth_ > 0) {
    const base::Position* p = variable->GetPosition();
    if (checker_ == nullptr || p == nullptr ||
        !checker_->DefinitionIsGlobalStatement(name, p->StartPos)) {
      return;
    }
  }
  // The `$` is part of the target, so `$config` cannot be mistaken for a function or constant
  // named `config`.
  std::string target;
  target.reserve(name.size() + 1);
  target.append(1, '$').append(name);
  Add(std::move(target), write ? RefKind::kGlobalVarWrite : RefKind::kGlobalVar, variable);
}

// Writing to an element changes the array that holds it: `$cache['a']['b'] = 1` is a write to
// `$cache`. A target that is no variable underneath, such as `$obj->x`, records nothing.
void ReferenceWalk::RecordGlobalWrite(const ast::Node* target) {
  while (const auto* dim = ast::As<ast::ExprArrayDimFetch>(target)) target = dim->Var;
  if (ast::As<ast::ExprVariable>(target) != nullptr) GlobalRead(target, true);
}

// A static property gets a path of its own, because visiting it as an ordinary expression would
// record a read. The array indexes are peeled off first, so `Foo::$map['k'] = 1` is still a write
// to the property `map`.
void ReferenceWalk::Assignment(const ast::Node* target, const ast::Node* value) {
  const ast::Node* inner = target;
  while (const auto* dim = ast::As<ast::ExprArrayDimFetch>(inner)) inner = dim->Var;
  if (const auto* fetch = ast::As<ast::ExprStaticPropertyFetch>(inner)) {
    std::string cls = ResolveTypeRef(fetch->Class);
    Add(cls, RefKind::kTypeRef, fetch->Class);
    std::string_view name = ast::As<ast::ExprVariable>(fetch->Property) != nullptr
                                ? PlainVariableName(fetch->Property)
                                : IdentifierView(fetch->Property);
    // The key is built from the bare name, so a `$` that came along with the identifier is cut
    // off.
    if (name.starts_with('$')) name.remove_prefix(1);
    if (!cls.empty() && !name.empty())
      Add(PropertyKey(cls, name), RefKind::kStaticPropWrite, fetch);
    // The indexes from the outermost in, walked again rather than listed.
    for (const auto* dim = ast::As<ast::ExprArrayDimFetch>(target); dim != nullptr;
         dim = ast::As<ast::ExprArrayDimFetch>(dim->Var)) {
      // Since the target is not visited as a whole, its indexes are walked here. For
      // `Foo::$map[$a][$b]` that means `$b` first, then `$a`. An append such as `[]` has no index
      // to walk.
      Visit(dim->Dim);
    }
    Visit(value);
    return;
  }
  // For `$list[$i] = $x` at top level this records the write to `$list`. Visiting the target then
  // adds reads of `$list` and `$i`, and visiting the value a read of `$x`.
  RecordGlobalWrite(target);
  Visit(target);
  Visit(value);
}

void ReferenceWalk::FunctionCall(const ast::Node* node) {
  const auto* call = ast::Cast<ast::ExprFunctionCall>(node);
  std::string name = ResolveFunctionName(call->Function);
  // `last` views `name`, so both comparisons must be done before `name` is moved away below. Only
  // the last segment counts, because an unqualified call in namespace App may come back as
  // `App\defined`.
  const std::string_view last = LastSegment(name);
  const bool class_alias = EqualsFold(last, kClassAlias);
  const bool defined = EqualsFold(last, kDefined);
  // Comes before the arguments, while pending_ still stands for this call; a name resolved inside
  // them could take its place.
  Add(std::move(name), RefKind::kFunctionCall, node);
  Arguments(call->Arguments);
  // A third argument is allowed, since class_alias also takes an autoload flag.
  if (class_alias && call->Arguments.size() > 1 && ast::As<ast::Argument>(call->Arguments[0]) &&
      ast::As<ast::Argument>(call->Arguments[1])) {
    std::string aliased = ResolveClassExpr(ArgumentValue(call->Arguments[0]));
    std::string alias = ResolveClassExpr(ArgumentValue(call->Arguments[1]));
    if (!aliased.empty() && !alias.empty()) {
      // After `class_alias(User::class, 'Legacy\Person')` the short name `Person` is noted for the
      // class `User` resolves to. The alias is known only from here on, so earlier names are not
      // affected.
      NoteClassAlias(LastSegment(alias), aliased);
      // The arguments were already walked, so this edge to the class behind the alias carries no
      // position.
      Add(aliased, RefKind::kTypeRef, nullptr);
    }
  } else if (defined && call->Arguments.size() == 1) {
    // `defined('APP_ENV')` reads the constant `APP_ENV`, at the position of the string. A name put
    // together at run time gives no edge.
    if (const auto* s = ast::As<ast::ScalarString>(ArgumentValue(call->Arguments[0]))) {
      Add(StringLiteralValue(s->Value), RefKind::kConstRead, s);
    }
  }
}

// Takes `[Foo::class, 'bar']` for a callable and records a static call of `Foo::bar`. Both items
// must be plain values, without key or spread, and the first has to resolve to a class; any other
// array is left without such an edge.
void ReferenceWalk::CallableArray(const ast::Node* node) {
  const auto* array = ast::Cast<ast::ExprArray>(node);
  if (array->Items.size() != 2) return;
  const auto* first = ast::As<ast::ExprArrayItem>(array->Items[0]);
  const auto* second = ast::As<ast::ExprArrayItem>(array->Items[1]);
  for (const auto* item : {first, second}) {
    if (item == nullptr || item->Key != nullptr || item->SpreadToken != nullptr ||
        item->Val == nullptr) {
      return;
    }
  }
  std::string cls = ResolveClassExpr(first->Val);
  const auto* literal = ast::As<ast::ScalarString>(second->Val);
  if (cls.empty() || literal == nullptr || literal->GetPosition() == nullptr) return;
  std::string_view raw = literal->Value;
  std::string_view method = raw;
  // The literal's value still has its quotes, which are no part of the method's name.
  while (!method.empty() && (method.front() == '\'' || method.front() == '"'))
    method.remove_prefix(1);
  while (!method.empty() && (method.back() == '\'' || method.back() == '"'))
    method.remove_suffix(1);
  if (!IsMethodName(method)) return;
  // Appended directly instead of through Add, because the position is computed here and is not
  // that of a node.
  RefEdge& e = out_->emplace_back();
  e.target_fqcn = MemberKey(cls, method);
  e.kind = RefKind::kStaticCall;
  e.file = file_;
  base::Position p = literal->Position;
  // Moves both ends in by one so that the edge covers the name without its quotes: `'save'` at 40
  // to 46 becomes 41 to 45.
  if (raw.size() > 1) {
    ++p.StartPos;
    --p.EndPos;
  }
  e.pos = p;
}

void ReferenceWalk::VisitExprMatch(const ast::ExprMatch* m) {
  Visit(m->Expr);
  for (const ast::Node* a : m->Arms) {
    const auto* arm = ast::As<ast::ExprMatchArm>(a);
    if (arm == nullptr) continue;
    for (const ast::Node* c : arm->Conditions) Visit(c);
    Visit(arm->Result);
  }
}

void ReferenceWalk::VisitExprList(const ast::ExprList* list) {
  for (const ast::Node* i : list->Items) {
    if (const auto* item = ast::As<ast::ExprArrayItem>(i)) Visit(item->Val);
  }
}

void ReferenceWalk::VisitExprArray(const ast::ExprArray* array) {
  // The test for a callable comes in addition to the normal walk, so `[Foo::class, 'bar']` also
  // gives the edges of `Foo::class`.
  CallableArray(array);
  for (const ast::Node* i : array->Items) {
    if (const auto* item = ast::As<ast::ExprArrayItem>(i)) {
      Visit(item->Key);
      Visit(item->Val);
    }
  }
}

void ReferenceWalk::VisitExprVariable(const ast::ExprVariable* node) { GlobalRead(node, false); }

void ReferenceWalk::VisitExprAssign(const ast::ExprAssign* a) { Assignment(a->Var, a->Expr); }

void ReferenceWalk::VisitExprNew(const ast::ExprNew* n) {
  // An anonymous class is not entered.
  std::string cls = ast::As<ast::StmtClass>(n->Class) ? std::string() : ResolveTypeRef(n->Class);
  // `new Foo(1)` counts twice: as an instantiation of `Foo` and as a call of `Foo::__construct`,
  // whether or not the class declares a constructor. Without a class name, just the arguments are
  // walked.
  if (!cls.empty()) {
    Add(cls, RefKind::kInstantiates, n);
    Add(cls + std::string(kConstructorMember), RefKind::kStaticCall, n);
  }
  Arguments(n->Arguments);
}

void ReferenceWalk::VisitExprFunctionCall(const ast::ExprFunctionCall* node) { FunctionCall(node); }

// The class edge sits on the class name, the call edge on the whole expression. When the method
// has no plain name, only the class edge and the arguments remain.
void ReferenceWalk::VisitExprStaticCall(const ast::ExprStaticCall* c) {
  std::string cls = ResolveTypeRef(c->Class);
  Add(cls, RefKind::kTypeRef, c->Class);
  std::string_view method = IdentifierView(c->Call);
  if (!cls.empty() && !method.empty()) Add(MemberKey(cls, method), RefKind::kStaticCall, c);
  Arguments(c->Arguments);
}

// The syntax alone does not tell the receiver's class, so no edge for the method is made here; the
// receiver and the arguments are walked for what they refer to.
void ReferenceWalk::VisitExprMethodCall(const ast::ExprMethodCall* c) {
  Visit(c->Var);
  Arguments(c->Arguments);
}

// As with method calls, the property's owner is not known here, so only the object expression is
// walked.
void ReferenceWalk::VisitExprPropertyFetch(const ast::ExprPropertyFetch* f) { Visit(f->Var); }

// Records a read. The target of a plain assignment does not come here, because Assignment handles
// static properties without visiting them.
void ReferenceWalk::VisitExprStaticPropertyFetch(const ast::ExprStaticPropertyFetch* f) {
  std::string cls = ResolveTypeRef(f->Class);
  Add(cls, RefKind::kTypeRef, f->Class);
  std::string_view name = ast::As<ast::ExprVariable>(f->Property) != nullptr
                              ? IdentifierView(ast::Cast<ast::ExprVariable>(f->Property)->Name)
                              : IdentifierView(f->Property);
  if (name.starts_with('$')) name.remove_prefix(1);
  if (!cls.empty() && !name.empty()) Add(PropertyKey(cls, name), RefKind::kStaticPropRead, f);
}

// Enum cases are written the same way, so `Suit::Hearts` also becomes a constant read, next to the
// type edge for `Suit`.
void ReferenceWalk::VisitExprClassConstFetch(const ast::ExprClassConstFetch* f) {
  std::string cls = ResolveTypeRef(f->Class);
  Add(cls, RefKind::kTypeRef, f->Class);
  std::string_view constant = IdentifierView(f->Const);
  if (!cls.empty() && !constant.empty()) Add(MemberKey(cls, constant), RefKind::kConstRead, f);
}

void ReferenceWalk::VisitExprConstFetch(const ast::ExprConstFetch* f) {
  const ast::Node* name = f->Const;
  // Prefers the name's own position and falls back to the whole expression.
  const ast::Node* at = name != nullptr && name->GetPosition() != nullptr ? name : f;
  Add(ResolveConstName(name), RefKind::kConstRead, at);
}

void ReferenceWalk::VisitExprInstanceOf(const ast::ExprInstanceOf* i) {
  Visit(i->Expr);
  Add(ResolveTypeRef(i->Class), RefKind::kTypeRef, i->Class);
}

// current_class is left as it is, so `self` inside a closure still means the surrounding class.
void ReferenceWalk::VisitExprClosure(const ast::ExprClosure* c) {
  Attributes(c->AttributeGroups);
  for (const ast::Node* n : c->Parameters) {
    const auto* p = ast::As<ast::Parameter>(n);
    if (p == nullptr) continue;
    AddTypeRefs(p->Type, p);
    Visit(p->DefaultValue);
  }
  AddTypeRefs(c->ReturnType, c->ReturnType);
  Body(c->Statements);
}

void ReferenceWalk::VisitExprArrowFunction(const ast::ExprArrowFunction* f) {
  Attributes(f->AttributeGroups);
  for (const ast::Node* n : f->Parameters) {
    const auto* p = ast::As<ast::Parameter>(n);
    if (p == nullptr) continue;
    AddTypeRefs(p->Type, p);
    Visit(p->DefaultValue);
  }
  AddTypeRefs(f->ReturnType, f->ReturnType);
  // Raised by hand because the body is a single expression, while Body takes a statement list.
  ++function_depth_;
  Visit(f->Expr);
  --function_depth_;
}

}  // namespace internal

namespace {

// Room for a file's edges, by its length: code names about one target per
// 70 bytes, so the list seldom grows, and it lives only until the index
// packs it.
void ReserveEdges(const ast::Node* root, std::vector<RefEdge>& out) {
  // A file of 40,000 bytes gets room for 500 edges. One of 800 bytes would get 10 and is raised to
  // 16, and from 655,360 bytes on the room stays at 8192. The root must not be null; both callers
  // check that first.
  if (const base::Position* p = root->GetPosition(); p != nullptr && p->EndPos > 0) {
    out.reserve(std::min<size_t>(std::max<size_t>(p->EndPos / 80, 16), 8192));
  }
}

}  // namespace

std::vector<RefEdge> CollectReferences(std::string_view file, const ast::Node* root,
                                       const SymbolIndex* index,
                                       const std::vector<const GlobalStatementChecker*>& checkers) {
  std::vector<RefEdge> out;
  if (root == nullptr) return out;
  ReserveEdges(root, out);
  // The walk holds only pointers to these three tables, so they have to live until Visit returns.
  StringMapLease classes = TakeStringMap();
  StringMapLease functions = TakeStringMap();
  std::unordered_map<std::string, std::string> constants;
  // Only the first checker is consulted. With none, variables inside functions give no edges.
  internal::ReferenceWalk walk(file, index, checkers.empty() ? nullptr : checkers.front(), &out);
  walk.imports = internal::ImportScope{classes.get(), functions.get(), &constants};
  walk.Visit(root);
  return out;
}

std::vector<RefEdge> CollectReferencesDeferred(const ast::Node* root,
                                               std::vector<DeferredName>& deferred) {
  std::vector<RefEdge> out;
  if (root == nullptr) return out;
  ReserveEdges(root, out);
  StringMapLease classes = TakeStringMap();
  StringMapLease functions = TakeStringMap();
  std::unordered_map<std::string, std::string> constants;
  // With no file, index or checker, the edges have an empty file and variables inside functions
  // are left out. The numbers noted in `deferred` are places in the returned list, so its order
  // must not change before the retargets are applied.
  internal::ReferenceWalk walk("", nullptr, nullptr, &out, &deferred);
  walk.imports = internal::ImportScope{classes.get(), functions.get(), &constants};
  walk.Visit(root);
  return out;
}

// Turns each name that the index settles as global into one retarget per edge, for example from
// `App\strlen` to `strlen`. Names that do not settle keep their qualified target. The views lead
// into the entries of `deferred`, so the result must not outlive those.
std::vector<EdgeRetarget> SettleDeferred(const SymbolIndex& index,
                                         const std::vector<DeferredName>& deferred) {
  std::vector<EdgeRetarget> out;
  for (const DeferredName& name : deferred) {
    if (!SettlesGlobal(index, name.qualified, name.global, name.constant)) continue;
    for (uint32_t i : name.edges) out.push_back({i, name.qualified, name.global});
  }
  return out;
}

namespace {

// The class imports of a file's top level (offset < 0), or those in force at
// an offset: braced namespaces count only when they contain it.
void GatherImports(internal::ReferenceWalk& walk, const ast::NodeList& statements, int64_t offset,
                   std::vector<StringMapLease>& leases) {
  for (const ast::Node* s : statements) {
    if (s == nullptr) continue;
    if (ast::As<ast::StmtUse>(s) != nullptr) {
      walk.CollectUseListRefs(s);
    } else if (ast::As<ast::StmtGroupUse>(s) != nullptr) {
      walk.CollectGroupUseRefs(s);
    } else if (const auto* ns = ast::As<ast::StmtNamespace>(s)) {
      if (ns->OpenBraceToken == nullptr) {
        walk.namespace_name = NameText(ns->Name);
        walk.imports.classes->Reset();
        walk.imports.functions->Reset();
        walk.imports.constants->clear();
        continue;
      }
      if (offset < 0) {
        // Nothing of a braced block outlives it.
        internal::ImportScope saved = walk.imports;
        std::string saved_namespace = walk.namespace_name;
        StringMapLease classes = TakeStringMap();
        StringMapLease functions = TakeStringMap();
        std::unordered_map<std::string, std::string> constants;
        walk.imports = internal::ImportScope{classes.get(), functions.get(), &constants};
        walk.namespace_name = NameText(ns->Name);
        GatherImports(walk, ns->Statements, offset, leases);
        walk.imports = saved;
        walk.namespace_name = std::move(saved_namespace);
        continue;
      }
      const base::Position* p = ns->GetPosition();
      // Both ends belong to the block: one from 10 to 50 contains the offsets 10 and 50.
      if (p == nullptr || p->StartPos > offset || p->EndPos < offset) continue;
      // Imports made outside do not reach into a braced block, so it starts with empty tables.
      // Nothing is put back afterwards, because the block around the offset is the scope being
      // asked for.
      walk.imports.classes->Reset();
      walk.imports.functions->Reset();
      walk.imports.constants->clear();
      walk.namespace_name = NameText(ns->Name);
      GatherImports(walk, ns->Statements, offset, leases);
    }
  }
}

std::string ResolveIn(const ast::Node* root, const SymbolIndex* index, std::string_view name,
                      int64_t offset) {
  const auto* r = ast::As<ast::Root>(root);
  // Collecting imports also produces edges, which are of no use here; only the filled tables and
  // the namespace matter.
  std::vector<RefEdge> discarded;
  internal::ReferenceWalk walk("", index, nullptr, &discarded);
  StringMapLease classes = TakeStringMap();
  StringMapLease functions = TakeStringMap();
  std::unordered_map<std::string, std::string> constants;
  walk.imports = internal::ImportScope{classes.get(), functions.get(), &constants};
  std::vector<StringMapLease> leases;
  // A root of another type, or none, leaves the tables empty, and the name is resolved without
  // namespace or imports.
  if (r != nullptr) GatherImports(walk, r->Statements, offset, leases);
  return walk.ResolveWithImports(name);
}

}  // namespace

std::string ResolveClassNameInFile(const ast::Node* root, const SymbolIndex* index,
                                   std::string_view name) {
  // Any negative offset makes GatherImports keep only what the file's top level imports.
  return ResolveIn(root, index, name, -1);
}

std::string ResolveClassNameAtOffset(const ast::Node* root, const SymbolIndex* index,
                                     std::string_view name, int64_t offset) {
  // Raised to 0 because a negative offset would select the top level instead of a place in the
  // file.
  return ResolveIn(root, index, name, offset < 0 ? 0 : offset);
}

}  // namespace phpq::symbols
