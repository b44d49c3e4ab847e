// Closures and arrow functions: their own scope, and a callable type of
// their parameters and return.
#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "infer/infer_context.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

// Gives the empty Type when the hint has no text, so callers can test `!t` and fall back to an
// expected or inferred type.
Type HintType(const InferContext& ctx, const ast::Node* hint) {
  const std::string text = ctx.TypeHintText(hint);
  return text.empty() ? Type() : ParseResolvedType(text);
}

// A parameter's hint, else the expected type at its index when known.
std::vector<Type> ParamTypes(const InferContext& ctx, const ast::NodeList& params,
                             std::span<const Type> expected) {
  std::vector<Type> out;
  for (const ast::Node* p : params) {
    const auto* param = ast::As<ast::Parameter>(p);
    if (param == nullptr) continue;
    Type t = HintType(ctx, param->Type);
    // Each Parameter node pushes exactly one type, so the size of `out` is the position of the
    // current parameter; nodes of other kinds take no position.
    const size_t i = out.size();
    if (!t && i < expected.size() && !IsUnknownLike(expected[i])) t = expected[i];
    // An undecided parameter still gets a slot. Dropping it would shift the later parameters of
    // the callable type to the wrong positions.
    out.push_back(t ? t : types::UnknownValue());
  }
  return out;
}

}  // namespace

// Runs after BindParameters and sets the scope's type again for untyped parameters, so it has to
// come before the body is typed.
void InferContext::BindParamsWithExpected(const ast::NodeList& params, VarScope* scope,
                                          std::span<const Type> expected) {
  size_t i = 0;
  for (const ast::Node* param : params) {
    const auto* p = ast::As<ast::Parameter>(param);
    if (p == nullptr) continue;
    // The position advances before the skips below, so a hinted parameter still uses up its
    // expected type: for `function ($a, int $b, $c)` with three expected types, `$a` takes the
    // first and `$c` the third.
    const size_t index = i++;
    // A declared hint wins; only untyped parameters take the expected type.
    if (p->Type != nullptr || p->EllipsisToken != nullptr || index >= expected.size()) continue;
    const Type& t = expected[index];
    const std::string_view name = VarNameText(p->Var);
    if (name.empty() || IsUnknownLike(t)) continue;
    scope->SetVar(name, t);
    RecordVertex(p->Var, t);
    RecordVarBinding(name, p->Var, t, p->AmpersandToken != nullptr);
  }
}

// `expr` must be a closure or an arrow function: whatever is not an ExprClosure goes to
// TypeArrowFunction, which casts it without a check.
Type InferContext::TypeClosureArgument(const ast::Node* expr, VarScope* scope,
                                       std::span<const Type> expected, const Type& this_type) {
  Type t;
  {
    // The guard lives in its own block, so it is gone before the vertex is recorded. At the depth
    // limit the result is unknown and no vertex is recorded for the expression.
    const base::DepthGuard guard(depth_, kMaxDepth);
    if (guard.TooDeep()) return types::UnknownValue();
    t = expr->node_type == ast::NodeType::ExprClosure
            ? TypeClosure(expr, scope, this_type, expected)
            : TypeArrowFunction(expr, scope, this_type, expected);
  }
  RecordVertex(expr, t);
  return t;
}

// The child scope is filled in a fixed order, `$this`, then `use` entries, then parameters, then
// expected types, and the statements are processed last because they read those bindings.
Type InferContext::TypeClosure(const ast::Node* closure, VarScope* scope, const Type& this_type,
                               std::span<const Type> expected) {
  const auto* c = ast::Cast<ast::ExprClosure>(closure);
  VarScope* child = NewBuildScope(scope);
  if (this_type) {
    child->SetVar(kThisName, this_type);
    RecordVarBinding(kThisName, closure, this_type);
  }
  BindClosureUseTypes(c->Uses, scope, child);
  BindParameters(c->Parameters, child);
  if (!expected.empty()) BindParamsWithExpected(c->Parameters, child, expected);
  RecordTypeHint(c->ReturnType);
  ProcessStatementList(c->Statements, child);
  Type ret = HintType(*this, c->ReturnType);
  // A declared return type wins. Without one the result is the union of the collected return
  // types, or unknown when no return carries a value. With no Graph `ret` stays empty and the
  // final expression turns it into unknown.
  if (!ret && Graph != nullptr) {
    ReturnTypeSet returns = Graph->CollectReturnTypes(c->Statements);
    ret = returns.HasValueReturn && !returns.Types.empty() ? types::NewUnion(returns.Types)
                                                           : types::UnknownValue();
  }
  return types::MakeCallableType(ParamTypes(*this, c->Parameters, expected),
                                 ret ? ret : types::UnknownValue());
}

// Works like TypeClosure, but there is no `use` list to bind and the return type comes from a
// single expression instead of collected returns.
Type InferContext::TypeArrowFunction(const ast::Node* arrow, VarScope* scope, const Type& this_type,
                                     std::span<const Type> expected) {
  const auto* a = ast::Cast<ast::ExprArrowFunction>(arrow);
  VarScope* child = NewBuildScope(scope);
  if (this_type) {
    child->SetVar(kThisName, this_type);
    RecordVarBinding(kThisName, arrow, this_type);
  }
  BindParameters(a->Parameters, child);
  if (!expected.empty()) BindParamsWithExpected(a->Parameters, child, expected);
  RecordTypeHint(a->ReturnType);
  // The body is typed in the child scope even when a return hint decides the result; its type is
  // used when there is no hint.
  const Type body = TypeOfNode(a->Expr, child);
  Type ret = HintType(*this, a->ReturnType);
  return types::MakeCallableType(ParamTypes(*this, a->Parameters, expected), ret ? ret : body);
}

}  // namespace phpq::infer
