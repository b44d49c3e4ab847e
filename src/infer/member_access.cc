// Constants, property fetches, calls and `new`: the receiver and class parts
// are typed, then the symbols behind the member give the result.
#include <string>
#include <utility>
#include <vector>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "base/text.h"
#include "infer/call_types.h"
#include "infer/declared_types.h"
#include "infer/hierarchy.h"
#include "infer/infer_context.h"
#include "infer/member_types.h"
#include "symbols/decl_parts.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

using ast::NodeType;

// Compared below with ASCII case folding, as PHP ignores case in class and method names:
// `closure::BIND` matches too.
constexpr std::string_view kClosureClass = "Closure";
constexpr std::string_view kClosureBind = "bind";
constexpr std::string_view kClosureCall = "call";

// Two forms of "no answer" are in use: an empty Type, from a lookup that found nothing, and a Type
// of kind kUnknown. Neither may join a union of results.
bool IsKnown(const Type& t) { return t && !t.Is(types::TypeKind::kUnknown); }

// `$o->m(...)`: exactly one argument, the variadic marker without an
// expression.
bool IsFirstClassCallable(const ast::NodeList& args) {
  // The count is tested first, as `m()` has no args[0] to look at. `m(...$xs)` has the same token
  // but also an expression, so it stays an ordinary call with a spread argument.
  if (args.size() != 1) return false;
  const auto* a = ast::As<ast::Argument>(args[0]);
  return a != nullptr && a->EllipsisToken != nullptr && a->Expr == nullptr;
}

// `((function () {}))` yields the closure inside. Null comes back for null or for brackets around
// nothing. After 64 levels the node reached is returned even if it is one more bracket, which
// callers then take for something other than a closure.
const ast::Node* Unbracketed(const ast::Node* node) {
  for (int i = 0; i < 64 && node != nullptr; ++i) {
    const auto* b = ast::As<ast::ExprBrackets>(node);
    if (b == nullptr) break;
    node = b->Expr;
  }
  return node;
}

// Accepts null, since callers pass on what Unbracketed returns.
bool IsClosureNode(const ast::Node* node) {
  return node != nullptr && (node->node_type == NodeType::ExprClosure ||
                             node->node_type == NodeType::ExprArrowFunction);
}

// The result can be null for an Argument without an expression, so callers test it before typing
// it. A node that is no Argument is returned as it came.
const ast::Node* ArgExpr(const ast::Node* node) {
  if (const auto* a = ast::As<ast::Argument>(node)) return a->Expr;
  return node;
}

// A type declared on the constant wins over the one ConstantType finds. The symbol itself is
// passed along as the context in which the declared text is resolved.
Type ConstantSymbolType(const symbols::Symbol& s, const SymbolSource* source) {
  if (!s.const_type().empty()) return ResolveDeclaredType(s.const_type(), &s, source);
  return ConstantType(s);
}

}  // namespace

Type InferContext::TypeConstFetch(const ast::Node* node, VarScope* scope) {
  const std::string name = ast::NameText(ast::Cast<ast::ExprConstFetch>(node)->Const);
  // The scope is asked for `_` as if it were a variable, ahead of the constants. If the scope has
  // none, the name goes on as an ordinary constant.
  if (name == "_" && scope != nullptr) {
    if (VarScope::Found f = scope->Get("_"); f.found) return f.type;
  }
  // The backslash is dropped just for the three literals, so `\TRUE` gives the true type. The
  // symbol lookup further down still gets the name as written.
  std::string_view bare = name;
  if (bare.starts_with('\\')) bare.remove_prefix(1);
  if (base::EqualsAsciiFold(bare, "null")) return types::NullType();
  if (base::EqualsAsciiFold(bare, "true")) return types::TrueType();
  if (base::EqualsAsciiFold(bare, "false")) return types::FalseType();
  SymbolPtr s = LookupConstantSymbol(name);
  return s != nullptr ? ConstantSymbolType(*s, Source->Source()) : types::UnknownValue();
}

Type InferContext::TypeClassConstFetch(const ast::Node* node, VarScope* scope) {
  const auto* c = ast::Cast<ast::ExprClassConstFetch>(node);
  const std::string class_name = ClassNameOfExpr(c->Class, scope);
  if (!class_name.empty() && c->Class != nullptr)
    RecordVertex(c->Class, types::MakeClassType(class_name));
  const std::string_view constant = VarNameText(c->Const);
  // Answered before the test of Source, since `Foo::class` needs no symbol: the result is
  // class-string with Foo as its argument, even for a class that no symbol describes.
  if (base::EqualsAsciiFold(constant, "class") && !class_name.empty()) {
    std::vector<Type> args = {types::MakeClassType(class_name)};
    return types::MakeGenericType(types::MakeSimpleType("class-string"), std::move(args));
  }
  if (class_name.empty() || constant.empty() || Source == nullptr) return types::UnknownValue();
  // The exact key, such as `Foo::BAR`, is tried first. The walk through the hierarchy runs when
  // Foo has no such entry of its own, as with an inherited constant.
  SymbolPtr s = Source->Lookup(class_name + "::" + std::string(constant));
  if (s == nullptr) s = FindClassConstantInHierarchy(class_name, constant, Source->Source());
  if (s == nullptr) return types::UnknownValue();
  if (s->kind == symbols::SymbolKind::kClassConst) return ConstantSymbolType(*s, Source->Source());
  // An enum case is a value of its enum.
  if (s->kind == symbols::SymbolKind::kEnumCase) {
    // The enum that owns the case gives the type, so `Suit::Hearts` is a Suit. The class name from
    // the expression stands in when the symbol records no owner.
    std::string owner(s->owner_fqcn);
    return types::MakeClassType(owner.empty() ? class_name : std::move(owner));
  }
  return types::UnknownValue();
}

Type InferContext::TypePropertyFetch(const ast::Node* node, VarScope* scope) {
  const auto* p = ast::Cast<ast::ExprPropertyFetch>(node);
  // Typed before the facts are consulted: a fact can end the method early, and the receiver's node
  // must have been typed by then.
  const Type receiver = TypeOfNode(p->Var, scope);
  // Most scopes hold no property facts; nothing below types a node, so the
  // key's room is this thread's.
  if (scope != nullptr && scope->HasPropertyFacts()) {
    thread_local std::string room;
    if (const std::string_view key = PropertyFactKey(node, room); !key.empty()) {
      // A narrowed type takes precedence over an assigned one for the same key. The test is on
      // `found`, not on the type, so a recorded fact ends the search even when its type says
      // little.
      if (VarScope::Found f = scope->GetNarrowedProp(key); f.found) return f.type;
      if (VarScope::Found f = scope->GetAssignedProp(key); f.found) return f.type;
    }
  }
  const std::string_view name = MemberNameText(p->Property);
  if (name.empty()) {
    // `$o->$name` and `$o->{...}`: the name's own expression is typed.
    if (p->Property != nullptr && p->Property->node_type != NodeType::Identifier)
      TypeOfNode(p->Property, scope);
    return types::UnknownValue();
  }
  if (Source == nullptr) return types::UnknownValue();
  Type t = PropertyTypeOf(receiver, name, Source->Source());
  // PropertyTypeOf can give an empty Type; callers of this method get the unknown type in its
  // place.
  return t ? t : types::UnknownValue();
}

Type InferContext::TypeStaticPropertyFetch(const ast::Node* node, VarScope* scope) {
  const auto* p = ast::Cast<ast::ExprStaticPropertyFetch>(node);
  const std::string class_name = ClassNameOfExpr(p->Class, scope);
  if (!class_name.empty() && p->Class != nullptr)
    RecordVertex(p->Class, types::MakeClassType(class_name));
  const std::string_view name = VarNameText(p->Property);
  if (name.empty() || Source == nullptr) return types::UnknownValue();
  if (!class_name.empty()) {
    Type t = PropertyTypeOf(types::MakeClassType(class_name), name, Source->Source());
    if (t) return t;
  }
  // Reached when the class part has no name or its class gives no type for the property. The
  // property name alone is then searched for.
  Type t = FindStaticPropertyType(name);
  return t ? t : types::UnknownValue();
}

// The receiver is typed first, then split into candidate classes. A callable marker or an override
// ends the work early; otherwise the return types found for the candidates are joined in a union.
// Whichever way is taken, arguments that have expressions must be typed once, which args_typed
// keeps track of.
Type InferContext::TypeMethodCall(const ast::Node* node, VarScope* scope) {
  const auto* m = ast::Cast<ast::ExprMethodCall>(node);
  const std::string_view method = MemberNameText(m->Method);
  if (m->Method != nullptr && m->Method->node_type != NodeType::Identifier)
    TypeOfNode(m->Method, scope);
  Type receiver;
  std::vector<Type> arg_types;
  // Set as soon as arg_types is filled. Without it a union receiver would have its arguments typed
  // again for its second candidate, and a closure's `call` would have them typed again in the
  // loop.
  bool args_typed = false;
  // `(function () {...})->call($obj, ...)`: the closure runs with $obj as
  // its receiver.
  if (const ast::Node* closure = Unbracketed(m->Var); IsClosureNode(closure) &&
                                                      base::EqualsAsciiFold(method, kClosureCall) &&
                                                      !m->Arguments.empty()) {
    const ast::Node* first = ArgExpr(m->Arguments[0]);
    // The object has to be typed before the closure, because its type is handed to the closure's
    // body as the receiver.
    const Type bound_this = first != nullptr ? TypeOfNode(first, scope) : types::UnknownValue();
    receiver = TypeClosureArgument(closure, scope, {}, bound_this);
    // The closure was typed directly, past its brackets, so the bracketed node in m->Var gets its
    // type here.
    if (m->Var != closure) RecordVertex(m->Var, receiver);
    arg_types.push_back(bound_this);
    // Starts at 1, as the bound object already fills slot 0. An argument without an expression
    // still adds an unknown, so that arg_types[i] keeps matching Arguments[i].
    for (size_t i = 1; i < m->Arguments.size(); ++i) {
      const ast::Node* e = ArgExpr(m->Arguments[i]);
      arg_types.push_back(e != nullptr ? TypeOfNode(e, scope) : types::UnknownValue());
    }
    args_typed = true;
  } else {
    receiver = TypeOfNode(m->Var, scope);
  }
  // From a union such as `Foo|array` just Foo remains. The list is empty when every member is
  // dropped, and the loops below then do nothing. A receiver that is no union stays in whatever it
  // is, so there the loops run once.
  std::vector<Type> candidates;
  if (const auto* u = receiver.As<types::UnionType>()) {
    for (const Type& t : u->types) {
      if (t.Is(types::TypeKind::kArray) || t.Is(types::TypeKind::kUnknown) ||
          t.Is(types::TypeKind::kSimple))
        continue;
      candidates.push_back(t);
    }
  } else {
    candidates.push_back(receiver);
  }
  // Nothing is called and there is no argument to type, so this returns ahead of both. The first
  // candidate with a known method decides the callable's type.
  if (IsFirstClassCallable(m->Arguments)) {
    for (const Type& c : candidates) {
      CalleeTypes callee = MethodParamTypes(c, method);
      if (callee.symbol != nullptr) return CallableTypeOfSymbol(callee.symbol.get());
    }
    return CallableTypeOfSymbol(nullptr);
  }
  if (Meta != nullptr) {
    for (const Type& c : candidates) {
      const std::string class_name = ClassNameOfType(c);
      if (class_name.empty()) continue;
      // The first candidate with an override settles the whole call, without a union over the
      // others. The arguments are still typed, since their nodes need types whatever the result
      // is.
      if (Type t = MethodOverrideType(class_name, method, m->Arguments)) {
        if (!args_typed) TypeArgumentsPlain(m->Arguments, scope);
        return t;
      }
    }
  }
  const SymbolSource* source = Source != nullptr ? Source->Source() : nullptr;
  std::vector<Type> results;
  for (const Type& c : candidates) {
    CalleeTypes callee = MethodParamTypes(c, method);
    if (!args_typed) {
      // A union receiver's arguments are typed once, against the first
      // candidate's parameters, and reused for the others.
      const CalleeGuard guard(*this, callee.symbol);
      arg_types = TypeArguments(m->Arguments, scope, callee.symbol.get(), callee.params);
      args_typed = true;
    }
    ApplyParamOut(m->Arguments, scope, callee.symbol.get());
    // Placed after the arguments and the out parameters, which are handled even when there are no
    // symbols to take a return type from.
    if (source == nullptr) continue;
    Type ret;
    if (callee.symbol != nullptr)
      ret = MethodReturnThroughReceiver(c, *callee.symbol, arg_types, source);
    // Tried when the first way gave an empty Type, which includes a method without a symbol. An
    // unknown from the first way is not empty: it stands, and the next line drops it.
    if (!ret && !method.empty()) ret = MethodReturnTypeWithArguments(c, method, arg_types, source);
    // Candidates without a known return type don't widen the result: for `Foo|Bar` where just
    // Foo's method is known to return int, the call is an int.
    if (IsKnown(ret)) results.push_back(std::move(ret));
  }
  // The loop types the arguments on its first pass, so this is left for a union that kept no
  // candidates.
  if (!args_typed) TypeArgumentsPlain(m->Arguments, scope);
  return results.empty() ? types::UnknownValue() : types::NewUnion(results);
}

Type InferContext::TypeStaticCall(const ast::Node* node, VarScope* scope) {
  const auto* c = ast::Cast<ast::ExprStaticCall>(node);
  const std::string class_name = ClassNameOfExpr(c->Class, scope);
  if (!class_name.empty() && c->Class != nullptr)
    RecordVertex(c->Class, types::MakeClassType(class_name));
  const std::string_view method = VarNameText(c->Call);
  const Type class_type = class_name.empty() ? Type() : types::MakeClassType(class_name);
  // Found before the callable test, which needs the symbol. Without a class name both the symbol
  // and the parameters stay empty, and the arguments are then typed with no callee to guide them.
  CalleeTypes callee = class_name.empty() ? CalleeTypes{} : MethodParamTypes(class_type, method);
  if (IsFirstClassCallable(c->Arguments)) return CallableTypeOfSymbol(callee.symbol.get());
  std::vector<Type> arg_types;
  std::string_view bare_class = class_name;
  if (bare_class.starts_with('\\')) bare_class.remove_prefix(1);
  // Brackets are looked through, so `Closure::bind((fn() => 1), $o)` qualifies. With no arguments
  // this is null, which IsClosureNode rejects.
  const ast::Node* first = c->Arguments.empty() ? nullptr : Unbracketed(ArgExpr(c->Arguments[0]));
  if (base::EqualsAsciiFold(bare_class, kClosureClass) &&
      base::EqualsAsciiFold(method, kClosureBind) && c->Arguments.size() >= 2 &&
      IsClosureNode(first)) {
    // Closure::bind($fn, $obj): the closure runs with $obj as its receiver.
    const ast::Node* second = ArgExpr(c->Arguments[1]);
    // As with `call`, the object comes before the closure although it is written after it: the
    // closure's body is typed with it.
    const Type bound_this = second != nullptr ? TypeOfNode(second, scope) : types::UnknownValue();
    const Type closure = TypeClosureArgument(first, scope, {}, bound_this);
    if (ArgExpr(c->Arguments[0]) != first) RecordVertex(ArgExpr(c->Arguments[0]), closure);
    // Back in the order of the source, closure then object, whatever order they were typed in. The
    // loop goes on from index 2.
    arg_types = {closure, bound_this};
    for (size_t i = 2; i < c->Arguments.size(); ++i) {
      const ast::Node* e = ArgExpr(c->Arguments[i]);
      arg_types.push_back(e != nullptr ? TypeOfNode(e, scope) : types::UnknownValue());
    }
  } else {
    // The guard lives for this block, so it has ended before the out parameters are applied.
    const CalleeGuard guard(*this, callee.symbol);
    arg_types = TypeArguments(c->Arguments, scope, callee.symbol.get(), callee.params);
  }
  ApplyParamOut(c->Arguments, scope, callee.symbol.get());
  if (Source == nullptr || class_name.empty()) return types::UnknownValue();
  // An override beats the declared return type. The arguments are typed by now, so returning here
  // leaves none of them out.
  if (Type t = MethodOverrideType(class_name, method, c->Arguments)) return t;
  Type ret;
  if (callee.symbol != nullptr)
    ret = MethodReturnThroughReceiver(class_type, *callee.symbol, arg_types, Source->Source());
  if (!ret && !method.empty())
    ret = MethodReturnTypeWithArguments(class_type, method, arg_types, Source->Source());
  return ret ? ret : types::UnknownValue();
}

Type InferContext::TypeFunctionCall(const ast::Node* node, VarScope* scope) {
  const auto* c = ast::Cast<ast::ExprFunctionCall>(node);
  // The result is not used; the call is there so that the callee's own node is typed, as the `$f`
  // in `$f(1)`.
  TypeOfNode(c->Function, scope);
  const std::string name = ast::NameText(c->Function);
  // A callee without a name has no symbol. The steps below accept that, and the call ends as
  // unknown unless an override answers.
  SymbolPtr symbol = name.empty() ? nullptr : FindFunctionSymbol(name);
  if (IsFirstClassCallable(c->Arguments)) return CallableTypeOfSymbol(symbol.get());
  std::vector<Type> arg_types;
  {
    const CalleeGuard guard(*this, symbol);
    const std::vector<Type> params = ParamTypesOf(symbol.get());
    arg_types = TypeArguments(c->Arguments, scope, symbol.get(), params);
  }
  ApplyParamOut(c->Arguments, scope, symbol.get());
  // The name as written, then the function it resolves to.
  if (Type t = FunctionOverrideType(name, c->Arguments)) return t;
  // For `foo` that resolves to `App\foo`, the override is asked for under `foo` and then under
  // `App\foo`. When both names agree, the second question would repeat the first.
  if (symbol != nullptr && !base::EqualsAsciiFold(symbol->fqcn, name)) {
    if (Type t = FunctionOverrideType(symbol->fqcn, c->Arguments)) return t;
  }
  if (symbol != nullptr) return CallReturnType(*symbol, arg_types);
  return types::UnknownValue();
}

Type InferContext::TypeNew(const ast::Node* node, VarScope* scope) {
  const auto* n = ast::Cast<ast::ExprNew>(node);
  std::string class_name;
  if (const auto* anon = ast::As<ast::StmtClass>(n->Class)) {
    // The body of an anonymous class is part of the expression, so it is visited from here.
    // Without a position no name can be built; class_name then stays empty and the result is
    // unknown.
    if (anon->Name == nullptr) {
      VisitStatement(anon, scope);
      // The name the declarations give it, as its methods' $this has.
      if (anon->GetPosition() != nullptr)
        class_name = symbols::AnonymousClassName(anon->Position.StartPos, Path);
    }
    TypeArgumentsPlain(anon->Arguments, scope);
  } else {
    class_name = ClassNameOfExpr(n->Class, scope);
  }
  // Looked up before the arguments, which are typed against the constructor's parameters.
  CalleeTypes ctor = ConstructorParamTypes(class_name);
  std::vector<Type> arg_types;
  {
    const CalleeGuard guard(*this, ctor.symbol);
    arg_types = TypeArguments(n->Arguments, scope, ctor.symbol.get(), ctor.params);
  }
  ApplyParamOut(n->Arguments, scope, ctor.symbol.get());
  return class_name.empty() ? types::UnknownValue() : NewExpressionType(class_name, arg_types);
}

}  // namespace phpq::infer
