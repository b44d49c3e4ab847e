// foreach: key and value types from the iterated type, loop widening, and
// the dry run whose records are cut back before the body is typed for good.
#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "infer/infer_context.h"
#include "infer/member_types.h"
#include "infer/subtree_walk.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

using ast::NodeType;

bool IsUnknownType(const Type& t) { return t.IsAbsent() || t.Is(types::TypeKind::kUnknown); }

Type IntOrString() {
  static const Type* both = [] {
    const Type members[] = {types::IntType(), types::StringType()};
    return new Type(types::NewUnion(members));
  }();
  return *both;
}

struct ForeachBinding {
  std::string_view name;
  Type type;
  const ast::Node* variable;
};

}  // namespace

Type IterableValueType(const Type& type, const SymbolSource* source) {
  if (type.IsAbsent()) return types::UnknownValue();
  switch (type.Kind()) {
    case types::TypeKind::kGeneric: {
      const auto* g = type.As<types::GenericType>();
      return g->args.empty() ? types::UnknownValue() : g->args.back();
    }
    case types::TypeKind::kArray: {
      const Type& elem = type.As<types::ArrayType>()->elem;
      return elem ? elem : types::UnknownValue();
    }
    case types::TypeKind::kUnion: {
      std::vector<Type> values;
      for (const Type& m : type.As<types::UnionType>()->types) {
        Type v = IterableValueType(m, source);
        if (!IsUnknownType(v)) values.push_back(std::move(v));
      }
      return values.empty() ? types::UnknownValue() : types::NewUnion(values);
    }
    case types::TypeKind::kNullable:
      return IterableValueType(type.As<types::NullableType>()->inner, source);
    default: {
      // An iterator's values are what its current() returns.
      Type current = MethodReturnTypeOf(type, "current", source);
      return current.IsAbsent() ? types::UnknownValue() : current;
    }
  }
}

Type IterableKeyType(const Type& type, const SymbolSource* source) {
  if (type.IsAbsent() || type.Is(types::TypeKind::kArray)) return IntOrString();
  if (const auto* u = type.As<types::UnionType>()) {
    std::vector<Type> keys;
    for (const Type& m : u->types) {
      Type k = IterableKeyType(m, source);
      if (!IsUnknownType(k)) keys.push_back(std::move(k));
    }
    return keys.empty() ? IntOrString() : types::NewUnion(keys);
  }
  if (const auto* n = type.As<types::NullableType>()) return IterableKeyType(n->inner, source);
  // An iterator's keys are what its key() returns.
  Type key = MethodReturnTypeOf(type, "key", source);
  return IsUnknownType(key) ? IntOrString() : key;
}

void InferContext::BindForeachListTargets(const ast::Node* list, VarScope* scope) {
  const ast::NodeList* items = nullptr;
  if (const auto* l = ast::As<ast::ExprList>(list)) items = &l->Items;
  if (const auto* a = ast::As<ast::ExprArray>(list)) items = &a->Items;
  if (items == nullptr) return;
  // Nested past the limit: nothing deeper is bound.
  const base::DepthGuard guard(depth_, kMaxDepth);
  if (guard.TooDeep()) return;
  for (const ast::Node* item : *items) {
    const ast::Node* target = item;
    if (const auto* ai = ast::As<ast::ExprArrayItem>(item)) target = ai->Val;
    if (target == nullptr) continue;
    if (target->node_type == NodeType::ExprVariable && !VarNameText(target).empty()) {
      const std::string_view name = VarNameText(target);
      scope->SetVar(name, types::UnknownValue());
      RecordVertex(target, types::UnknownValue());
      RecordVarBinding(name, target, types::UnknownValue());
    } else {
      BindForeachListTargets(target, scope);
    }
  }
}

void InferContext::VisitForeach(const ast::Node* stmt, VarScope* scope) {
  const auto* f = ast::Cast<ast::StmtForeach>(stmt);
  const Type iterated = TypeOfNode(f->Expr, scope);
  std::vector<ForeachBinding> bindings;
  auto bind = [&](const ast::Node* var, const Type& fallback) {
    Type type = fallback;
    if (InlineVarTypes != nullptr) {
      if (const Type* inline_type = InlineVarTypes->Get(var);
          inline_type && !IsUnknownLike(*inline_type))
        type = *inline_type;
    }
    const std::string_view name = VarNameText(var);
    scope->SetVar(name, type);
    RecordVertex(var, type);
    RecordVarBinding(name, var, type);
    bindings.push_back({name, type, var});
  };
  auto named = [](const ast::Node* n) {
    return n != nullptr && n->node_type == NodeType::ExprVariable && !VarNameText(n).empty();
  };
  const SymbolSource* source = Source != nullptr ? Source->Source() : nullptr;
  if (named(f->Key)) bind(f->Key, IterableKeyType(iterated, source));
  if (named(f->Var)) {
    bind(f->Var, IterableValueType(iterated, source));
  } else {
    BindForeachListTargets(f->Var, scope);
  }
  const size_t vertex_mark = Graph != nullptr ? Graph->Vertices().size() : 0;
  const size_t binding_mark = Graph != nullptr ? Graph->VarBindings().size() : 0;
  // The widening walk and the dry run each walk the loops nested in the
  // body again, so each level of nesting would cost twice the one inside
  // it: a loop nested deeper than code is written has neither.
  const bool widen = foreach_depth_ < kMostWidenedNesting;
  ++foreach_depth_;
  if (widen) {
    // Widening: a variable the body assigns may hold either type on entry.
    internal::WalkPreOrder(f->Stmt, [&](const ast::Node* n) {
      switch (n->node_type) {
        case NodeType::ExprClosure:
        case NodeType::ExprArrowFunction:
        case NodeType::StmtFunction:
        case NodeType::StmtClassMethod:
          return false;
        case NodeType::ExprAssign: {
          const auto* a = ast::Cast<ast::ExprAssign>(n);
          if (!named(a->Var)) return true;
          // A child scope: read like a fork and dropped, without the copy.
          VarScopeLease temp = NewVarScope(scope);
          Type assigned = TypeOfNode(a->Expr, temp.get());
          if (!IsUnknownType(assigned)) {
            const std::string_view name = VarNameText(a->Var);
            VarScope::Found current = scope->Get(name);
            if (current.found) {
              const Type both[] = {current.type, assigned};
              scope->SetVar(name, types::NewUnion(both));
            } else {
              scope->SetVar(name, assigned);
            }
          }
          return true;
        }
        default:
          return true;
      }
    });
    // Dry run: the body's own changes join the types on entry.
    VarScopeLease dry = scope->ForkScope();
    VisitBody(f->Stmt, dry.get());
    if (Graph != nullptr) {
      Graph->MutableVertices().resize(vertex_mark);
      Graph->MutableBindings().resize(binding_mark);
    }
    scope->MergeScope(*dry);
  }
  for (const ForeachBinding& b : bindings) {
    scope->SetVar(b.name, b.type);
    RecordVertex(b.variable, b.type);
    RecordVarBinding(b.name, b.variable, b.type);
  }
  VisitBody(f->Stmt, scope);
  --foreach_depth_;
}

}  // namespace phpq::infer
