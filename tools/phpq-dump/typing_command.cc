// phpq-dump typing: the declaration helpers answering one JSON query per
// line of stdin.

#include <boost/json.hpp>
#include <cstdio>
#include <string>

#include "ast/nodes.h"
#include "command.h"
#include "json_queries.h"
#include "parsecache/parse_text.h"
#include "phpdoc/parse_doc_comment.h"
#include "symbols/const_expr.h"
#include "symbols/decl_parts.h"
#include "symbols/decl_scope.h"
#include "symbols/decl_typing.h"
#include "symbols/doc_merge.h"
#include "symbols/name_resolution.h"
#include "symbols/stub_attributes.h"
#include "symbols/type_hint_text.h"
#include "types/type_text.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;
using namespace phpq::symbols;

// The scope of a query and the pooled maps it points at.
struct QueryScope {
  StringMapLease imports = TakeStringMap();
  StringMapLease consts = TakeStringMap();
  NameSetLease locals = TakeNameSet();
  FileSymbols symbols;
  DeclScope scope;

  // The maps are filled first and then scope gets raw pointers to them and to the symbols member,
  // so a QueryScope has to stay where it was built and outlive every use of its scope. Answer
  // keeps it as a local for the whole query. A key that is absent leaves its map or set empty,
  // while one of the wrong JSON kind throws QueryError.
  explicit QueryScope(const json::object& q) {
    scope.namespace_name = Str(q, "ns");
    scope.current_class = Str(q, "class");
    scope.file = Str(q, "file");
    ReadMap(q, "uses", *imports);
    ReadMap(q, "consts", *consts);
    if (const json::value* v = q.if_contains("locals")) {
      if (!v->is_array()) throw QueryError{"\"locals\" must be a list of names"};
      for (const json::value& n : v->as_array()) {
        if (!n.is_string()) throw QueryError{"\"locals\" must be a list of names"};
        AddName(locals.get(), n.as_string());
      }
    }
    scope.class_imports = imports.get();
    scope.known_constants = consts.get();
    // One set serves both roles: a name listed under "locals" counts as a template name and as a
    // local type name.
    scope.template_names = locals.get();
    scope.local_type_names = locals.get();
    scope.result = &symbols;
  }

  static void ReadMap(const json::object& q, std::string_view key, StringMap& map) {
    const json::value* v = q.if_contains(key);
    if (v == nullptr) return;
    if (!v->is_object()) throw QueryError{"\"" + std::string(key) + "\" must be an object"};
    for (const auto& [k, value] : v->as_object()) {
      if (!value.is_string())
        throw QueryError{"\"" + std::string(key) + "\" values must be strings"};
      map.Set(std::string(k), std::string(value.as_string()), true);
    }
  }
};

// The helpers below take raw node pointers out of the returned file's root, so callers hold the
// result in a local for as long as they use those nodes.
parsecache::ParsedFilePtr Parse(std::string text, int version) {
  return parsecache::ParseText(std::move(text), parsecache::ParseOptions{version});
}

// Skips null entries and StmtNop nodes so that stray empty statements do not hide the declaration.
// Returns null when the root is not an ast::Root or holds nothing else, and the ast::As calls of
// the callers pass that null on.
const ast::Node* FirstStatement(const ast::Node* root) {
  const auto* r = ast::As<ast::Root>(root);
  if (r == nullptr) return nullptr;
  for (const ast::Node* s : r->Statements) {
    if (s != nullptr && s->node_type != ast::NodeType::StmtNop) return s;
  }
  return nullptr;
}

// Expects text that was wrapped in "class C { ... }" before parsing. Code that breaks out of the
// wrapper, so that the first statement is no class, ends in a QueryError, hence callers can use
// the result without a null check.
const ast::StmtClass* ClassOf(const ast::Node* root) {
  const auto* c = ast::As<ast::StmtClass>(FirstStatement(root));
  if (c == nullptr) throw QueryError{"the code does not parse as a class body"};
  return c;
}

// Fields at their empty or false value are left out, so a missing key reads as the default.
// has_default and default_value are tested apart: a parameter can report that it has a default
// without any text for it.
json::object ParamJson(const ParamInfo& p) {
  json::object o;
  o["name"] = p.name.str();
  if (!p.type.empty()) o["type"] = p.type.str();
  if (p.type_from_docblock) o["type_from_docblock"] = true;
  if (p.has_default) o["has_default"] = true;
  if (!p.default_value.empty()) o["default_value"] = p.default_value.str();
  if (p.optional) o["optional"] = true;
  if (!p.versioned_types.empty()) {
    json::object m;
    for (const auto& [k, v] : p.versioned_types) m[k] = v;
    o["versioned_types"] = std::move(m);
  }
  if (!p.versioned_default_type.empty())
    o["versioned_default_type"] = p.versioned_default_type.str();
  if (p.variadic) o["variadic"] = true;
  if (p.by_ref) o["by_ref"] = true;
  return o;
}

// The Symbol fields the typing helpers fill; empty and false ones left out,
// visibility and is_static always present.
json::object SymbolJson(const Symbol& s) {
  json::object o;
  // Both lambdas write into o by reference and drop empty or false values. Fields that must show
  // up regardless, such as is_static, are assigned directly instead.
  auto text = [&](const char* key, const std::string& v) {
    if (!v.empty()) o[key] = v;
  };
  auto flag = [&](const char* key, bool v) {
    if (v) o[key] = true;
  };
  if (!s.name.empty()) o["name"] = s.name.str();
  flag("is_abstract", s.is_abstract);
  flag("is_final", s.is_final);
  o["is_static"] = s.is_static;
  flag("is_readonly", s.is_readonly);
  o["visibility"] = std::string(String(s.visibility));
  // set_visibility holds some enum value even when none was declared, so has_set_visibility
  // decides whether it is written at all. Hooks follow the same pattern with their own
  // has_visibility.
  if (s.has_set_visibility) {
    o["set_visibility"] = std::string(String(s.set_visibility));
    o["has_set_visibility"] = true;
  }
  if (!s.hooks().empty()) {
    json::array hooks;
    for (const PropertyHook& h : s.hooks()) {
      json::object ho;
      ho["name"] = h.name;
      ho["body_kind"] = h.body_kind;
      if (h.has_visibility) {
        ho["visibility"] = std::string(String(h.visibility));
        ho["has_visibility"] = true;
      }
      if (!h.body_type.empty()) ho["body_type"] = h.body_type;
      hooks.push_back(std::move(ho));
    }
    o["hooks"] = std::move(hooks);
  }
  if (!s.params.empty()) {
    json::array params;
    for (const ParamInfo& p : s.params) params.push_back(ParamJson(p));
    o["params"] = std::move(params);
  }
  text("return_type", s.return_type);
  flag("return_type_from_docblock", s.return_type_from_docblock);
  text("const_type", s.const_type());
  text("since", s.since);
  text("deprecated_in", s.deprecated_in());
  text("deprecated_detail", s.deprecated_detail());
  flag("deprecated_from_attribute", s.deprecated_from_attribute);
  text("removed_in", s.removed_in());
  if (!s.attributes().empty()) {
    json::array attrs;
    for (const AttributeRef& a : s.attributes()) {
      json::object ao;
      ao["name"] = a.name;
      json::array args;
      for (const std::string& arg : a.args) args.push_back(json::string(arg));
      ao["args"] = std::move(args);
      attrs.push_back(std::move(ao));
    }
    o["attributes"] = std::move(attrs);
  }
  if (!s.versioned_return_types().empty()) {
    json::object m;
    for (const auto& [k, v] : s.versioned_return_types()) m[k] = v;
    o["versioned_return_types"] = std::move(m);
  }
  text("versioned_return_default_type", s.versioned_return_default_type());
  flag("has_tentative_return_type", s.has_tentative_return_type);
  flag("has_return_type_will_change", s.has_return_type_will_change);
  text("array_shape", s.array_shape());
  return o;
}

// Types a function or method from its parts, so both node kinds share one path. The docblock and
// the attributes are read first because the return type, the parameters and the version fields all
// draw on them. The name stays empty here; Function sets it afterwards.
Symbol TypeFunctionLike(const ast::NodeList& attribute_groups, const ast::NodeList& modifiers,
                        const lexer::Token* keyword, const ast::NodeList& params,
                        const ast::Node* return_hint, const DeclScope& scope) {
  phpdoc::DocBlock doc =
      phpdoc::ParseDocComment(DocCommentText(attribute_groups, modifiers, keyword));
  StubAttributes attrs = ReadStubAttributes(attribute_groups);
  // The lease stays in this function's scope because locals, which is built with its set, is used
  // until the docblock types have been applied to the parameters.
  NameSetLease locals_lease = TakeNameSet();
  const NameSet* locals = LocalTypeNameSet(scope.local_type_names, locals_lease.get(), &doc);
  Symbol s;
  ReturnTyping r = TypeReturn(return_hint, doc, attrs, scope, locals);
  s.return_type = r.return_type;
  s.return_type_from_docblock = r.from_docblock;
  s.set_array_shape(r.array_shape);
  // The order matters: BuildParams makes the list from the declaration alone, ApplyDocParamTypes
  // then works the docblock types into that list, and MarkOptionalParams goes over the result. The
  // list is moved into the symbol last, after which built must not be read.
  std::vector<ParamInfo> built = BuildParams(params, scope);
  ApplyDocParamTypes(built, doc, scope, locals);
  MarkOptionalParams(built, doc, scope.file);
  s.params = std::move(built);
  ApplyVersionFields(doc, attrs, DeprecationSource::kFull, s);
  s.set_versioned_return_types(attrs.versioned_types);
  s.set_versioned_return_default_type(attrs.versioned_default_type);
  s.has_tentative_return_type = attrs.tentative_type;
  s.has_return_type_will_change = attrs.return_type_will_change;
  s.set_attributes(BuildAttributeRefs(attribute_groups));
  ApplyModifiers(modifiers, s);
  return s;
}

// Types the one function or method in "code". Only a JSON true under "method" selects the method
// form; a missing key or another kind of value, such as 1 or "true", means a plain function and
// raises no error.
json::object Function(const json::object& q, const DeclScope& scope, int version) {
  const bool method = q.contains("method") && q.at("method").is_bool() && q.at("method").as_bool();
  std::string code = Str(q, "code");
  auto parsed = Parse(method ? "<?php\nclass C {\n" + code + "\n}" : "<?php\n" + code, version);
  Symbol s;
  if (method) {
    const ast::StmtClass* c = ClassOf(parsed->root);
    const ast::StmtClassMethod* m = nullptr;
    for (const ast::Node* st : c->Statements) {
      // The assignment resets m to null on each statement that is not a method, so m is non-null
      // after the loop exactly when a method was found. The first method wins and later ones are
      // ignored.
      if ((m = ast::As<ast::StmtClassMethod>(st)) != nullptr) break;
    }
    if (m == nullptr) throw QueryError{"the code holds no method"};
    s = TypeFunctionLike(m->AttributeGroups, m->Modifiers, m->FunctionToken, m->Parameters,
                         m->ReturnType, scope);
    s.name = IdentifierText(m->Name);
  } else {
    const auto* f = ast::As<ast::StmtFunction>(FirstStatement(parsed->root));
    if (f == nullptr) throw QueryError{"the code does not parse as a function"};
    // A plain function has no modifiers to pass, so an empty list stands in and the shared helper
    // runs unchanged.
    s = TypeFunctionLike(f->AttributeGroups, ast::NodeList{}, f->FunctionToken, f->Parameters,
                         f->ReturnType, scope);
    s.name = IdentifierText(f->Name);
  }
  return SymbolJson(s);
}

// Answers with one entry per declared variable, not per declaration: "public int $a, $b;" is one
// StmtPropertyList and gives two entries. Other class members are skipped, so a class body without
// properties yields an empty "properties" list, not an error.
json::object Properties(const json::object& q, const DeclScope& scope, int version) {
  auto parsed = Parse("<?php\nclass C {\n" + Str(q, "code") + "\n}", version);
  const ast::StmtClass* c = ClassOf(parsed->root);
  json::array out;
  for (const ast::Node* st : c->Statements) {
    const auto* list = ast::As<ast::StmtPropertyList>(st);
    if (list == nullptr) continue;
    const lexer::Token* first = nullptr;
    phpdoc::DocBlock doc =
        phpdoc::ParseDocComment(DocCommentText(ast::NodeList{}, list->Modifiers, first));
    StubAttributes attrs = ReadStubAttributes(list->AttributeGroups);
    // Worked out once per list, since the variables of one declaration share their type. It is
    // stored in return_type below, so the JSON shows a property's type under "return_type".
    std::string type = TypePropertyList(list->Type, doc, scope, scope.local_type_names);
    for (const ast::Node* n : list->Properties) {
      const auto* prop = ast::As<ast::StmtProperty>(n);
      const auto* var = prop == nullptr ? nullptr : ast::As<ast::ExprVariable>(prop->Var);
      if (var == nullptr) continue;
      Symbol s;
      s.name = IdentifierText(var->Name);
      s.return_type = type;
      ApplyVersionFields(doc, attrs, DeprecationSource::kFull, s);
      s.set_attributes(BuildAttributeRefs(list->AttributeGroups));
      ApplyModifiers(list->Modifiers, s);
      s.set_hooks(BuildPropertyHooks(prop->Hooks));
      // An explicit set modifier takes precedence, and the hooks are looked at only without one.
      // T_PRIVATE_SET gives kPrivate, T_PROTECTED_SET gives kProtected and any other token
      // kPublic.
      if (prop->SetVisibilityToken != nullptr) {
        lexer::ID id = prop->SetVisibilityToken->ID;
        s.set_visibility = id == lexer::T_PRIVATE_SET     ? Visibility::kPrivate
                           : id == lexer::T_PROTECTED_SET ? Visibility::kProtected
                                                          : Visibility::kPublic;
        s.has_set_visibility = true;
      } else {
        for (const PropertyHook& h : s.hooks()) {
          // Without a modifier, the first "set" hook that carries its own visibility decides. If
          // there is none, has_set_visibility stays unset and SymbolJson writes no set_visibility.
          if (h.name == "set" && h.has_visibility) {
            s.set_visibility = h.visibility;
            s.has_set_visibility = true;
            break;
          }
        }
      }
      out.push_back(SymbolJson(s));
    }
  }
  json::object o;
  o["properties"] = std::move(out);
  return o;
}

// Runs one query. The scope is built before the op is looked at, so a malformed "uses", "consts"
// or "locals" is reported even for an op that does not need it, and ahead of an unknown op.
json::object Answer(const json::object& q, int version) {
  std::string op = Str(q, "op");
  QueryScope qs(q);
  const DeclScope& scope = qs.scope;
  json::object o;
  if (op == "hint") {
    std::string code = Str(q, "code");
    // A type hint cannot be parsed alone, so it is placed as the return type of a dummy function:
    // "?int" becomes "function f(): ?int {}". If the first statement is then no function, hint is
    // null and both helpers receive that null.
    auto parsed = Parse("<?php\nfunction f(): " + code + " {}", version);
    const auto* f = ast::As<ast::StmtFunction>(FirstStatement(parsed->root));
    const ast::Node* hint = f == nullptr ? nullptr : f->ReturnType;
    o["source"] = TypeHintSourceText(hint);
    o["type"] = TypeHintText(hint, scope);
  } else if (op == "doc") {
    o["type"] =
        ResolvedTypeString(types::ParseTypeText(Str(q, "type")), &scope, scope.local_type_names);
  } else if (op == "merge") {
    std::string code = Str(q, "code");
    std::string native;
    // Without code, native stays empty and the merge starts from the docblock type alone. The
    // parsed file can go at the end of this block because native is a string of its own.
    if (!code.empty()) {
      auto parsed = Parse("<?php\nfunction f(): " + code + " {}", version);
      const auto* f = ast::As<ast::StmtFunction>(FirstStatement(parsed->root));
      native = TypeHintText(f == nullptr ? nullptr : f->ReturnType, scope);
    }
    std::string doc_text = Str(q, "doc");
    types::Type doc = doc_text.empty() ? types::Type() : types::ParseTypeText(doc_text);
    std::string merged = MergeDocType(native, doc, scope, scope.local_type_names);
    o["type"] = merged;
    // Decided by comparing text, so a docblock that leads to the same string as the native hint
    // counts as not used.
    o["from_doc"] = merged != native;
  } else if (op == "eval") {
    // The expression becomes the value of a dummy constant, and the first constant of the list
    // supplies the node. A parse that gives no constant leaves expr null.
    auto parsed = Parse("<?php\nconst X = " + Str(q, "code") + ";", version);
    const auto* list = ast::As<ast::StmtConstList>(FirstStatement(parsed->root));
    const ast::StmtConstant* c = list == nullptr || list->Consts.empty()
                                     ? nullptr
                                     : ast::As<ast::StmtConstant>(list->Consts[0]);
    const ast::Node* expr = c == nullptr ? nullptr : c->Expr;
    o["value"] = EvalConstExpr(expr, scope.file, scope.known_constants, &scope);
    DefaultText d = DefaultValueText(expr);
    if (d.rendered) {
      o["text"] = d.text;
    } else {
      o["text"] = nullptr;
    }
  } else if (op == "function") {
    o = Function(q, scope, version);
  } else if (op == "property") {
    o = Properties(q, scope, version);
  } else if (op == "anon") {
    const json::value* v = q.if_contains("offset");
    // Boost.JSON keeps the number kinds apart, so 12 is accepted here while 12.0, a double, is
    // refused.
    if (v == nullptr || !v->is_int64()) throw QueryError{"\"offset\" must be an integer"};
    o["name"] = AnonymousClassName(v->as_int64(), scope.file);
  } else {
    throw QueryError{"unknown op: \"" + op + "\""};
  }
  // Boost.JSON objects keep insertion order, so copying the result into a second object puts "op"
  // first on the output line.
  json::object answer;
  answer["op"] = op;
  for (auto& [k, v] : o) answer[k] = std::move(v);
  return answer;
}

int RunTyping(int argc, char** argv) {
  int version = 0;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    char* end = nullptr;
    long v = arg.rfind("--php=", 0) == 0 ? std::strtol(arg.c_str() + 6, &end, 10) : -1;
    // An argument without the prefix gives v = -1, and the test stops there, before end, still
    // null, is dereferenced. The other parts refuse "--php=" (no digits read) and "--php=84x"
    // (text left after the number), so "--php=84" passes as 84.
    if (v < 0 || v > 99 || end == arg.c_str() + 6 || *end != '\0') {
      std::fprintf(stderr, "usage: phpq-dump typing [--php=NN] < queries\n");
      return 2;
    }
    version = static_cast<int>(v);
  }
  // Zero means no version was chosen, so "--php=0" acts like leaving the option out. If the option
  // is repeated, the last one counts.
  if (version == 0) version = lexer::kPhpNewest;
  AnswerQueries([&](const json::object& q) { return Answer(q, version); });
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(typing, "[--php=NN] < one JSON query per line", RunTyping);

}  // namespace phpq::tools
