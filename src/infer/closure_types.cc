// Closures and arrow functions: their own scope, and a callable type of
// their parameters and return.
#include "ast/nodes.h"
#include "infer/infer_context.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

Type HintType(const InferContext& ctx, const ast::Node* hint) {
  const std::string text = ctx.TypeHintText(hint);
  return text.empty() ? Type() : ParseResolvedType(text);
}

std::vector<Type> ParamTypes(const InferContext& ctx, const ast::NodeList& params) {
  std::vector<Type> out;
  for (const ast::Node* p : params) {
    const auto* param = ast::As<ast::Parameter>(p);
    if (param == nullptr) continue;
    Type t = HintType(ctx, param->Type);
    out.push_back(t ? t : types::UnknownValue());
  }
  return out;
}

}  // namespace

Type InferContext::TypeClosure(const ast::Node* closure, VarScope* scope, const Type& this_type) {
  const auto* c = ast::Cast<ast::ExprClosure>(closure);
  VarScope* child = NewBuildScope(scope);
  if (this_type) {
    child->SetVar(kThisName, this_type);
    RecordVarBinding(kThisName, closure, this_type);
  }
  BindClosureUseTypes(c->Uses, scope, child);
  BindParameters(c->Parameters, child);
  RecordTypeHint(c->ReturnType);
  ProcessStatementList(c->Statements, child);
  Type ret = HintType(*this, c->ReturnType);
  if (!ret && Graph != nullptr) {
    ReturnTypeSet returns = Graph->CollectReturnTypes(c->Statements);
    ret = returns.HasValueReturn && !returns.Types.empty() ? types::NewUnion(returns.Types)
                                                           : types::UnknownValue();
  }
  return types::MakeCallableType(ParamTypes(*this, c->Parameters),
                                 ret ? ret : types::UnknownValue());
}

Type InferContext::TypeArrowFunction(const ast::Node* arrow, VarScope* scope,
                                     const Type& this_type) {
  const auto* a = ast::Cast<ast::ExprArrowFunction>(arrow);
  VarScope* child = NewBuildScope(scope);
  if (this_type) {
    child->SetVar(kThisName, this_type);
    RecordVarBinding(kThisName, arrow, this_type);
  }
  BindParameters(a->Parameters, child);
  RecordTypeHint(a->ReturnType);
  const Type body = TypeOfNode(a->Expr, child);
  Type ret = HintType(*this, a->ReturnType);
  return types::MakeCallableType(ParamTypes(*this, a->Parameters), ret ? ret : body);
}

}  // namespace phpq::infer
