// Narrowing by conditions: the parts of the code that run only when a
// condition holds (or fails) see the variables' types as the condition leaves
// them. Null comparisons, instanceof, method_exists and property_exists, and
// the asserts of called functions (the type tests among them) narrow; every
// narrowed variable is recorded as a vertex at its node.
#include "infer/narrowing.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "base/text.h"
#include "infer/declared_types.h"
#include "infer/guards_common.h"
#include "infer/hierarchy.h"
#include "infer/infer_context.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

using ast::NodeType;
using guards::LiteralContent;
using guards::LowerCalleeText;
using guards::StripParens;
using phpdoc::AssertKind;

// Written in lower case because NarrowByMemberExists compares them exactly with the callee's
// lower-cased text.
constexpr std::string_view kMethodExists = "method_exists";
constexpr std::string_view kPropertyExists = "property_exists";
// A statement calling it narrows by its condition from there on.
constexpr std::string_view kAssertFunction = "assert";

// Gives null when the node is not an argument; NamedVariable and Narrow both accept that null.
const ast::Node* ArgumentExpr(const ast::Node* arg) {
  const auto* a = ast::As<ast::Argument>(arg);
  return a != nullptr ? a->Expr : nullptr;
}

// A plain variable with a name, or null.
const ast::Node* NamedVariable(const ast::Node* node) {
  return node != nullptr && node->node_type == NodeType::ExprVariable && !VarNameText(node).empty()
             ? node
             : nullptr;
}

// Parentheses do not matter and neither does case, so `(NULL)` counts as null too.
bool IsNullLiteral(const ast::Node* node) {
  node = StripParens(node);
  if (node == nullptr) return false;
  if (node->node_type == NodeType::ExprConstFetch) return IsNullConstFetch(node);
  const std::string text = ast::NameText(node);
  return base::EqualsAsciiFold(base::TrimAsciiSpace(text), "null");
}

// The variable compared with null: the side opposite a null literal.
const ast::Node* NullComparedVariable(const ast::Node* left, const ast::Node* right) {
  left = StripParens(left);
  right = StripParens(right);
  const ast::Node* side = nullptr;
  // With null on both sides the right one is picked, and NamedVariable then rejects it, so nothing
  // narrows.
  if (IsNullLiteral(left)) {
    side = right;
  } else if (IsNullLiteral(right)) {
    side = left;
  } else {
    return nullptr;
  }
  return NamedVariable(StripParens(side));
}

// Both sides stay null for a node that is not a logical operator, and Narrow ignores null nodes.
struct Sides {
  const ast::Node* left = nullptr;
  const ast::Node* right = nullptr;
};

template <class T>
Sides SidesOf(const ast::Node* node) {
  const auto* b = ast::Cast<T>(node);
  return {b->Left, b->Right};
}

// The operands of the four logical operators.
Sides SidesOf(const ast::Node* node) {
  switch (node->node_type) {
    case NodeType::ExprBinaryBooleanAnd:
      return SidesOf<ast::ExprBinaryBooleanAnd>(node);
    case NodeType::ExprBinaryLogicalAnd:
      return SidesOf<ast::ExprBinaryLogicalAnd>(node);
    case NodeType::ExprBinaryBooleanOr:
      return SidesOf<ast::ExprBinaryBooleanOr>(node);
    case NodeType::ExprBinaryLogicalOr:
      return SidesOf<ast::ExprBinaryLogicalOr>(node);
    default:
      return {};
  }
}

// Callers make sure that members is not empty. A single member is returned as itself and not
// wrapped in a union.
Type UnionOf(const std::vector<Type>& members) {
  if (members.size() == 1) return members.front();
  return types::NewUnion(members);
}

// Callers look at changed before type: when it is false the scope must stay as it is, even if type
// is filled in.
struct Narrowed {
  Type type;
  bool changed = false;
};

// Gives the part of the type that is null, or the part that is not. From string|null, to_null
// keeps null and its opposite keeps string; a nullable Foo gives null or Foo in the same way. A
// plain string compared with null is left unchanged on either side.
Narrowed NarrowByNull(const Type& type, bool to_null) {
  if (!type) return {};
  if (const auto* u = type.As<types::UnionType>()) {
    std::vector<Type> kept;
    for (const Type& m : u->types)
      if (IsNullType(m) == to_null) kept.push_back(m);
    if (to_null) {
      // A union without a null member is left alone, since narrowing it would leave no type at
      // all.
      if (kept.empty()) return {};
      Type t = UnionOf(kept);
      return {t, !types::TypeEqual(type, t)};
    }
    // Keeping nothing would give an empty union, and keeping every member means there was no null
    // to remove.
    if (kept.empty() || kept.size() == u->types.size()) return {};
    return {UnionOf(kept), true};
  }
  if (const auto* n = type.As<types::NullableType>())
    return to_null ? Narrowed{types::NullType(), true} : Narrowed{n->inner, true};
  if (to_null && IsNullType(type)) return {type, false};
  return {};
}

// From int|string, asserting string keeps the string member. If no member equals the asserted
// type, or the current type is not a union, the asserted type replaces it outright.
Type NarrowToAsserted(const Type& current, const Type& asserted) {
  if (!current || !asserted) return Type();
  if (const auto* u = current.As<types::UnionType>()) {
    std::vector<Type> kept;
    for (const Type& m : u->types)
      if (types::TypeEqual(m, asserted)) kept.push_back(m);
    if (!kept.empty()) return UnionOf(kept);
  }
  return asserted;
}

}  // namespace

bool IsNullType(const Type& type) {
  if (!type) return false;
  if (type.SameRecord(types::NullType())) return true;
  const auto* s = type.As<types::SimpleType>();  // "null" in any case
  return s != nullptr && base::EqualsAsciiFold(s->name, "null");
}

// A variable's node in its condition shows the type the variable has where
// the whole condition holds: a failing condition narrows without recording,
// or an else branch would overwrite what the condition's node shows.
void InferContext::ApplyCondition(const ast::Node* cond, VarScope* scope) {
  // The previous setting is put back afterwards, so applying a condition in the middle of other
  // work does not change whether that work records.
  const bool saved = std::exchange(record_narrowed_, true);
  Narrow(cond, scope, true);
  record_narrowed_ = saved;
}

void InferContext::ApplyNegatedCondition(const ast::Node* cond, VarScope* scope) {
  const bool saved = std::exchange(record_narrowed_, false);
  Narrow(cond, scope, false);
  record_narrowed_ = saved;
}

// Only the vertex depends on the flag. Callers write the scope themselves, so a failing condition
// still narrows the variable there.
void InferContext::RecordNarrowed(const ast::Node* variable, Type type) {
  if (record_narrowed_) RecordVertex(variable, std::move(type));
}

// Rewrites the scope to what is known when cond holds (polarity true) or fails (false). Negation
// flips polarity on the way down, and the leaves turn it into a change of a variable's type.
// Conditions it does not know, and those nested too deep, leave the scope as it is.
void InferContext::Narrow(const ast::Node* cond, VarScope* scope, bool polarity) {
  if (cond == nullptr || scope == nullptr) return;
  const base::DepthGuard guard(depth_, kMaxDepth);
  if (guard.TooDeep()) return;
  switch (cond->node_type) {
    case NodeType::ExprBinaryNotIdentical: {
      const auto* b = ast::Cast<ast::ExprBinaryNotIdentical>(cond);
      // `$x !== null` holding means that $x is not null, so to_null is the opposite of polarity;
      // for `===` below it is polarity itself.
      NarrowNullComparison(b->Left, b->Right, scope, !polarity);
      return;
    }
    case NodeType::ExprBinaryIdentical: {
      const auto* b = ast::Cast<ast::ExprBinaryIdentical>(cond);
      NarrowNullComparison(b->Left, b->Right, scope, polarity);
      return;
    }
    // 0, '', false and [] equal null loosely: only the side where the value
    // is surely not null narrows.
    case NodeType::ExprBinaryNotEqual:
      if (polarity) {
        const auto* b = ast::Cast<ast::ExprBinaryNotEqual>(cond);
        NarrowNullComparison(b->Left, b->Right, scope, false);
      }
      return;
    case NodeType::ExprBinaryEqual:
      if (!polarity) {
        const auto* b = ast::Cast<ast::ExprBinaryEqual>(cond);
        NarrowNullComparison(b->Left, b->Right, scope, false);
      }
      return;
    case NodeType::ExprBooleanNot:
      // For `!($x === null)` holding, the inner comparison is narrowed as failing, which removes
      // null from $x.
      Narrow(ast::Cast<ast::ExprBooleanNot>(cond)->Expr, scope, !polarity);
      return;
    case NodeType::ExprBrackets:
      Narrow(ast::Cast<ast::ExprBrackets>(cond)->Expr, scope, polarity);
      return;
    case NodeType::ExprBinaryBooleanAnd:
    case NodeType::ExprBinaryLogicalAnd:
    case NodeType::ExprBinaryBooleanOr:
    case NodeType::ExprBinaryLogicalOr: {
      const bool is_and = cond->node_type == NodeType::ExprBinaryBooleanAnd ||
                          cond->node_type == NodeType::ExprBinaryLogicalAnd;
      const Sides sides = SidesOf(cond);
      const ast::Node* left = sides.left;
      const ast::Node* right = sides.right;
      // `a && b` holding and `a || b` failing narrow by both sides in turn;
      // the other two hold on either side, so only what both narrow stays.
      if (is_and == polarity) {
        Narrow(left, scope, polarity);
        // Starts from the scope the left side has already narrowed, so the right operand sees
        // those types, just as PHP reaches it only after the left one.
        Narrow(right, scope, polarity);
      } else {
        NarrowEither(left, right, scope, polarity);
      }
      return;
    }
    case NodeType::ExprAssign:
      if (polarity) {
        const auto* a = ast::Cast<ast::ExprAssign>(cond);
        // The value's type is read before the target is written; in `$x = $x->next()` the right
        // side must still see the old $x.
        const Type t = TypeOfNode(a->Expr, scope);
        AssignToTarget(a->Var, scope, t);
      }
      return;
    case NodeType::ExprAssignReference:
      if (polarity) {
        const auto* a = ast::Cast<ast::ExprAssignReference>(cond);
        const Type t = TypeOfNode(a->Expr, scope);
        AssignByReference(a->Var, a->Expr, scope, t);
      }
      return;
    case NodeType::ExprFunctionCall: {
      const auto* call = ast::Cast<ast::ExprFunctionCall>(cond);
      // Comes before the symbol lookup so that it works even when no symbol is found for the
      // function. It only applies when the call gave true, because it keeps the union members that
      // have the member.
      if (polarity) NarrowByMemberExists(call, scope);
      const std::string name = ast::NameText(call->Function);
      if (name.empty() || call->Arguments.empty()) return;
      SymbolPtr symbol = FindFunctionSymbol(name);
      if (symbol == nullptr) return;
      const AssertMode mode = polarity ? AssertMode::kTrue : AssertMode::kFalse;
      ApplyAsserts(*symbol, call->Arguments, scope, mode);
      // Runs after the asserts on the same scope, so where both name one parameter it starts from
      // what they left.
      ApplyConditionalTypes(*symbol, call->Arguments, scope, polarity);
      return;
    }
    case NodeType::ExprInstanceOf:
      NarrowInstanceof(ast::Cast<ast::ExprInstanceOf>(cond), scope, polarity);
      return;
    default:
      return;
  }
}

// Narrows by both operands separately and keeps what they agree to change. `$x instanceof A || $x
// instanceof B` holding gives A|B for $x, while a variable that only one operand narrows keeps its
// type, because the other operand may be the one that held.
void InferContext::NarrowEither(const ast::Node* a, const ast::Node* b, VarScope* scope,
                                bool polarity) {
  // Child scopes hold only what each side writes; the scope itself is the
  // base both started from, and it is written only after both are read.
  VarScopeLease left = NewVarScope(scope);
  VarScopeLease right = NewVarScope(scope);
  Narrow(a, left.get(), polarity);
  Narrow(b, right.get(), polarity);
  // Shared by variables and narrowed properties, which differ only in how the base type is read
  // and the result written.
  const auto merge = [](const TypeMap* from_left, const TypeMap* from_right, auto base_of,
                        auto set) {
    if (from_left == nullptr || from_right == nullptr) return;
    for (const TypeMap::Entry& e : from_left->Entries()) {
      const VarScope::Found base = base_of(e.name);
      // A side that wrote the same type as before has learned nothing, so the entry is skipped;
      // the test of the right side below does the same.
      if (base.found && types::TypeEqual(base.type, e.type)) continue;
      const Type* r = from_right->Get(e.name);
      if (r == nullptr || (base.found && types::TypeEqual(base.type, *r))) continue;
      const Type both[] = {e.type, *r};
      set(e.name, types::NewUnion(both));
    }
  };
  merge(
      &left->Vars(), &right->Vars(), [&](std::string_view n) { return scope->Get(n); },
      [&](std::string_view n, Type t) { scope->SetVar(n, std::move(t)); });
  merge(
      left->NarrowedProps(), right->NarrowedProps(),
      [&](std::string_view n) { return scope->GetNarrowedProp(n); },
      [&](std::string_view n, Type t) { scope->SetNarrowedProp(n, std::move(t)); });
}

void InferContext::NarrowNullComparison(const ast::Node* left, const ast::Node* right,
                                        VarScope* scope, bool to_null) {
  const ast::Node* variable = NullComparedVariable(left, right);
  if (variable == nullptr) return;
  const std::string_view name = VarNameText(variable);
  const VarScope::Found current = scope->Get(name);
  // A variable the scope does not know has no type to take null from or to reduce to null.
  if (!current.found) return;
  Narrowed n = NarrowByNull(current.type, to_null);
  if (!n.changed) return;
  // Must come before the next line, which moves the type out of n.
  scope->SetVar(name, n.type);
  RecordNarrowed(variable, std::move(n.type));
}

// When the test holds, the named class replaces whatever type the variable had, known or not. When
// it fails, only a union held by a plain variable can narrow: A|B without A leaves B.
void InferContext::NarrowInstanceof(const ast::ExprInstanceOf* node, VarScope* scope,
                                    bool polarity) {
  const std::string class_name = TypeHintText(node->Class);
  if (class_name.empty() || node->Expr == nullptr) return;
  const ast::Node* expr = StripParens(node->Expr);
  if (!polarity) {
    if (NamedVariable(expr) == nullptr) return;
    const std::string_view name = VarNameText(expr);
    const VarScope::Found current = scope->Get(name);
    const auto* u = current.found ? current.type.As<types::UnionType>() : nullptr;
    if (u == nullptr) return;
    const SymbolSource* source = Source != nullptr ? Source->Source() : nullptr;
    std::vector<Type> kept;
    for (const Type& m : u->types)
      if (!IsSubclassOf(ClassNameOfType(m), class_name, source)) kept.push_back(m);
    // If every member matched, the union is kept as it was, because no type would remain; if none
    // matched, there is nothing to change.
    if (kept.empty() || kept.size() == u->types.size()) return;
    Type t = UnionOf(kept);
    scope->SetVar(name, t);
    RecordNarrowed(expr, std::move(t));
    return;
  }
  Type narrowed = types::MakeClassType(class_name);
  if (NamedVariable(expr) != nullptr) {
    scope->SetVar(VarNameText(expr), narrowed);
    RecordNarrowed(expr, std::move(narrowed));
    return;
  }
  // Declared ahead of key because key is a view that may point into it; both must last until the
  // property is stored.
  std::string room;
  const std::string_view key = PropertyFactKey(expr, room);
  if (!key.empty()) scope->SetNarrowedProp(key, std::move(narrowed));
}

// From A|B, `method_exists($x, 'foo')` leaves A when only A has or inherits foo. It needs a plain
// variable holding a union and a member name written as a string literal; otherwise nothing
// changes.
void InferContext::NarrowByMemberExists(const ast::ExprFunctionCall* call, VarScope* scope) {
  if (call->Arguments.size() < 2) return;
  const std::string_view callee = LowerCalleeText(call);
  const bool method = callee == kMethodExists;
  if (!method && callee != kPropertyExists) return;
  const ast::Node* variable = NamedVariable(ArgumentExpr(call->Arguments[0]));
  const auto* literal = ast::As<ast::ScalarString>(ArgumentExpr(call->Arguments[1]));
  if (variable == nullptr || literal == nullptr) return;
  std::string_view member = LiteralContent(literal);
  if (member.empty()) return;
  if (member.starts_with('$')) member.remove_prefix(1);
  const std::string_view name = VarNameText(variable);
  const VarScope::Found current = scope->Get(name);
  const auto* u = current.found ? current.type.As<types::UnionType>() : nullptr;
  if (u == nullptr) return;
  const SymbolSource* source = Source != nullptr ? Source->Source() : nullptr;
  std::vector<Type> kept;
  for (const Type& m : u->types) {
    const std::string cls = ClassNameOfType(m);
    // A member of the union without a class name cannot be looked up, so it drops out once some
    // other member is kept.
    if (cls.empty()) continue;
    const SymbolPtr found = method ? FindMethodInHierarchy(cls, member, source)
                                   : FindPropertyInHierarchy(cls, member, source);
    if (found != nullptr) kept.push_back(m);
  }
  // When no member is known to have it, the symbols cannot tell the members apart and the union
  // stays.
  if (kept.empty() || kept.size() == u->types.size()) return;
  Type t = UnionOf(kept);
  scope->SetVar(name, t);
  RecordNarrowed(variable, std::move(t));
}

namespace {

// The argument variable of the parameter named `param`, or null.
const ast::Node* AssertedArgument(const symbols::Symbol& symbol, const ast::NodeList& args,
                                  std::string_view param) {
  if (param.empty()) return nullptr;
  const auto& params = symbol.params;
  // Arguments are matched to parameters by position, up to the shorter of the two lists, so a
  // parameter left out of the call gives null.
  for (size_t i = 0; i < params.size() && i < args.size(); ++i) {
    if (params[i].name != param) continue;
    return NamedVariable(ArgumentExpr(args[i]));
  }
  return nullptr;
}

}  // namespace

void InferContext::AssertVariable(VarScope* scope, const ast::Node* variable, const Type& type) {
  const std::string_view name = VarNameText(variable);
  const VarScope::Found current = scope->Get(name);
  // A variable the scope does not know yet takes the asserted type as it stands.
  Type narrowed = current.found ? NarrowToAsserted(current.type, type) : Type();
  scope->SetVar(name, narrowed ? std::move(narrowed) : type);
  RecordNarrowed(variable, type);
}

// Resolves the tag's type through its text, and falls back to the type as written when that gives
// nothing or unknown.
Type InferContext::AssertedType(const symbols::Symbol& symbol, const Type& type) const {
  // Class names in a doc comment are those of the declaring file.
  const SymbolSource* source = Source != nullptr ? Source->Source() : nullptr;
  Type resolved = ResolveDeclaredType(type.TypeString(), &symbol, source);
  return resolved && !resolved.Is(types::TypeKind::kUnknown) ? resolved : type;
}

void InferContext::ApplyAsserts(const symbols::Symbol& symbol, const ast::NodeList& args,
                                VarScope* scope, AssertMode mode) {
  if (args.empty()) return;
  for (const phpdoc::AssertTag& a : symbol.asserts()) {
    // An unconditional assert applies in every mode, the other two kinds only when the call is
    // known to have given true or false. A call standing as a statement passes kPlain, which
    // matches neither of them.
    const bool applies = a.kind == AssertKind::kAssert
                             ? true
                             : (a.kind == AssertKind::kAssertIfTrue ? mode == AssertMode::kTrue
                                                                    : mode == AssertMode::kFalse);
    if (!applies || a.negated || !a.type) continue;
    // The parameter names are compared without "$", which the tag's variable may carry.
    std::string_view param = a.variable;
    if (param.starts_with('$')) param.remove_prefix(1);
    const ast::Node* variable = AssertedArgument(symbol, args, param);
    if (variable != nullptr) AssertVariable(scope, variable, AssertedType(symbol, a.type));
  }
}

void InferContext::ApplyConditionalTypes(const symbols::Symbol& symbol, const ast::NodeList& args,
                                         VarScope* scope, bool polarity) {
  if (args.empty()) return;
  for (const phpdoc::ConditionalTypeTag& c : symbol.conditional_types()) {
    // A tag of kind kIs applies when the call gave true and the other kind when it gave false, so
    // kind and polarity have to agree.
    const bool applies = (c.kind == phpdoc::ConditionalKind::kIs) == polarity;
    if (!applies || !c.type) continue;
    const ast::Node* variable = AssertedArgument(symbol, args, c.variable);
    if (variable != nullptr) AssertVariable(scope, variable, AssertedType(symbol, c.type));
  }
}

// Handles calls whose mere return proves something: code after the statement runs only if the
// assertion passed. Function calls and static calls are looked at; other expressions leave the
// scope alone.
void InferContext::ApplyStatementAsserts(const ast::Node* expr, VarScope* scope) {
  if (expr == nullptr || scope == nullptr) return;
  if (const auto* call = ast::As<ast::ExprFunctionCall>(expr)) {
    if (call->Arguments.empty()) return;
    const std::string name = ast::NameText(call->Function);
    if (name.empty()) return;
    std::string_view bare = name;
    if (bare.starts_with('\\')) bare.remove_prefix(1);
    if (base::EqualsAsciiFold(bare, kAssertFunction)) {
      // `assert($x !== null)` narrows the rest of the scope exactly as a condition that holds
      // would, by its first argument only.
      ApplyCondition(ArgumentExpr(call->Arguments[0]), scope);
      return;
    }
    if (SymbolPtr symbol = FindFunctionSymbol(name))
      ApplyAsserts(*symbol, call->Arguments, scope, AssertMode::kPlain);
    return;
  }
  if (const auto* call = ast::As<ast::ExprStaticCall>(expr)) {
    if (call->Arguments.empty() || Source == nullptr) return;
    const std::string_view method = VarNameText(call->Call);
    if (method.empty() || call->Class == nullptr) return;
    switch (call->Class->node_type) {
      case NodeType::NameName:
      case NodeType::NameFullyQualified:
      case NodeType::NameRelative:
      case NodeType::Identifier:
        break;
      default:
        return;  // a class named by an expression is left alone
    }
    const std::string class_name = ClassNameOfExpr(call->Class, scope);
    if (class_name.empty()) return;
    // Searched through the hierarchy, so an assert method called on a subclass still brings the
    // tags written on its parent's method.
    const SymbolPtr symbol = FindMethodInHierarchy(class_name, method, Source->Source());
    if (symbol != nullptr && !symbol->asserts().empty())
      ApplyAsserts(*symbol, call->Arguments, scope, AssertMode::kPlain);
  }
}

}  // namespace phpq::infer
