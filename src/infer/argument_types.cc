// Call arguments typed against the callee's parameters: named and variadic
// arguments find their parameter, by-reference and @param-out parameters
// bind the variables passed to them.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ast/nodes.h"
#include "base/text.h"
#include "infer/declared_types.h"
#include "infer/hierarchy.h"
#include "infer/infer_context.h"
#include "infer/templates.h"

namespace phpq::infer {
namespace {

// Unwraps an argument to the expression it passes. A node that is not an Argument comes back as
// itself, and the result may be null, which callers check before typing it.
const ast::Node* ArgumentExpr(const ast::Node* node) {
  if (const auto* arg = ast::As<ast::Argument>(node)) return arg->Expr;
  return node;
}

std::string_view ArgumentName(const ast::Node* node) {
  const auto* arg = ast::As<ast::Argument>(node);
  if (arg == nullptr || arg->ParameterNameToken == nullptr) return {};
  return arg->ParameterNameToken->Value;
}

bool HasByRefMarker(const ast::Node* node) {
  const auto* arg = ast::As<ast::Argument>(node);
  return arg != nullptr && arg->AmpersandToken != nullptr;
}

// The parameter types a callable-like expected type gives a closure passed
// there; ok is false when the type is none (or two different ones).
struct Signature {
  // A view into the callable type's own parameter list, so the Type it was taken from has to
  // outlive the Signature.
  std::span<const Type> params;
  bool ok = false;
};

// Looks through nullables and unions for the one callable inside. A Closure class type is accepted
// with an empty parameter list, since it says nothing about its parameters.
Signature CallableSignature(const Type& type, int depth = 0) {
  if (!type || depth > 16) return {};
  if (const auto* c = type.As<types::CallableType>()) return {c->params, true};
  if (const auto* c = type.As<types::ClassType>())
    return {{}, base::EqualsAsciiFold(c->fqcn, "closure")};
  if (const auto* n = type.As<types::NullableType>()) return CallableSignature(n->inner, depth + 1);
  if (const auto* u = type.As<types::UnionType>()) {
    Signature found;
    for (const Type& m : u->types) {
      if (types::IsSimple(m, "null")) continue;
      const Signature s = CallableSignature(m, depth + 1);
      // One member that is not callable, or a second that is, makes the whole union give no
      // signature. A callable type joined with null still gives its parameters, because null was
      // skipped above.
      if (!s.ok || found.ok) return {};
      found = s;
    }
    return found;
  }
  return {};
}

}  // namespace

// Types each argument without any expectation. An argument with no expression still gets an entry,
// so the result lines up with args index by index.
std::vector<Type> InferContext::TypeArgumentsPlain(const ast::NodeList& args, VarScope* scope) {
  std::vector<Type> out;
  out.reserve(args.size());
  for (const ast::Node* a : args) {
    const ast::Node* expr = ArgumentExpr(a);
    out.push_back(expr != nullptr ? TypeOfNode(expr, scope) : types::UnknownValue());
  }
  return out;
}

// Maps an argument to an index in params, or -1 when it has none. A name decides alone: an unknown
// name gives -1 and never falls back to the position. With three parameters, the last one
// variadic, position 1 gives 1 and position 4 gives 2.
int InferContext::ParamIndexForArgument(const std::vector<symbols::ParamInfo>& params,
                                        const ast::Node* arg, int position) {
  const int count = static_cast<int>(params.size());
  if (arg != nullptr) {
    if (const std::string_view name = ArgumentName(arg); !name.empty()) {
      for (int i = 0; i < count; ++i)
        if (params[i].name == name) return i;
      return -1;
    }
  }
  if (position >= 0 && position < count) return position;
  if (arg != nullptr && count > 0 && params.back().variadic) return count - 1;
  return -1;
}

// Types arguments left to right, each against the type its parameter expects. The order matters
// twice: templates are bound from the arguments already typed, and an unknown by-reference
// variable gets its type before it is read.
std::vector<Type> InferContext::TypeArguments(const ast::NodeList& args, VarScope* scope,
                                              const symbols::Symbol* callee,
                                              std::span<const Type> param_types) {
  // Static, so that the reference below has an empty list to bind to when there is no callee.
  static const std::vector<symbols::ParamInfo> kNoParams;
  const std::vector<symbols::ParamInfo>& params =
      callee != nullptr ? callee->params.get() : kNoParams;
  if (param_types.empty() && params.empty()) return TypeArgumentsPlain(args, scope);
  const bool has_templates = callee != nullptr && !callee->templates().empty();
  std::vector<Type> out;
  out.reserve(args.size());
  int position = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const ast::Node* arg = args[i];
    const ast::Node* expr = ArgumentExpr(arg);
    const bool named = !ArgumentName(arg).empty();
    const int a = ParamIndexForArgument(params, arg, position);
    // Only positional arguments move the position on; a named one is found by its name.
    if (!named) ++position;
    Type expected;
    if (a >= 0 && static_cast<size_t>(a) < param_types.size()) {
      expected = param_types[a];
    } else if (i < param_types.size()) {
      // Without a matching parameter, as when there is no callee symbol, the argument's own index
      // picks the expected type.
      expected = param_types[i];
    }
    // With parameters array<T> and callable(T), a first argument typed array<int> can turn the
    // second expectation into callable(int) before the closure is typed. Only earlier arguments
    // count, so the first one is never substituted.
    if (a >= 0 && expected && has_templates && !out.empty()) {
      const size_t n = std::min(out.size(), param_types.size());
      TemplateBindingMap bound =
          BindTemplates(callee->templates().get(), param_types.first(n), {out.data(), n});
      if (!bound.empty()) expected = SubstituteTemplates(expected, bound);
    }
    if (a >= 0 && static_cast<size_t>(a) < params.size())
      NarrowByRefArgument(arg, scope, expected, params[a].by_ref);
    Type t = types::UnknownValue();
    if (expr != nullptr) {
      // The signature views the parameters held by expected, which must stay unchanged until the
      // closure has been typed.
      const Signature signature = CallableSignature(expected);
      if (signature.ok && (expr->node_type == ast::NodeType::ExprClosure ||
                           expr->node_type == ast::NodeType::ExprArrowFunction)) {
        // Inside the closure $this is the current class, unless the callee in CurrentCallee
        // declares another type for the parameter, looked up by parameter name.
        Type this_type = ClassReceiverType();
        if (CurrentCallee != nullptr && a >= 0 && static_cast<size_t>(a) < params.size()) {
          const auto& closure_this = CurrentCallee->closure_this().get();
          if (auto it = closure_this.find(params[a].name); it != closure_this.end())
            this_type = ParseResolvedType(it->second);
        }
        t = TypeClosureArgument(expr, scope, signature.params, this_type);
      } else {
        t = TypeOfNode(expr, scope);
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

// Gives a variable passed by reference the parameter's type when the scope has no useful type for
// it yet, as with a variable first set by the call. A type already known is kept.
void InferContext::NarrowByRefArgument(const ast::Node* arg, VarScope* scope, const Type& type,
                                       bool by_ref) {
  if (arg == nullptr || scope == nullptr || !by_ref || IsUnknownLike(type)) return;
  const ast::Node* var = ArgumentExpr(arg);
  const std::string_view name = VarNameText(var);
  // The name is tested first, so the node type is read only when the node gave a name.
  if (name.empty() || var->node_type != ast::NodeType::ExprVariable) return;
  if (VarScope::Found f = scope->Get(name); f.found && !IsUnknownLike(f.type)) return;
  scope->SetVar(name, type);
  RecordVertex(var, type);
  RecordVarBinding(name, var, type, false);
}

// Binds variables to the types the callee declares for its parameters after the call. Unlike
// NarrowByRefArgument it replaces a type the scope already had, because the call may have written
// a new value.
void InferContext::ApplyParamOut(const ast::NodeList& args, VarScope* scope,
                                 const symbols::Symbol* symbol) {
  if (symbol == nullptr || scope == nullptr || symbol->param_out().empty()) return;
  const auto& param_out = symbol->param_out().get();
  const SymbolSource* source = Source != nullptr ? Source->Source() : nullptr;
  int position = 0;
  for (const ast::Node* arg : args) {
    // Each argument is read under its own parameter's name, named arguments
    // included: the tag names the parameter, not the variable passed.
    const bool named = !ArgumentName(arg).empty();
    const int a = ParamIndexForArgument(symbol->params, arg, position);
    if (!named) ++position;
    if (a < 0) continue;
    const symbols::ParamInfo& param = symbol->params[a];
    // Either the parameter is declared by reference or the argument itself carries the ampersand;
    // otherwise the caller's variable cannot change.
    if (!param.by_ref && !HasByRefMarker(arg)) continue;
    const ast::Node* var = ArgumentExpr(arg);
    const std::string_view name = VarNameText(var);
    if (name.empty() || var->node_type != ast::NodeType::ExprVariable) continue;
    auto it = param_out.find(param.name);
    // The declared names may be stored with or without the dollar sign, so "matches" is tried
    // first and then "$matches".
    if (it == param_out.end()) it = param_out.find("$" + param.name);
    if (it == param_out.end()) continue;
    const Type t = ResolveDeclaredType(it->second, symbol, source);
    if (IsUnknownLike(t)) continue;
    scope->SetVar(name, t);
    RecordVertex(var, t);
    RecordVarBinding(name, var, t, false);
  }
}

Type InferContext::CallableTypeOfSymbol(const symbols::Symbol* symbol) const {
  // With no symbol the result is a callable with no parameters and an absent return type.
  if (symbol == nullptr) return types::MakeCallableType({}, Type());
  const SymbolSource* source = Source != nullptr ? Source->Source() : nullptr;
  std::vector<Type> params;
  params.reserve(symbol->params.size());
  for (const symbols::ParamInfo& p : symbol->params) {
    Type t = ResolveDeclaredType(p.type, symbol, source);
    if (p.variadic) {
      if (const auto* arr = t.As<types::ArrayType>()) {
        t = arr->elem ? arr->elem : types::UnknownValue();
      } else if (t && !t.Is(types::TypeKind::kUnknown)) {
        t = types::MakeArrayType(t);
      }
    }
    // A parameter without a type still takes its place in the list, as unknown, so that later
    // parameters keep their positions.
    params.push_back(t ? t : types::UnknownValue());
  }
  return types::MakeCallableType(std::move(params), DeclaredTypeOf(*symbol, source));
}

}  // namespace phpq::infer
