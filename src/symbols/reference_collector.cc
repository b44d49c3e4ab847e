#include "symbols/reference_collector.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "symbols/const_expr.h"
#include "symbols/declaration_collector.h"
#include "symbols/name_resolution.h"
#include "symbols/names.h"
#include "symbols/reference_walk.h"

namespace phpq::symbols {
namespace internal {
namespace {

constexpr std::string_view kConstructor = "__construct";
constexpr std::string_view kConstructorMember = "::__construct";
constexpr std::string_view kStaticKeyword = "static";
constexpr std::string_view kReceiver = "this";
constexpr std::string_view kClassAlias = "class_alias";
constexpr std::string_view kDefined = "defined";

const ast::Node* ArgumentValue(const ast::Node* arg) {
  if (const auto* a = ast::As<ast::Argument>(arg)) return a->Expr;
  return nullptr;
}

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

void ReferenceWalk::Add(std::string target, RefKind kind, const ast::Node* at) {
  if (target.empty()) return;
  if (pending_) {
    // The name SettleName just gave, unless the walk went on without
    // adding it.
    if (pending_->qualified == target) {
      std::string id = (pending_->constant ? "c" : "f") + target;
      auto [it, fresh] = deferred_ids_.try_emplace(id, static_cast<uint32_t>(deferred_->size()));
      if (fresh) deferred_->push_back(std::move(*pending_));
      (*deferred_)[it->second].edges.push_back(static_cast<uint32_t>(out_->size()));
    }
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
      for (size_t k = members->size(); k > 0; --k) {
        const ast::Node* m = (*members)[k - 1];
        if (ast::As<ast::UnionType>(m) == nullptr) pending.push_back(m);
      }
      continue;
    }
    Add(ResolveTypeRef(n), RefKind::kTypeRef, at);
  }
}

void ReferenceWalk::Statements(const ast::NodeList& list) {
  for (const ast::Node* s : list) Statement(s);
}

void ReferenceWalk::Namespace(const ast::Node* node) {
  const auto* ns = ast::Cast<ast::StmtNamespace>(node);
  if (ns->OpenBraceToken == nullptr) {
    namespace_name = NameText(ns->Name);
    imports.classes->Reset();
    imports.functions->Reset();
    imports.constants->clear();
    Statements(ns->Statements);
    return;
  }
  std::string saved_namespace = namespace_name;
  ImportScope saved = imports;
  StringMapLease classes = TakeStringMap();
  StringMapLease functions = TakeStringMap();
  std::unordered_map<std::string, std::string> constants;
  imports = ImportScope{classes.get(), functions.get(), &constants};
  namespace_name = NameText(ns->Name);
  Statements(ns->Statements);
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
      const ast::Node* at = attr->Name != nullptr && attr->Name->GetPosition() ? attr->Name : attr;
      Add(ResolveTypeRef(attr->Name), RefKind::kTypeRef, at);
      for (const ast::Node* arg : attr->Arguments) {
        const ast::Node* value = ArgumentValue(arg);
        Expression(value != nullptr ? value : arg);
      }
    }
  }
}

void ReferenceWalk::ClassLike(const ast::Node* node) {
  std::string saved_class = current_class, saved_parent = parent_class;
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
  if (body != nullptr) Statements(*body);
  current_class = std::move(saved_class);
  parent_class = std::move(saved_parent);
}

std::string ReferenceWalk::TopLevelName(std::string_view name) const {
  if (namespace_name.empty()) return std::string(name);
  return namespace_name + "\\" + std::string(name);
}

void ReferenceWalk::Body(const ast::NodeList& statements) {
  ++function_depth_;
  Statements(statements);
  --function_depth_;
}

void ReferenceWalk::FunctionLike(const ast::NodeList& attribute_groups,
                                 const ast::NodeList& parameters, const ast::Node* return_type,
                                 bool constructor) {
  Attributes(attribute_groups);
  for (const ast::Node* n : parameters) {
    const auto* p = ast::As<ast::Parameter>(n);
    if (p == nullptr) continue;
    Attributes(p->AttributeGroups);
    AddTypeRefs(p->Type, p);
    Expression(p->DefaultValue);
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
  AddTypeRefs(list->Type, list);
  bool is_static = false;
  for (const ast::Node* m : list->Modifiers) {
    if (EqualsFold(IdentifierText(m), kStaticKeyword)) is_static = true;
  }
  for (const ast::Node* n : list->Properties) {
    const auto* p = ast::As<ast::StmtProperty>(n);
    if (p == nullptr) continue;
    if (p->Expr != nullptr && !current_class.empty()) {
      std::string_view name = PlainVariableName(p->Var);
      if (!name.empty()) {
        Add(PropertyKey(current_class, name),
            is_static ? RefKind::kStaticPropInitWrite : RefKind::kPropInitWrite, p);
      }
    }
    Expression(p->Expr);
    for (const ast::Node* h : p->Hooks) Statement(h);
  }
}

void ReferenceWalk::Statement(const ast::Node* node) {
  if (node == nullptr) return;
  base::DepthGuard guard(depth_, kMaxWalkDepth);
  if (guard.TooDeep()) return;
  using T = ast::NodeType;
  switch (node->node_type) {
    case T::Root:
      Statements(ast::Cast<ast::Root>(node)->Statements);
      break;
    case T::StmtNamespace:
      Namespace(node);
      break;
    case T::StmtUse:
      CollectUseListRefs(node);
      break;
    case T::StmtGroupUse:
      CollectGroupUseRefs(node);
      break;
    case T::StmtClass:
    case T::StmtInterface:
    case T::StmtEnum:
    case T::StmtTrait:
      ClassLike(node);
      break;
    case T::StmtClassMethod: {
      const auto* m = ast::Cast<ast::StmtClassMethod>(node);
      bool constructor =
          !current_class.empty() && EqualsFold(IdentifierView(m->Name), kConstructor);
      FunctionLike(m->AttributeGroups, m->Parameters, m->ReturnType, constructor);
      if (const auto* body = ast::As<ast::StmtStmtList>(m->Stmt)) Body(body->Statements);
      break;
    }
    case T::StmtFunction: {
      const auto* f = ast::Cast<ast::StmtFunction>(node);
      FunctionLike(f->AttributeGroups, f->Parameters, f->ReturnType, false);
      Body(f->Statements);
      break;
    }
    case T::StmtClassConstList: {
      const auto* list = ast::Cast<ast::StmtClassConstList>(node);
      Attributes(list->AttributeGroups);
      for (const ast::Node* c : list->Consts) {
        if (const auto* k = ast::As<ast::StmtConstant>(c)) Expression(k->Expr);
      }
      break;
    }
    case T::StmtConstList:
      for (const ast::Node* c : ast::Cast<ast::StmtConstList>(node)->Consts) {
        if (const auto* k = ast::As<ast::StmtConstant>(c)) Expression(k->Expr);
      }
      break;
    case T::StmtEnumCase: {
      const auto* c = ast::Cast<ast::StmtEnumCase>(node);
      Attributes(c->AttributeGroups);
      Expression(c->Expr);
      break;
    }
    case T::StmtPropertyList:
      Properties(node);
      break;
    case T::StmtPropertyHook: {
      const ast::Node* body = ast::Cast<ast::StmtPropertyHook>(node)->Body;
      if (const auto* block = ast::As<ast::StmtStmtList>(body)) {
        Statements(block->Statements);
      } else {
        Expression(body);
      }
      break;
    }
    case T::StmtExpression:
      Expression(ast::Cast<ast::StmtExpression>(node)->Expr);
      break;
    case T::StmtReturn:
      Expression(ast::Cast<ast::StmtReturn>(node)->Expr);
      break;
    case T::StmtThrow:
      Expression(ast::Cast<ast::StmtThrow>(node)->Expr);
      break;
    case T::StmtEcho:
      for (const ast::Node* e : ast::Cast<ast::StmtEcho>(node)->Exprs) Expression(e);
      break;
    case T::StmtIf: {
      const auto* s = ast::Cast<ast::StmtIf>(node);
      Expression(s->Cond);
      Statement(s->Stmt);
      Statements(s->ElseIfs);
      Statement(s->Else);
      break;
    }
    case T::StmtElseIf: {
      const auto* s = ast::Cast<ast::StmtElseIf>(node);
      Expression(s->Cond);
      Statement(s->Stmt);
      break;
    }
    case T::StmtWhile: {
      const auto* s = ast::Cast<ast::StmtWhile>(node);
      Expression(s->Cond);
      Statement(s->Stmt);
      break;
    }
    case T::StmtDo: {
      const auto* s = ast::Cast<ast::StmtDo>(node);
      Statement(s->Stmt);
      Expression(s->Cond);
      break;
    }
    case T::StmtElse:
      Statement(ast::Cast<ast::StmtElse>(node)->Stmt);
      break;
    case T::StmtFor: {
      const auto* s = ast::Cast<ast::StmtFor>(node);
      for (const ast::NodeList* list : {&s->Init, &s->Cond, &s->Loop}) {
        for (const ast::Node* e : *list) Expression(e);
      }
      Statement(s->Stmt);
      break;
    }
    case T::StmtForeach: {
      const auto* s = ast::Cast<ast::StmtForeach>(node);
      Expression(s->Expr);
      Statement(s->Stmt);
      break;
    }
    case T::StmtSwitch: {
      const auto* s = ast::Cast<ast::StmtSwitch>(node);
      Expression(s->Cond);
      Statements(s->Cases);
      break;
    }
    case T::StmtCase: {
      const auto* s = ast::Cast<ast::StmtCase>(node);
      Expression(s->Cond);
      Statements(s->Statements);
      break;
    }
    case T::StmtDefault:
      Statements(ast::Cast<ast::StmtDefault>(node)->Statements);
      break;
    case T::StmtTry: {
      const auto* s = ast::Cast<ast::StmtTry>(node);
      Statements(s->Statements);
      Statements(s->Catches);
      Statement(s->Finally);
      break;
    }
    case T::StmtCatch: {
      const auto* s = ast::Cast<ast::StmtCatch>(node);
      for (const ast::Node* t : s->Types) Add(ResolveTypeRef(t), RefKind::kTypeRef, t);
      Statements(s->Statements);
      break;
    }
    case T::StmtFinally:
      Statements(ast::Cast<ast::StmtFinally>(node)->Statements);
      break;
    case T::StmtStmtList:
      Statements(ast::Cast<ast::StmtStmtList>(node)->Statements);
      break;
    case T::StmtDeclare:
      Statement(ast::Cast<ast::StmtDeclare>(node)->Stmt);
      break;
    case T::StmtGlobal:
      for (const ast::Node* v : ast::Cast<ast::StmtGlobal>(node)->Vars) Expression(v);
      break;
    case T::StmtStatic:
      for (const ast::Node* v : ast::Cast<ast::StmtStatic>(node)->Vars) {
        if (const auto* sv = ast::As<ast::StmtStaticVar>(v)) Expression(sv->Expr);
      }
      break;
    case T::StmtUnset:
      for (const ast::Node* v : ast::Cast<ast::StmtUnset>(node)->Vars) Expression(v);
      break;
    case T::StmtTraitUse:
      for (const ast::Node* t : ast::Cast<ast::StmtTraitUse>(node)->Traits) {
        Add(ResolveTypeRef(t), RefKind::kUsesTrait, t);
      }
      break;
    default:
      break;
  }
}

void ReferenceWalk::Arguments(const ast::NodeList& arguments) {
  for (const ast::Node* a : arguments) Expression(ArgumentValue(a));
}

void ReferenceWalk::GlobalRead(const ast::Node* variable, bool write) {
  // Every variable read passes here: its name is only compared and copied,
  // so it views the tree's bytes instead of being interned.
  const auto* var = ast::As<ast::ExprVariable>(variable);
  const auto* id = var == nullptr ? nullptr : ast::As<ast::Identifier>(var->Name);
  if (id == nullptr || !id->Value.starts_with('$')) return;
  std::string_view name = id->Value.substr(1);
  if (name.empty() || name == kReceiver || name.starts_with('_')) return;
  if (function_depth_ > 0) {
    const base::Position* p = variable->GetPosition();
    if (checker_ == nullptr || p == nullptr ||
        !checker_->DefinitionIsGlobalStatement(name, p->StartPos)) {
      return;
    }
  }
  std::string target;
  target.reserve(name.size() + 1);
  target.append(1, '$').append(name);
  Add(std::move(target), write ? RefKind::kGlobalVarWrite : RefKind::kGlobalVar, variable);
}

void ReferenceWalk::RecordGlobalWrite(const ast::Node* target) {
  while (const auto* dim = ast::As<ast::ExprArrayDimFetch>(target)) target = dim->Var;
  if (ast::As<ast::ExprVariable>(target) != nullptr) GlobalRead(target, true);
}

void ReferenceWalk::Assignment(const ast::Node* target, const ast::Node* value) {
  const ast::Node* inner = target;
  while (const auto* dim = ast::As<ast::ExprArrayDimFetch>(inner)) inner = dim->Var;
  if (const auto* fetch = ast::As<ast::ExprStaticPropertyFetch>(inner)) {
    std::string cls = ResolveTypeRef(fetch->Class);
    Add(cls, RefKind::kTypeRef, fetch->Class);
    std::string_view name = ast::As<ast::ExprVariable>(fetch->Property) != nullptr
                                ? PlainVariableName(fetch->Property)
                                : IdentifierView(fetch->Property);
    if (name.starts_with('$')) name.remove_prefix(1);
    if (!cls.empty() && !name.empty())
      Add(PropertyKey(cls, name), RefKind::kStaticPropWrite, fetch);
    // The indexes from the outermost in, walked again rather than listed.
    for (const auto* dim = ast::As<ast::ExprArrayDimFetch>(target); dim != nullptr;
         dim = ast::As<ast::ExprArrayDimFetch>(dim->Var)) {
      Expression(dim->Dim);
    }
    Expression(value);
    return;
  }
  RecordGlobalWrite(target);
  Expression(target);
  Expression(value);
}

void ReferenceWalk::FunctionCall(const ast::Node* node) {
  const auto* call = ast::Cast<ast::ExprFunctionCall>(node);
  std::string name = ResolveFunctionName(call->Function);
  const std::string_view last = LastSegment(name);
  const bool class_alias = EqualsFold(last, kClassAlias);
  const bool defined = EqualsFold(last, kDefined);
  Add(std::move(name), RefKind::kFunctionCall, node);
  Arguments(call->Arguments);
  if (class_alias && call->Arguments.size() > 1 && ast::As<ast::Argument>(call->Arguments[0]) &&
      ast::As<ast::Argument>(call->Arguments[1])) {
    std::string aliased = ResolveClassExpr(ArgumentValue(call->Arguments[0]));
    std::string alias = ResolveClassExpr(ArgumentValue(call->Arguments[1]));
    if (!aliased.empty() && !alias.empty()) {
      imports.classes->Set(std::string(LastSegment(alias)), aliased, true);
      Add(aliased, RefKind::kTypeRef, nullptr);
    }
  } else if (defined && call->Arguments.size() == 1) {
    if (const auto* s = ast::As<ast::ScalarString>(ArgumentValue(call->Arguments[0]))) {
      Add(StringLiteralValue(s->Value), RefKind::kConstRead, s);
    }
  }
}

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
  while (!method.empty() && (method.front() == '\'' || method.front() == '"'))
    method.remove_prefix(1);
  while (!method.empty() && (method.back() == '\'' || method.back() == '"'))
    method.remove_suffix(1);
  if (!IsMethodName(method)) return;
  RefEdge& e = out_->emplace_back();
  e.target_fqcn = MemberKey(cls, method);
  e.kind = RefKind::kStaticCall;
  e.file = file_;
  base::Position p = literal->Position;
  if (raw.size() > 1) {
    ++p.StartPos;
    --p.EndPos;
  }
  e.pos = p;
}

void ReferenceWalk::Expression(const ast::Node* node) {
  if (node == nullptr) return;
  base::DepthGuard guard(depth_, kMaxWalkDepth);
  if (guard.TooDeep()) return;
  using T = ast::NodeType;
  switch (node->node_type) {
    default:
      if (std::optional<Operands> first = BinaryOperands(node)) {
        // Operator chains lean left: walk the spine without recursion. The
        // right operands wait on one stack shared by the nested walks.
        const size_t base = rights_.size();
        const ast::Node* n = node;
        while (n != nullptr) {
          std::optional<Operands> operands = BinaryOperands(n);
          if (!operands) break;
          rights_.push_back(operands->second);
          n = operands->first;
        }
        Expression(n);
        for (size_t i = rights_.size(); i > base; --i) Expression(rights_[i - 1]);
        rights_.resize(base);
      }
      break;
#define PHPQ_UNARY(type)                          \
  case T::type:                                   \
    Expression(ast::Cast<ast::type>(node)->Expr); \
    break;
      PHPQ_UNARY(ExprBitwiseNot)
      PHPQ_UNARY(ExprBooleanNot)
      PHPQ_UNARY(ExprCastArray)
      PHPQ_UNARY(ExprCastBool)
      PHPQ_UNARY(ExprCastDouble)
      PHPQ_UNARY(ExprCastInt)
      PHPQ_UNARY(ExprCastObject)
      PHPQ_UNARY(ExprCastString)
      PHPQ_UNARY(ExprCastUnset)
      PHPQ_UNARY(ExprClone)
      PHPQ_UNARY(ExprErrorSuppress)
      PHPQ_UNARY(ExprPrint)
      PHPQ_UNARY(ExprInclude)
      PHPQ_UNARY(ExprIncludeOnce)
      PHPQ_UNARY(ExprRequire)
      PHPQ_UNARY(ExprRequireOnce)
      PHPQ_UNARY(ExprUnaryMinus)
      PHPQ_UNARY(ExprUnaryPlus)
      PHPQ_UNARY(ExprYieldFrom)
      PHPQ_UNARY(ExprBrackets)
      PHPQ_UNARY(ExprEmpty)
      PHPQ_UNARY(ExprEval)
      PHPQ_UNARY(ExprExit)
#undef PHPQ_UNARY
#define PHPQ_INCDEC(type)                        \
  case T::type:                                  \
    Expression(ast::Cast<ast::type>(node)->Var); \
    break;
      PHPQ_INCDEC(ExprPostDec)
      PHPQ_INCDEC(ExprPostInc)
      PHPQ_INCDEC(ExprPreDec)
      PHPQ_INCDEC(ExprPreInc)
#undef PHPQ_INCDEC
    case T::ExprTernary: {
      const auto* t = ast::Cast<ast::ExprTernary>(node);
      Expression(t->Cond);
      Expression(t->TrueExpr);
      Expression(t->FalseExpr);
      break;
    }
    case T::ExprMatch: {
      const auto* m = ast::Cast<ast::ExprMatch>(node);
      Expression(m->Expr);
      for (const ast::Node* a : m->Arms) {
        const auto* arm = ast::As<ast::ExprMatchArm>(a);
        if (arm == nullptr) continue;
        for (const ast::Node* c : arm->Conditions) Expression(c);
        Expression(arm->Result);
      }
      break;
    }
    case T::ExprIsset:
      for (const ast::Node* v : ast::Cast<ast::ExprIsset>(node)->Vars) Expression(v);
      break;
    case T::ExprList:
      for (const ast::Node* i : ast::Cast<ast::ExprList>(node)->Items) {
        if (const auto* item = ast::As<ast::ExprArrayItem>(i)) Expression(item->Val);
      }
      break;
    case T::ExprArray:
      CallableArray(node);
      for (const ast::Node* i : ast::Cast<ast::ExprArray>(node)->Items) {
        if (const auto* item = ast::As<ast::ExprArrayItem>(i)) {
          Expression(item->Key);
          Expression(item->Val);
        }
      }
      break;
    case T::ExprArrayDimFetch: {
      const auto* d = ast::Cast<ast::ExprArrayDimFetch>(node);
      Expression(d->Var);
      Expression(d->Dim);
      break;
    }
    case T::ExprYield: {
      const auto* y = ast::Cast<ast::ExprYield>(node);
      Expression(y->Key);
      Expression(y->Val);
      break;
    }
    case T::ExprVariable:
      GlobalRead(node, false);
      break;
    case T::ExprAssign: {
      const auto* a = ast::Cast<ast::ExprAssign>(node);
      Assignment(a->Var, a->Expr);
      break;
    }
#define PHPQ_COMPOUND(type)                     \
  case T::type: {                               \
    const auto* a = ast::Cast<ast::type>(node); \
    RecordGlobalWrite(a->Var);                  \
    Expression(a->Var);                         \
    Expression(a->Expr);                        \
    break;                                      \
  }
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
    case T::ExprNew: {
      const auto* n = ast::Cast<ast::ExprNew>(node);
      // An anonymous class is not entered.
      std::string cls =
          ast::As<ast::StmtClass>(n->Class) ? std::string() : ResolveTypeRef(n->Class);
      if (!cls.empty()) {
        Add(cls, RefKind::kInstantiates, node);
        Add(cls + std::string(kConstructorMember), RefKind::kStaticCall, node);
      }
      Arguments(n->Arguments);
      break;
    }
    case T::ExprFunctionCall:
      FunctionCall(node);
      break;
    case T::ExprStaticCall: {
      const auto* c = ast::Cast<ast::ExprStaticCall>(node);
      std::string cls = ResolveTypeRef(c->Class);
      Add(cls, RefKind::kTypeRef, c->Class);
      std::string_view method = IdentifierView(c->Call);
      if (!cls.empty() && !method.empty()) Add(MemberKey(cls, method), RefKind::kStaticCall, node);
      Arguments(c->Arguments);
      break;
    }
    case T::ExprMethodCall: {
      const auto* c = ast::Cast<ast::ExprMethodCall>(node);
      Expression(c->Var);
      Arguments(c->Arguments);
      break;
    }
    case T::ExprPropertyFetch:
      Expression(ast::Cast<ast::ExprPropertyFetch>(node)->Var);
      break;
    case T::ExprStaticPropertyFetch: {
      const auto* f = ast::Cast<ast::ExprStaticPropertyFetch>(node);
      std::string cls = ResolveTypeRef(f->Class);
      Add(cls, RefKind::kTypeRef, f->Class);
      std::string_view name = ast::As<ast::ExprVariable>(f->Property) != nullptr
                                  ? IdentifierView(ast::Cast<ast::ExprVariable>(f->Property)->Name)
                                  : IdentifierView(f->Property);
      if (name.starts_with('$')) name.remove_prefix(1);
      if (!cls.empty() && !name.empty())
        Add(PropertyKey(cls, name), RefKind::kStaticPropRead, node);
      break;
    }
    case T::ExprClassConstFetch: {
      const auto* f = ast::Cast<ast::ExprClassConstFetch>(node);
      std::string cls = ResolveTypeRef(f->Class);
      Add(cls, RefKind::kTypeRef, f->Class);
      std::string_view constant = IdentifierView(f->Const);
      if (!cls.empty() && !constant.empty())
        Add(MemberKey(cls, constant), RefKind::kConstRead, node);
      break;
    }
    case T::ExprConstFetch: {
      const ast::Node* name = ast::Cast<ast::ExprConstFetch>(node)->Const;
      const ast::Node* at = name != nullptr && name->GetPosition() != nullptr ? name : node;
      Add(ResolveConstName(name), RefKind::kConstRead, at);
      break;
    }
    case T::ExprInstanceOf: {
      const auto* i = ast::Cast<ast::ExprInstanceOf>(node);
      Expression(i->Expr);
      Add(ResolveTypeRef(i->Class), RefKind::kTypeRef, i->Class);
      break;
    }
    case T::ExprClosure: {
      const auto* c = ast::Cast<ast::ExprClosure>(node);
      Attributes(c->AttributeGroups);
      for (const ast::Node* n : c->Parameters) {
        const auto* p = ast::As<ast::Parameter>(n);
        if (p == nullptr) continue;
        AddTypeRefs(p->Type, p);
        Expression(p->DefaultValue);
      }
      AddTypeRefs(c->ReturnType, c->ReturnType);
      Body(c->Statements);
      break;
    }
    case T::ExprArrowFunction: {
      const auto* f = ast::Cast<ast::ExprArrowFunction>(node);
      Attributes(f->AttributeGroups);
      for (const ast::Node* n : f->Parameters) {
        const auto* p = ast::As<ast::Parameter>(n);
        if (p == nullptr) continue;
        AddTypeRefs(p->Type, p);
        Expression(p->DefaultValue);
      }
      AddTypeRefs(f->ReturnType, f->ReturnType);
      ++function_depth_;
      Expression(f->Expr);
      --function_depth_;
      break;
    }
  }
}

}  // namespace internal

namespace {

// Room for a file's edges, by its length: code names about one target per
// 70 bytes, so the list seldom grows, and it lives only until the index
// packs it.
void ReserveEdges(const ast::Node* root, std::vector<RefEdge>& out) {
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
  StringMapLease classes = TakeStringMap();
  StringMapLease functions = TakeStringMap();
  std::unordered_map<std::string, std::string> constants;
  internal::ReferenceWalk walk(file, index, checkers.empty() ? nullptr : checkers.front(), &out);
  walk.imports = internal::ImportScope{classes.get(), functions.get(), &constants};
  walk.Statement(root);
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
  internal::ReferenceWalk walk("", nullptr, nullptr, &out, &deferred);
  walk.imports = internal::ImportScope{classes.get(), functions.get(), &constants};
  walk.Statement(root);
  return out;
}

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
      if (p == nullptr || p->StartPos > offset || p->EndPos < offset) continue;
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
  std::vector<RefEdge> discarded;
  internal::ReferenceWalk walk("", index, nullptr, &discarded);
  StringMapLease classes = TakeStringMap();
  StringMapLease functions = TakeStringMap();
  std::unordered_map<std::string, std::string> constants;
  walk.imports = internal::ImportScope{classes.get(), functions.get(), &constants};
  std::vector<StringMapLease> leases;
  if (r != nullptr) GatherImports(walk, r->Statements, offset, leases);
  return walk.ResolveWithImports(name);
}

}  // namespace

std::string ResolveClassNameInFile(const ast::Node* root, const SymbolIndex* index,
                                   std::string_view name) {
  return ResolveIn(root, index, name, -1);
}

std::string ResolveClassNameAtOffset(const ast::Node* root, const SymbolIndex* index,
                                     std::string_view name, int64_t offset) {
  return ResolveIn(root, index, name, offset < 0 ? 0 : offset);
}

}  // namespace phpq::symbols
