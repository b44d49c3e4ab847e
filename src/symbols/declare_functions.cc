// Functions, methods, properties, class and global constants, define() and
// class_alias().

#include <algorithm>
#include <cstddef>
#include <vector>

#include "ast/child_slots.h"
#include "ast/nodes.h"
#include "phpdoc/parse_doc_comment.h"
#include "symbols/const_expr.h"
#include "symbols/decl_parts.h"
#include "symbols/decl_typing.h"
#include "symbols/declaration_collector.h"
#include "symbols/name_resolution.h"
#include "symbols/stub_attributes.h"
#include "symbols/type_hint_text.h"
#include "types/intern.h"

namespace phpq::symbols::internal {
namespace {

constexpr std::string_view kConstructorName = "__construct";
constexpr std::string_view kWriteHookName = "set";
constexpr std::string_view kDefineFunction = "define";
constexpr std::string_view kClassAliasFunction = "class_alias";
constexpr std::string_view kClassConstantName = "class";
// Spelled without the dollar sign because PlainVariableName yields bare names; the declaring
// methods below add the "$" themselves when they fill a symbol's name.
constexpr std::string_view kThisVariable = "this";

// Compares names the way PHP matches function and class names, ignoring case for ASCII letters
// only. Bytes outside A-Z are compared as they are, so the locale plays no part. For "Define"
// against "define", 'D' (68) becomes 100, which equals 'd', and the other bytes already match.
bool EqualsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The called function's name when the call names one directly.
std::string CalleeName(const ast::ExprFunctionCall* call) {
  // A dynamic call such as $f() has a callee node of another type and yields an empty string,
  // which matches neither define nor class_alias in DeclareDefinesAndAliases.
  const ast::Node* f = call->Function;
  if (f == nullptr) return {};
  switch (f->node_type) {
    case ast::NodeType::NameName:
    case ast::NodeType::NameFullyQualified:
    case ast::NodeType::Identifier:
      return NameText(f);
    default:
      return {};
  }
}

// The expression of a plain argument (no spread, no name).
const ast::Node* PlainArgument(const ast::Node* arg) {
  // Callers read arguments by position. A named argument may stand anywhere and a spread may
  // expand to several values, so neither can be trusted to be the argument its index suggests;
  // null tells the caller to give up.
  const auto* a = ast::As<ast::Argument>(arg);
  if (a == nullptr || a->EllipsisToken != nullptr || a->ParameterNameToken != nullptr) {
    return nullptr;
  }
  return a->Expr;
}

// Looser than PlainArgument: it unwraps the argument whatever its form and returns null only when
// the node is not an argument or has no expression.
const ast::Node* ArgumentExpr(const ast::Node* arg) {
  const auto* a = ast::As<ast::Argument>(arg);
  return a == nullptr ? nullptr : a->Expr;
}

// Turns a class_alias argument into a class name without running code. Foo::class is resolved
// through the scope's namespace and imports, while a string literal is taken as already fully
// qualified, as PHP does at run time. Anything else, such as a variable or another class constant,
// gives an empty string, and the caller then declares nothing.
std::string ClassNameArgument(const ast::Node* expr, const DeclScope& scope) {
  if (const auto* f = ast::As<ast::ExprClassConstFetch>(expr)) {
    if (!EqualsFold(IdentifierText(f->Const), kClassConstantName)) return {};
    return ResolveNameNode(f->Class, scope);
  }
  if (const auto* s = ast::As<ast::ScalarString>(expr)) {
    std::string value = StringLiteralValue(s->Value);
    // Symbol keys carry no leading separator, so '\App\Foo' and 'App\Foo' both become App\Foo.
    if (value.starts_with('\\')) value.erase(0, 1);
    return value;
  }
  return {};
}

// At most one of the two fields is filled by FindReturnThis. Both stay at their defaults when no
// return in the body matches.
struct ReturnThis {
  bool returns_this = false;
  std::string receiver_method;
};

// Parentheses are removed first, so ($this) counts as $this, both as a returned value and as the
// receiver of a call.
bool IsThis(const ast::Node* expr) {
  return EqualsFold(PlainVariableName(Unparenthesized(expr)), kThisVariable);
}

// The first return of the body that gives back $this or a method call on
// it; nested functions, closures and classes are not looked into. A
// pre-order walk on `stack`, which keeps its storage between bodies.
ReturnThis FindReturnThis(const ast::Node* body, std::vector<const ast::Node*>& stack) {
  ReturnThis answer;
  if (body == nullptr) return answer;
  using T = ast::NodeType;
  // The caller lends the same vector for each body, so entries left behind by an earlier search
  // that returned early must be dropped before this one starts.
  stack.clear();
  stack.push_back(body);
  while (!stack.empty()) {
    const ast::Node* n = stack.back();
    stack.pop_back();
    switch (n->node_type) {
      case T::ExprClosure:
      case T::ExprArrowFunction:
      case T::StmtFunction:
      case T::StmtClassMethod:
      case T::StmtClass:
        // Only a nested function or class is skipped. If the body itself has one of these types it
        // is the root of the search and its children must still be visited.
        if (n != body) continue;
        break;
      case T::StmtReturn: {
        const ast::Node* e = Unparenthesized(ast::Cast<ast::StmtReturn>(n)->Expr);
        // "return $this;" sets the flag, and "return $this->foo();" records foo. In "return
        // $this->a()->b();" the receiver of b is another call rather than $this, so that return
        // does not match and the search goes on to later ones.
        if (IsThis(e)) {
          answer.returns_this = true;
        } else if (const auto* call = ast::As<ast::ExprMethodCall>(e); call && IsThis(call->Var)) {
          answer.receiver_method = std::string(IdentifierText(call->Method));
        }
        if (answer.returns_this || !answer.receiver_method.empty()) return answer;
        continue;
      }
      default:
        // A return lies only in statements: an expression holds one only
        // inside the closures and classes skipped above.
        if (n->node_type >= T::ExprArray && n->node_type <= T::ExprYieldFrom) continue;
        break;
    }
    // Marks where this node's children begin, so that only they are reversed and the siblings
    // already waiting below keep their order. With children A, B, C the stack ends as C, B, A and
    // A is popped next, which is what makes the first return in source order win.
    const size_t first = stack.size();
    ast::ForEachChildInline(n, [&](const ast::Node* child) { stack.push_back(child); });
    // Children were pushed in field order; the first must come off first.
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  }
  return answer;
}

// Maps PHP's asymmetric visibility tokens, such as private(set). The bool tells whether a token
// was found; when it is false the kPublic beside it is only a filler and callers leave the symbol
// unchanged.
std::pair<Visibility, bool> SetVisibilityOf(const lexer::Token* token) {
  if (token == nullptr) return {Visibility::kPublic, false};
  switch (token->ID) {
    case lexer::T_PUBLIC_SET:
      return {Visibility::kPublic, true};
    case lexer::T_PROTECTED_SET:
      return {Visibility::kProtected, true};
    case lexer::T_PRIVATE_SET:
      return {Visibility::kPrivate, true};
    default:
      return {Visibility::kPublic, false};
  }
}

// The function-like fields that functions and methods share.
struct FunctionParts {
  const ast::NodeList* attribute_groups;
  const ast::NodeList* parameters;
  const ast::Node* return_type;
};

}  // namespace

// Tries the sources from most to least exact: evaluation for constant fetches and for expressions
// without literal text, then the literal text, then a display form. The second member of the
// result is true only with non-empty text, and callers use it to decide whether the value may feed
// later constants.
ConstantValueText DeclarationCollector::ConstantValue(const ast::Node* expr) const {
  std::string text = LiteralText(expr);
  // A fetch of another constant is evaluated even when LiteralText has an answer, so that a value
  // already recorded in known_constants is preferred over the written name.
  bool fetch = ast::As<ast::ExprConstFetch>(expr) != nullptr ||
               ast::As<ast::ExprClassConstFetch>(expr) != nullptr;
  if (fetch || text.empty()) {
    std::string value = EvalConstExpr(expr, scope_.file, scope_.known_constants, &scope_);
    // An empty result counts as not evaluated, and the literal text or the display form is used
    // instead.
    if (!value.empty()) return {std::move(value), true};
  }
  if (!text.empty()) return {std::move(text), true};
  // Shown as written, but no value a later constant could be computed from.
  DefaultText shown = DefaultValueText(expr);
  return {shown.rendered ? std::move(shown.text) : std::string(), false};
}

// Fills what functions and methods have in common: types, parameters, documentation, version data
// and attributes. The caller sets the name, key and owner, and emits the symbol afterwards. The
// shared doc text is returned so that type aliases declared in the same comment can refer to it
// without making another copy.
SharedText DeclarationCollector::FillCallable(
    const ast::Node* return_hint, const ast::NodeList& parameters,
    const ast::NodeList& attribute_groups, std::string_view doc_text, const phpdoc::DocBlock& doc,
    const StubAttributes& attrs, const NameSet* locals, Symbol& s) {
  // locals holds the type names this declaration's own doc comment introduces, together with those
  // of the scope. It is passed to each typing step here so that a template name such as T is not
  // resolved as a class.
  s.set_templates(ResolveTemplateBounds(doc.templates, &scope_, locals));
  ReturnTyping ret = TypeReturn(return_hint, doc, attrs, scope_, locals);
  s.return_type = std::move(ret.return_type);
  s.return_type_from_docblock = ret.from_docblock;
  s.set_array_shape(std::move(ret.array_shape));
  // The order matters: parameters are built from the signature first, then the doc types are
  // applied to them, and in stub files the optional marks come last. The finished vector is moved
  // into the symbol only after all three.
  std::vector<ParamInfo> params = BuildParams(parameters, scope_);
  ApplyDocParamTypes(params, doc, scope_, locals);
  if (stub_file_) MarkOptionalParams(params, doc, scope_.file);
  s.params = std::move(params);
  SharedText shared_doc = ShareText(doc_text);
  s.doc = shared_doc;
  ApplyVersionFields(doc, attrs, DeprecationSource::kFull, s);
  s.set_versioned_return_types(attrs.versioned_types);
  s.set_versioned_return_default_type(attrs.versioned_default_type);
  s.has_tentative_return_type = attrs.tentative_type;
  s.has_return_type_will_change = attrs.return_type_will_change;
  s.set_attributes(BuildAttributeRefs(attribute_groups));
  s.set_closure_this(ResolveTypeMap(doc.closure_this, &scope_));
  s.set_param_out(ResolveTypeMap(doc.param_out, &scope_));
  s.set_asserts(doc.asserts);
  s.set_conditional_types(doc.conditional_types);
  s.pure = doc.purity;
  s.set_taints(doc.taints);
  return shared_doc;
}

void DeclarationCollector::DeclareFunction(const ast::Node* node) {
  const auto* f = ast::Cast<ast::StmtFunction>(node);
  std::string_view name = IdentifierView(f->Name);
  if (name.empty()) return;
  std::string_view doc_text = DocCommentText(f->AttributeGroups, {}, f->FunctionToken);
  phpdoc::DocBlock doc = phpdoc::ParseDocComment(doc_text);
  StubAttributes attrs = ReadStubAttributes(f->AttributeGroups);
  // The lease owns the set that locals may point to, so it has to stay alive until the last use of
  // locals further down.
  NameSetLease local_set = TakeNameSet();
  const NameSet* locals = LocalTypeNameSet(scope_.local_type_names, local_set.get(), &doc);

  Symbol s = NewSymbol(SymbolKind::kFunction);
  s.name = std::string(name);
  s.fqcn = TopLevelFqcn(name);
  SharedText shared_doc = FillCallable(f->ReturnType, f->Parameters, f->AttributeGroups, doc_text,
                                       doc, attrs, locals, s);
  // Copied before Emit because the symbol is moved away there, while the doc type aliases still
  // need the key of the function that declares them.
  std::string fqcn = s.fqcn;
  Emit(std::move(s), node);
  DeclareDocTypeAliases(doc, fqcn, shared_doc, node, locals);
  // The body is walked after the function has been emitted, so declarations nested in it follow
  // the function itself.
  WalkBody(f->Statements);
}

void DeclarationCollector::DeclareMethod(const ast::Node* node) {
  const auto* m = ast::Cast<ast::StmtClassMethod>(node);
  std::string_view name = IdentifierView(m->Name);
  // A method's key is built from its class, so nothing can be declared without a current class.
  if (name.empty() || scope_.current_class.empty()) return;
  std::string_view doc_text = DocCommentText(m->AttributeGroups, m->Modifiers, m->FunctionToken);
  phpdoc::DocBlock doc = phpdoc::ParseDocComment(doc_text);
  StubAttributes attrs = ReadStubAttributes(m->AttributeGroups);
  NameSetLease local_set = TakeNameSet();
  const NameSet* locals = LocalTypeNameSet(scope_.local_type_names, local_set.get(), &doc);

  Symbol s = NewSymbol(SymbolKind::kMethod);
  s.name = std::string(name);
  s.fqcn = MemberKey(scope_.current_class, name);
  s.owner_fqcn = scope_.current_class;
  SharedText shared_doc = FillCallable(m->ReturnType, m->Parameters, m->AttributeGroups, doc_text,
                                       doc, attrs, locals, s);
  // Must run before Emit, since both answers are stored in the symbol. A method without a body
  // passes null and keeps the defaults.
  ReturnThis rt = FindReturnThis(m->Stmt, return_stack_);
  s.returns_this = rt.returns_this;
  s.returns_receiver_method = std::move(rt.receiver_method);
  ApplyModifiers(m->Modifiers, s);
  std::string fqcn = s.fqcn;
  Emit(std::move(s), node);
  DeclareDocTypeAliases(doc, fqcn, shared_doc, node, locals);
  // An abstract or interface method has no statement list, so there is nothing to walk.
  if (const auto* body = ast::As<ast::StmtStmtList>(m->Stmt)) WalkBody(body->Statements);
  // PHP method names ignore case, so __Construct is a constructor too. Its doc comment is handed
  // on because the @param types written there also describe the promoted properties.
  if (EqualsFold(name, kConstructorName)) DeclarePromotedProperties(m->Parameters, doc, locals);
}

void DeclarationCollector::DeclarePromotedProperties(const ast::NodeList& parameters,
                                                     const phpdoc::DocBlock& doc,
                                                     const NameSet* locals) {
  for (const ast::Node* n : parameters) {
    const auto* p = ast::As<ast::Parameter>(n);
    // PHP promotes a parameter with any of these; `readonly` alone makes a
    // public read-only property.
    if (p == nullptr || (p->VisibilityToken == nullptr && p->SetVisibilityToken == nullptr &&
                         p->ReadonlyToken == nullptr)) {
      continue;
    }
    std::string_view name = PlainVariableName(p->Var);
    if (name.empty()) continue;
    Symbol s = NewSymbol(SymbolKind::kProperty);
    s.name = "$" + std::string(name);
    s.fqcn = PropertyKey(scope_.current_class, name);
    s.owner_fqcn = scope_.current_class;
    s.return_type = TypePromotedProperty(p, &doc, scope_, locals);
    // Without a visibility token the symbol keeps the default from NewSymbol, which covers
    // parameters promoted by readonly or by a set visibility alone.
    if (p->VisibilityToken != nullptr) {
      s.visibility = VisibilityKeyword(p->VisibilityToken->Value).first;
    }
    s.is_readonly = p->ReadonlyToken != nullptr;
    if (auto [v, found] = SetVisibilityOf(p->SetVisibilityToken); found) {
      s.set_visibility = v;
      s.has_set_visibility = true;
    }
    Emit(std::move(s), p);
  }
}

void DeclarationCollector::DeclareProperties(const ast::Node* node) {
  if (scope_.current_class.empty()) return;
  const auto* list = ast::Cast<ast::StmtPropertyList>(node);
  std::string_view doc_text = DocCommentTextOf(list->Modifiers, nullptr);
  phpdoc::DocBlock doc = phpdoc::ParseDocComment(doc_text);
  SharedText shared_doc = ShareText(doc_text);
  StubAttributes attrs = ReadStubAttributes(list->AttributeGroups);
  // One declaration may list several properties, as in "public int $a, $b;". The type, doc and
  // attributes are worked out once and copied into each symbol; moving them would leave the second
  // property empty.
  std::string type = TypePropertyList(list->Type, doc, scope_, scope_.local_type_names);
  std::vector<AttributeRef> attributes = BuildAttributeRefs(list->AttributeGroups);
  for (const ast::Node* n : list->Properties) {
    const auto* p = ast::As<ast::StmtProperty>(n);
    if (p == nullptr) continue;
    std::string_view name = PlainVariableName(p->Var);
    if (name.empty()) continue;
    Symbol s = NewSymbol(SymbolKind::kProperty);
    s.name = "$" + std::string(name);
    s.fqcn = PropertyKey(scope_.current_class, name);
    s.owner_fqcn = scope_.current_class;
    s.return_type = type;
    s.doc = shared_doc;
    ApplyVersionFields(doc, attrs, DeprecationSource::kFull, s);
    s.set_attributes(attributes);
    ApplyModifiers(list->Modifiers, s);
    // Only ever switches the flag on, so a readonly already found by ApplyModifiers is kept.
    if (p->ReadonlyToken != nullptr) s.is_readonly = true;
    if (auto [v, found] = SetVisibilityOf(p->SetVisibilityToken); found) {
      s.set_visibility = v;
      s.has_set_visibility = true;
    }
    s.set_hooks(BuildPropertyHooks(p->Hooks));
    // A visibility on the write hook is used only when neither the modifiers nor the property's
    // own token gave one. The first such hook decides.
    if (!s.has_set_visibility) {
      for (const PropertyHook& h : s.hooks()) {
        if (h.name == kWriteHookName && h.has_visibility) {
          s.set_visibility = h.visibility;
          s.has_set_visibility = true;
          break;
        }
      }
    }
    Emit(std::move(s), p);
  }
}

void DeclarationCollector::DeclareClassConstants(const ast::Node* node) {
  if (scope_.current_class.empty()) return;
  const auto* list = ast::Cast<ast::StmtClassConstList>(node);
  std::string_view doc_text = DocCommentTextOf(list->Modifiers, list->ConstToken);
  phpdoc::DocBlock doc = phpdoc::ParseDocComment(doc_text);
  SharedText shared_doc = ShareText(doc_text);
  StubAttributes attrs = ReadStubAttributes(list->AttributeGroups);
  for (const ast::Node* n : list->Consts) {
    const auto* c = ast::As<ast::StmtConstant>(n);
    if (c == nullptr) continue;
    std::string_view name = IdentifierView(c->Name);
    if (name.empty()) continue;
    Symbol s = NewSymbol(SymbolKind::kClassConst);
    s.name = std::string(name);
    s.fqcn = MemberKey(scope_.current_class, name);
    s.owner_fqcn = scope_.current_class;
    ConstantValueText value = ConstantValue(c->Expr);
    s.value = std::move(value.text);
    // Recorded inside the loop so that a later constant can build on an earlier one: in "const A =
    // 2, B = self::A;" the value of A is in the table before B is evaluated. Values that are only
    // a display form are kept out.
    if (value.known && !s.value.empty()) scope_.known_constants->Set(s.fqcn, s.value, true);
    if (c->Type != nullptr) s.set_const_type(TypeClassConst(c->Type, scope_));
    s.doc = shared_doc;
    ApplyVersionFields(doc, attrs, DeprecationSource::kFull, s);
    ApplyModifiers(list->Modifiers, s);
    Emit(std::move(s), c);
  }
}

void DeclarationCollector::DeclareConstants(const ast::Node* node) {
  const auto* list = ast::Cast<ast::StmtConstList>(node);
  std::string_view doc_text = DocCommentTextOf({}, list->ConstToken);
  phpdoc::DocBlock doc = phpdoc::ParseDocComment(doc_text);
  SharedText shared_doc = ShareText(doc_text);
  for (const ast::Node* n : list->Consts) {
    const auto* c = ast::As<ast::StmtConstant>(n);
    if (c == nullptr) continue;
    std::string_view name = IdentifierView(c->Name);
    if (name.empty()) continue;
    Symbol s = NewSymbol(SymbolKind::kConst);
    s.name = std::string(name);
    s.fqcn = TopLevelFqcn(name);
    ConstantValueText value = ConstantValue(c->Expr);
    s.value = std::move(value.text);
    if (value.known && !s.value.empty()) {
      // Stored under the full key and under the bare name, because PHP code inside a namespace may
      // refer to the constant by its short name alone.
      scope_.known_constants->Set(s.fqcn, s.value, true);
      scope_.known_constants->Set(std::string(name), s.value, true);
    }
    s.doc = shared_doc;
    // No attributes are read for global constants here, so an empty set is passed and the version
    // fields come from the doc comment alone.
    ApplyVersionFields(doc, StubAttributes{}, DeprecationSource::kFull, s);
    Emit(std::move(s), c);
  }
}

// Expects an expression statement and the calls found in it. The flag of each pair excludes a call
// from class_alias handling but not from define handling.
void DeclarationCollector::DeclareDefinesAndAliases(
    const ast::Node* stmt, std::span<const std::pair<const ast::Node*, bool>> calls) {
  const ast::Node* expr = ast::Cast<ast::StmtExpression>(stmt)->Expr;
  for (auto [call, silenced] : calls) {
    std::string callee = CalleeName(ast::Cast<ast::ExprFunctionCall>(call));
    if (EqualsFold(callee, kDefineFunction)) {
      DeclareDefine(call);
    } else if (!silenced && EqualsFold(callee, kClassAliasFunction)) {
      // When the call is the whole statement, the alias is placed at the statement; when it is
      // nested in a larger expression, at the call itself.
      DeclareClassAlias(call, call == expr ? stmt : call);
    }
  }
}

void DeclarationCollector::DeclareDefine(const ast::Node* node) {
  const auto* call = ast::Cast<ast::ExprFunctionCall>(node);
  if (call->Arguments.size() < 2) return;
  const ast::Node* first = call->Arguments[0];
  const auto* literal = ast::As<ast::ScalarString>(ArgumentExpr(first));
  // Only a string literal gives a name that can be known without running the code; a computed name
  // declares nothing.
  if (literal == nullptr) return;
  std::string name = StringLiteralValue(literal->Value);
  if (name.empty()) return;
  // The namespace comes from the string and not from the surrounding code, as define() ignores the
  // current namespace. 'App\LIMIT' gives namespace App and short name LIMIT, while 'LIMIT' is
  // global wherever the call stands.
  auto [ns, short_name] = SplitNamespace(name);
  Symbol s = NewSymbol(SymbolKind::kConst);
  ConstantValueText value = ConstantValue(ArgumentExpr(call->Arguments[1]));
  s.value = std::move(value.text);
  if (value.known && !s.value.empty()) {
    // Both entries must be written before the two strings are moved into the symbol below.
    scope_.known_constants->Set(name, s.value, true);
    scope_.known_constants->Set(short_name, s.value, true);
  }
  s.name = std::move(short_name);
  s.fqcn = std::move(name);
  s.namespace_name = std::move(ns);
  Emit(std::move(s), first);
}

void DeclarationCollector::DeclareClassAlias(const ast::Node* node, const ast::Node* at) {
  const auto* call = ast::Cast<ast::ExprFunctionCall>(node);
  if (call->Arguments.size() < 2) return;
  const ast::Node* first = PlainArgument(call->Arguments[0]);
  const ast::Node* second = PlainArgument(call->Arguments[1]);
  if (first == nullptr || second == nullptr) return;
  std::string target = ClassNameArgument(first, scope_);
  std::string alias = ClassNameArgument(second, scope_);
  // Both names have to be known; an alias with only one side resolved would point nowhere.
  if (target.empty() || alias.empty()) return;
  auto [ns, short_name] = SplitNamespace(alias);
  Symbol s = NewSymbol(SymbolKind::kClassAlias);
  s.name = std::move(short_name);
  s.fqcn = std::move(alias);
  s.namespace_name = std::move(ns);
  s.set_alias_target_fqcn(std::move(target));
  Emit(std::move(s), at);
}

}  // namespace phpq::symbols::internal
