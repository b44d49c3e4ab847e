// Calls, constructors and constants: the symbols behind a name, return types
// with templates bound from the arguments, and the types of literal values.
#include "infer/call_types.h"

#include <string>
#include <utility>
#include <vector>

#include "ast/nodes.h"
#include "base/text.h"
#include "infer/declared_types.h"
#include "infer/hierarchy.h"
#include "infer/infer_context.h"
#include "infer/templates.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

constexpr std::string_view kConstructor = "__construct";
// array_reduce's callback may return another type than its initial value;
// the carried value holds both.
constexpr std::string_view kReduceFunction = "array_reduce";

// Both an empty Type and one of kind unknown count as not known, so a caller needs this one test
// before it relies on a type.
bool IsKnown(const Type& t) { return t && !t.Is(types::TypeKind::kUnknown); }

Type Union2Types(const Type& a, const Type& b) {
  const Type both[] = {a, b};
  return types::NewUnion(both);
}

// Spaces go first, since a backslash behind a space would otherwise not be at the front. Only one
// backslash is taken: " \App\run" becomes "App\run". The result is a view into the caller's text.
std::string_view TrimName(std::string_view name) {
  name = base::TrimAsciiSpace(name);
  if (name.starts_with('\\')) name.remove_prefix(1);
  return name;
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Strips a single sign. "--5" leaves "-5", which the digit tests then reject.
std::string_view WithoutMinus(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  return text;
}

// The bindings the arguments gave: BindTemplates fills a template it could
// not bind with its bound or mixed, and such a template stays as declared.
TemplateBindingMap ArgumentBindings(std::span<const types::TemplateParam> templates,
                                    std::span<const Type> params, std::span<const Type> args) {
  TemplateBindingMap all = BindTemplates(templates, params, args);
  TemplateBindingMap out;
  for (const auto& [name, type] : all.Entries()) {
    // A binding whose name is not among the templates leaves this null and is kept without the
    // filler test.
    const types::TemplateParam* param = nullptr;
    for (const types::TemplateParam& t : templates)
      if (t.name == name) param = &t;
    if (param != nullptr) {
      // Compared by printed type, so an argument whose type is exactly the bound looks the same as
      // filler and is dropped too. NewExpressionType puts the bound back for such a gap;
      // CallReturnType leaves the template as declared.
      const bool filler = param->bound ? type.TypeString() == param->bound.TypeString()
                                       : types::IsSimple(type, "mixed");
      if (filler) continue;
    }
    out.Insert(name, type);
  }
  return out;
}

}  // namespace

// Accepts decimal and both octal spellings, with an optional minus. "-017" loses its sign, then
// "17" passes the octal test; "08" fails because 8 is no octal digit.
bool IsIntegerLiteral(std::string_view text) {
  text = WithoutMinus(text);
  if (text.empty()) return false;
  auto all = [](std::string_view s, bool (*pred)(char)) {
    if (s.empty()) return false;
    for (char c : s)
      if (!pred(c)) return false;
    return true;
  };
  // At least one digit must follow the prefix. A bare "0o" falls to the next test, where the
  // letter is rejected.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'O'))
    return all(text.substr(2), IsOctalDigit);
  // A lone "0" has length 1, so it skips this branch and passes as decimal.
  if (text.size() > 1 && text[0] == '0') return all(text.substr(1), IsOctalDigit);
  return all(text, IsDigit);
}

// Allows one dot, which must come before the exponent: "1.5e-3" passes, "1e5.2" fails at its dot.
// Plain digits give false, so integers are left to IsIntegerLiteral.
bool IsFloatLiteral(std::string_view text) {
  text = WithoutMinus(text);
  if (text.empty()) return false;
  bool dot = false, exponent = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) continue;
    if (c == '.' && !dot && !exponent) {
      dot = true;
    } else if ((c == 'e' || c == 'E') && !exponent) {
      exponent = true;
      // The sign is consumed together with the exponent letter; on its own turn of the loop it
      // would be rejected.
      if (i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) ++i;
    } else {
      return false;
    }
  }
  return dot || exponent;
}

// The length test makes the opening and closing quote two different characters, so a lone quote is
// refused. "'12'" is judged by its inner 12; an empty pair of quotes is not a number.
bool IsQuotedNumber(std::string_view text) {
  if (text.size() < 2 || (text[0] != '"' && text[0] != '\'') || text.back() != text[0])
    return false;
  const std::string_view inner = text.substr(1, text.size() - 2);
  return IsIntegerLiteral(inner) || IsFloatLiteral(inner);
}

// Works on source text, so a quoted value still has its quotes and is settled before the number
// tests: '12' in quotes is a numeric string, 12 without them an int. Text of any other form, such
// as an expression, gives unknown rather than a guess.
Type LiteralType(std::string_view text) {
  if (text.empty()) return types::UnknownValue();
  if (base::EqualsAsciiFold(text, "null")) return types::NullType();
  if (base::EqualsAsciiFold(text, "true")) return types::TrueType();
  if (base::EqualsAsciiFold(text, "false")) return types::FalseType();
  if (text[0] == '"' || text[0] == '\'')
    return IsQuotedNumber(text) ? types::NumericStringType() : types::StringType();
  if (IsIntegerLiteral(text)) return types::IntType();
  if (IsFloatLiteral(text)) return types::FloatType();
  return types::UnknownValue();
}

// A declared type wins; the value's text is read only when there is none.
Type ConstantType(const symbols::Symbol& constant) {
  if (!constant.return_type.empty()) return ParseResolvedType(constant.return_type);
  return LiteralType(constant.value);
}

SymbolPtr InferContext::LookupFunctionSymbol(std::string_view name) const {
  name = TrimName(name);
  if (name.empty() || Source == nullptr) return nullptr;
  SymbolPtr s = Source->Lookup(name);
  // The lookup can return symbols of other kinds, and one that is not a function must not answer
  // for a call.
  return s != nullptr && s->kind == symbols::SymbolKind::kFunction ? s : nullptr;
}

// Tries the import, the current namespace, the resolved name and the name as written, and stops at
// the first function found. In namespace App, a call to strlen with no import asks for App\strlen
// first and can still reach the global strlen at the end.
SymbolPtr InferContext::FindFunctionSymbol(std::string_view name) const {
  name = TrimName(name);
  if (name.empty() || Source == nullptr) return nullptr;
  std::vector<std::string> tried;
  // Different steps can produce the same name, so each candidate is looked up once. The comparison
  // ignores case, as PHP does for function names.
  auto attempt = [&](std::string candidate) -> SymbolPtr {
    std::string_view c = candidate;
    if (c.starts_with('\\')) c.remove_prefix(1);
    if (c.empty()) return nullptr;
    for (const std::string& t : tried)
      if (base::EqualsAsciiFold(t, c)) return nullptr;
    tried.emplace_back(c);
    return LookupFunctionSymbol(c);
  };
  if (auto it = FunctionImports.find(base::AsciiLowerText(name)); it != FunctionImports.end()) {
    if (SymbolPtr s = attempt(it->second)) return s;
  }
  // Only a name without a backslash is prefixed here; a qualified one is left to ResolveTypeText.
  if (!Namespace.empty() && name.find('\\') == std::string_view::npos) {
    if (SymbolPtr s = attempt(Namespace + "\\" + std::string(name))) return s;
  }
  if (const std::string resolved = ResolveTypeText(name); !resolved.empty()) {
    if (SymbolPtr s = attempt(resolved)) return s;
  }
  return attempt(std::string(name));
}

// An empty Type means no function was found. A function that is found but has no declared type
// gives unknown instead, from CallReturnType.
Type InferContext::FunctionCallReturnType(std::string_view name, std::span<const Type> args) const {
  SymbolPtr s = FindFunctionSymbol(name);
  return s != nullptr ? CallReturnType(*s, args) : Type();
}

Type InferContext::CallReturnType(const symbols::Symbol& symbol, std::span<const Type> args) const {
  const SymbolSource* source = Source != nullptr ? Source->Source() : nullptr;
  Type declared = DeclaredTypeOf(symbol, source);
  if (!declared) declared = types::UnknownValue();
  // With no templates or no arguments there is nothing to bind, and the declared type is returned
  // with its templates still in place.
  if (symbol.templates().empty() || args.empty()) return declared;
  const std::vector<Type> params = ParamTypesOf(&symbol);
  TemplateBindingMap bound = ArgumentBindings(symbol.templates().get(), params, args);
  if (bound.empty()) return declared;
  Type result = SubstituteTemplates(declared, bound);
  if (args.size() > 1 && params.size() > 1 && base::EqualsAsciiFold(symbol.name, kReduceFunction)) {
    const auto* expected = params[1].As<types::CallableType>();
    const auto* given = args[1].As<types::CallableType>();
    // Applies only when the callback parameter's declared return is itself a template, and the
    // given callback's return is known.
    if (expected != nullptr && given != nullptr && expected->ret && IsKnown(given->ret)) {
      if (const auto* t = expected->ret.As<types::TemplateType>()) {
        const Type* b = bound.Find(t->name);
        if (b != nullptr && b->TypeString() != given->ret.TypeString()) {
          // With T bound to int and a callback returning string, T becomes the union of int and
          // string.
          bound.Insert(t->name, Union2Types(*b, given->ret), true);
          // Substitution starts again from the declared type, because the first result no longer
          // holds the template to replace.
          result = SubstituteTemplates(declared, bound);
        }
      }
    }
  }
  return result;
}

// Gives one type per parameter in declaration order, so an index into the result is also an index
// into the symbol's params. A null symbol gives an empty list.
std::vector<Type> InferContext::ParamTypesOf(const symbols::Symbol* symbol) const {
  std::vector<Type> out;
  if (symbol == nullptr) return out;
  const SymbolSource* source = Source != nullptr ? Source->Source() : nullptr;
  out.reserve(symbol->params.size());
  for (const symbols::ParamInfo& p : symbol->params)
    out.push_back(ResolveDeclaredType(p.type, symbol, source));
  return out;
}

// Returns a null symbol and no params when the receiver names no class or the method is not found
// in its hierarchy. Otherwise the receiver's own type arguments replace the class templates in the
// parameter types.
InferContext::CalleeTypes InferContext::MethodParamTypes(const Type& receiver,
                                                         std::string_view method) const {
  CalleeTypes out;
  if (Source == nullptr || method.empty()) return out;
  const std::string class_name = ClassNameOfType(receiver);
  if (class_name.empty()) return out;
  out.symbol = FindMethodInHierarchy(class_name, method, Source->Source());
  if (out.symbol == nullptr) return out;
  out.params = ParamTypesOf(out.symbol.get());
  if (!out.params.empty()) {
    const TemplateBindings bindings = ClassTemplateBindings(receiver, Source->Source());
    // The map is dereferenced only after the bindings are known not to be empty.
    if (!bindings.empty())
      for (Type& t : out.params) t = SubstituteTemplates(t, *bindings.map);
  }
  return out;
}

InferContext::CalleeTypes InferContext::ConstructorParamTypes(std::string_view class_name) const {
  CalleeTypes out;
  if (Source == nullptr || class_name.empty()) return out;
  // PHP inherits constructors, so the hierarchy is searched, not the class's
  // own key alone.
  out.symbol = FindMethodInHierarchy(class_name, kConstructor, Source->Source());
  // Class templates stay unsubstituted here, which NewExpressionType needs in order to bind them
  // from the arguments.
  if (out.symbol != nullptr) out.params = ParamTypesOf(out.symbol.get());
  return out;
}

// Infers the type arguments of a generic class from its constructor call. Whenever a step has
// nothing to work with, the plain class type is the answer.
Type InferContext::NewExpressionType(std::string_view class_name,
                                     std::span<const Type> args) const {
  Type plain = types::MakeClassType(std::string(class_name));
  if (Source == nullptr) return plain;
  SymbolPtr cls = Source->Lookup(class_name);
  if (cls == nullptr || cls->templates().empty()) return plain;
  const CalleeTypes ctor = ConstructorParamTypes(class_name);
  if (ctor.symbol == nullptr || ctor.symbol->params.empty() || args.empty()) return plain;
  const TemplateBindingMap bound = ArgumentBindings(cls->templates().get(), ctor.params, args);
  if (bound.empty()) return plain;
  std::vector<Type> type_args;
  // Type arguments are positional, so every template gets an entry, in declared order. For
  // templates K and V with only V bound, to int, and K without a bound, the list is mixed, int.
  for (const types::TemplateParam& t : cls->templates()) {
    if (const Type* b = bound.Find(t.name); b != nullptr && *b) {
      type_args.push_back(*b);
    } else {
      type_args.push_back(t.bound ? t.bound : types::MixedType());
    }
  }
  return types::MakeGenericType(std::move(plain), std::move(type_args));
}

SymbolPtr InferContext::LookupConstantSymbol(std::string_view name) const {
  name = TrimName(name);
  if (name.empty() || Source == nullptr) return nullptr;
  // Accepts constants only, so a symbol of another kind under the same key does not end the
  // search.
  auto constant = [&](std::string_view key) -> SymbolPtr {
    SymbolPtr s = Source->Lookup(key);
    return s != nullptr && s->kind == symbols::SymbolKind::kConst ? s : nullptr;
  };
  if (!Namespace.empty() && name.find('\\') == std::string_view::npos) {
    if (SymbolPtr s = constant(Namespace + "\\" + std::string(name))) return s;
  }
  if (SymbolPtr s = constant(name)) return s;
  // The import key keeps its case, unlike the lower-cased one for functions.
  if (auto it = ConstImports.find(std::string(name)); it != ConstImports.end())
    return constant(it->second);
  return nullptr;
}

// Finds a static property by name alone, with no class given, so it answers only when the name is
// unambiguous among all symbols. The index is built by the first call that needs it and reused by
// later ones.
Type InferContext::FindStaticPropertyType(std::string_view name) {
  if (name.starts_with('$')) name.remove_prefix(1);
  if (name.empty() || Source == nullptr) return Type();
  if (static_props_ == nullptr) {
    static_props_ = std::make_unique<std::unordered_map<std::string, SymbolPtr>>();
    for (const SymbolPtr& s : Source->All()) {
      if (s == nullptr || s->kind != symbols::SymbolKind::kProperty || !s->is_static) continue;
      std::string_view n = s->name;
      if (n.starts_with('$')) n.remove_prefix(1);
      // The first symbol takes the entry, and a repeat with the same fqcn leaves it alone. Once an
      // entry is null it stays null, so a third class cannot make the name look unique again.
      auto [it, fresh] = static_props_->emplace(base::AsciiLowerText(n), s);
      // A second class with the same name makes the answer absent.
      if (!fresh && it->second != nullptr && !base::EqualsAsciiFold(it->second->fqcn, s->fqcn))
        it->second = nullptr;
    }
  }
  auto it = static_props_->find(base::AsciiLowerText(name));
  if (it == static_props_->end() || it->second == nullptr) return Type();
  Type t = DeclaredTypeOf(*it->second, Source->Source());
  // An unknown type is reported as absent, so the caller sees one form of no answer.
  return IsKnown(t) ? t : Type();
}

// Finds the first argument whose text is fixed in the source. The index is the argument's position
// in the call, counting those skipped; callers read a negative index as none found.
InferContext::StringArgument InferContext::FirstStringArgumentIndex(
    const ast::NodeList& args) const {
  for (size_t i = 0; i < args.size(); ++i) {
    const ast::Node* expr = args[i];
    if (const auto* a = ast::As<ast::Argument>(expr)) expr = a->Expr;
    if (expr == nullptr) continue;
    if (const auto* lit = ast::As<ast::ScalarString>(expr)) {
      std::string_view v = lit->Value;
      // Quotes are removed only as a matching pair; escapes inside the text stay as written.
      if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      return {static_cast<int>(i), std::string(v)};
    }
    if (const auto* enc = ast::As<ast::ScalarEncapsed>(expr)) {
      // A string with interpolation has more than one part or a part that is not plain text. Its
      // value is not fixed, so the search moves on to the next argument.
      if (enc->Parts.size() == 1) {
        if (const auto* part = ast::As<ast::ScalarEncapsedStringPart>(enc->Parts[0]))
          return {static_cast<int>(i), std::string(part->Value)};
      }
      continue;
    }
    // `$container->get(Foo::class)` is the common form of a keyed lookup.
    if (const auto* c = ast::As<ast::ExprClassConstFetch>(expr);
        c != nullptr && base::EqualsAsciiFold(VarNameText(c->Const), "class")) {
      std::string name = ClassNameArgText(expr);
      if (!name.empty()) {
        if (name.starts_with('\\')) name.erase(0, 1);
        return {static_cast<int>(i), std::move(name)};
      }
    }
  }
  return {};
}

// Without a fixed string argument there is no override for a function, whereas MethodOverrideType
// still asks, at index 0.
Type InferContext::FunctionOverrideType(std::string_view name, const ast::NodeList& args) const {
  name = TrimName(name);
  if (Meta == nullptr || name.empty()) return Type();
  const StringArgument arg = FirstStringArgumentIndex(args);
  if (arg.index < 0) return Type();
  std::optional<Type> t = Meta->OverrideType(base::AsciiLowerText(name), arg.index, arg.text);
  return t && *t ? *t : Type();
}

Type InferContext::MethodOverrideType(std::string_view class_name, std::string_view method,
                                      const ast::NodeList& args) const {
  class_name = TrimName(class_name);
  if (Meta == nullptr || class_name.empty() || method.empty()) return Type();
  // Keys are lower-case with no leading backslash: "\App\Box" and "Get" give "app\box::get".
  const std::string key = base::AsciiLowerText(class_name) + "::" + base::AsciiLowerText(method);
  const StringArgument arg = FirstStringArgumentIndex(args);
  std::optional<Type> t = arg.index >= 0 ? Meta->OverrideType(key, arg.index, arg.text)
                                         : Meta->OverrideType(key, 0, "");
  // A missing override and an empty type both come back as an empty Type.
  return t && *t ? *t : Type();
}

}  // namespace phpq::infer
