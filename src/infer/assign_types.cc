// Assignment targets: variables, properties of variables, array elements
// and destructuring lists.
#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "infer/infer_context.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

using ast::NodeType;

// Between a variable and a property name in the keys of property facts.
constexpr std::string_view kPropertySeparator = "->";

Type Union2(const Type& a, const Type& b) {
  const Type both[] = {a, b};
  return types::NewUnion(both);
}

// The ways a type can say nothing about its elements. ElementTypeOf leaves such members out of a
// union, so that they do not hide what the other members tell.
bool IsNoElementType(const Type& t) {
  return t.IsAbsent() || types::IsSimple(t, "mixed") || t.Is(types::TypeKind::kUnknown);
}

}  // namespace

// Builds the key under which a property's assigned type is kept: variable text, separator,
// property text. Only a fetch directly on a variable has one; for $a->b->c the object is itself a
// fetch, so the result is empty. The returned view points into room, which the caller must keep
// alive and unchanged while using the key.
std::string_view PropertyFactKey(const ast::Node* property_fetch, std::string& room) {
  const auto* p = ast::As<ast::ExprPropertyFetch>(property_fetch);
  if (p == nullptr || p->Var == nullptr || p->Var->node_type != NodeType::ExprVariable) return {};
  const std::string_view var = VarNameText(p->Var);
  const std::string_view prop = MemberNameText(p->Property);
  if (var.empty() || prop.empty()) return {};
  room.assign(var);
  room += kPropertySeparator;
  room += prop;
  return room;
}

// The type of one element read from a value of this type, with the key left out of account. An
// absent type gives unknown, while a type that has no known elements gives mixed.
Type ElementTypeOf(const Type& type) {
  if (type.IsAbsent()) return types::UnknownValue();
  switch (type.Kind()) {
    case types::TypeKind::kNullable:
      return ElementTypeOf(type.As<types::NullableType>()->inner);
    case types::TypeKind::kGeneric: {
      const auto* g = type.As<types::GenericType>();
      const auto* base = g->base.As<types::ArrayType>();
      // Two arguments are key and value, so array<string, int> gives int. The base must be an
      // array without an element type of its own.
      if (base != nullptr && base->elem.IsAbsent() && g->args.size() >= 2) return g->args[1];
      return ElementTypeOf(g->base);
    }
    case types::TypeKind::kUnion: {
      // For int[]|string[]|null the null member yields mixed and is dropped, leaving int|string.
      // Mixed is the answer only when no member is left.
      std::vector<Type> elems;
      for (const Type& m : type.As<types::UnionType>()->types) {
        Type e = ElementTypeOf(m);
        if (!IsNoElementType(e)) elems.push_back(std::move(e));
      }
      return elems.empty() ? types::MixedType() : types::NewUnion(elems);
    }
    case types::TypeKind::kShape: {
      const auto* s = type.As<types::ShapeType>();
      if (s->fields.empty()) return types::MixedType();
      // Which field is read is not known here, so a shape with an int and a string field gives
      // int|string.
      std::vector<Type> fields;
      for (const types::ShapeField& f : s->fields) fields.push_back(f.type);
      return types::NewUnion(fields);
    }
    case types::TypeKind::kArray: {
      const Type& elem = type.As<types::ArrayType>()->elem;
      return elem ? elem : types::MixedType();
    }
    default:
      return types::MixedType();
  }
}

// Binds a type to whatever stands left of an assignment, calling itself for nested lists. Targets
// it cannot track, such as a static property, are left without a binding.
void InferContext::AssignToTarget(const ast::Node* target, VarScope* scope, const Type& type) {
  if (target == nullptr) return;
  switch (target->node_type) {
    case NodeType::ExprVariable: {
      const std::string_view name = VarNameText(target);
      if (name.empty()) return;
      if (scope != nullptr) scope->SetVar(name, type);
      // The binding is recorded even without a scope to store the variable in.
      RecordVarBinding(name, target, type);
      return;
    }
    case NodeType::ExprPropertyFetch:
      if (scope != nullptr) {
        // Backs the key returned by PropertyFactKey, so it has to live until the fact is stored.
        std::string room;
        if (const std::string_view key = PropertyFactKey(target, room); !key.empty())
          scope->SetAssignedProp(key, type);
      }
      return;
    case NodeType::ExprArrayDimFetch: {
      const ast::Node* var = ast::Cast<ast::ExprArrayDimFetch>(target)->Var;
      // Only an element directly on a variable is followed; in $a[0][1] the inner part is itself
      // an element fetch, and nothing is bound.
      if (scope == nullptr || var == nullptr || var->node_type != NodeType::ExprVariable) return;
      const std::string_view name = VarNameText(var);
      if (name.empty() || IsSuperglobalName(name)) return;
      VarScope::Found current = scope->Get(name);
      Type elem = type;
      if (const auto* a = current.type.As<types::ArrayType>(); current.found && a != nullptr) {
        // An untyped array may already hold anything, so naming an element type after one write
        // would claim too much.
        if (a->elem.IsAbsent()) return;
        // Earlier elements remain after the write, so the types are joined: a string put into an
        // int[] makes it an array of int|string.
        elem = Union2(a->elem, type);
      }
      const Type array = types::MakeArrayType(elem);
      scope->SetVar(name, array);
      RecordVarBinding(name, var, array);
      return;
    }
    case NodeType::ExprArray:
    case NodeType::ExprList: {
      // Destructuring nested past the limit binds nothing deeper.
      const base::DepthGuard guard(depth_, kMaxDepth);
      if (guard.TooDeep()) return;
      // All positions share one element type: destructuring a shape of an int and a string gives
      // each variable int|string.
      const Type element = ElementTypeOf(type);
      const ast::NodeList& items = target->node_type == NodeType::ExprArray
                                       ? ast::Cast<ast::ExprArray>(target)->Items
                                       : ast::Cast<ast::ExprList>(target)->Items;
      for (const ast::Node* item : items) {
        const ast::Node* t = item;
        if (const auto* ai = ast::As<ast::ExprArrayItem>(item)) t = ai->Val;
        // A position may hold no target, as the first one in [, $b].
        if (t == nullptr) continue;
        if (t->node_type == NodeType::ExprVariable || t->node_type == NodeType::ExprArray ||
            t->node_type == NodeType::ExprList)
          AssignToTarget(t, scope, element);
      }
      return;
    }
    default:
      return;
  }
}

// Afterwards both names stand for one value, so both variables are marked as references. Only the
// target's type is set in the scope; the source keeps the one it has there. Sides that are not
// variables are passed over.
void InferContext::AssignByReference(const ast::Node* target, const ast::Node* source,
                                     VarScope* scope, const Type& type) {
  if (target != nullptr && target->node_type == NodeType::ExprVariable) {
    if (const std::string_view name = VarNameText(target); !name.empty()) {
      if (scope != nullptr) {
        scope->SetVar(name, type);
        scope->MarkRef(name);
      }
      RecordVarBinding(name, target, type, true);
    }
  }
  if (source != nullptr && source->node_type == NodeType::ExprVariable) {
    if (const std::string_view name = VarNameText(source); !name.empty()) {
      if (scope != nullptr) scope->MarkRef(name);
      RecordVarBinding(name, source, type, true);
    }
  }
}

// For compound assignments whose result type does not depend on the operands. They are still
// typed, for what typing records, and before the assignment, so that the variable is read with its
// old type.
Type InferContext::TypeFixedCompoundAssign(const ast::Node* var, const ast::Node* expr,
                                           VarScope* scope, const Type& type) {
  TypeOfNode(var, scope);
  TypeOfNode(expr, scope);
  AssignToTarget(var, scope, type);
  return type;
}

Type InferContext::TypeArithmeticCompoundAssign(const ast::Node* node, const ast::Node* var,
                                                const ast::Node* expr, VarScope* scope) {
  // The left side has to be typed before AssignToTarget replaces the variable's type with the
  // result.
  const Type left = TypeOfNode(var, scope);
  const Type right = TypeOfNode(expr, scope);
  // Plus is the starting value, so ExprAssignPlus needs no case below.
  ast::NodeType op = ast::NodeType::ExprBinaryPlus;
  switch (node->node_type) {
    case NodeType::ExprAssignMinus:
      op = NodeType::ExprBinaryMinus;
      break;
    case NodeType::ExprAssignMul:
      op = NodeType::ExprBinaryMul;
      break;
    case NodeType::ExprAssignDiv:
      op = NodeType::ExprBinaryDiv;
      break;
    case NodeType::ExprAssignMod:
      op = NodeType::ExprBinaryMod;
      break;
    case NodeType::ExprAssignPow:
      op = NodeType::ExprBinaryPow;
      break;
    default:
      break;
  }
  const Type result = ArithmeticResultType(op, left, right);
  AssignToTarget(var, scope, result);
  return result;
}

}  // namespace phpq::infer
