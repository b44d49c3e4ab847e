// phpq-dump typetext: type-text resolution, the type hints of a file,
// declared types, assignability, template bindings and members through the
// class hierarchy, one JSON query per line of stdin.

#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <optional>
#include <string>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "base/text.h"
#include "command.h"
#include "infer/assignability.h"
#include "infer/declared_types.h"
#include "infer/fixture_symbols.h"
#include "infer/hierarchy.h"
#include "infer/infer_context.h"
#include "infer/member_types.h"
#include "infer/subtree_walk.h"
#include "infer/templates.h"
#include "json_queries.h"
#include "parsecache/parse_text.h"
#include "project_php.h"
#include "project_workspace.h"
#include "symbols/decl_parts.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

// Loads the query's namespace, class and imports into the context. It has to run before any type
// text is resolved, because resolution reads all three.
void ApplyContext(const json::object& q, infer::InferContext& ctx) {
  ctx.Namespace = Str(q, "ns");
  ctx.ClassName = Str(q, "class");
  // A missing "uses" and an explicit null both mean no imports; anything else must be an object
  // whose values are all strings.
  if (const json::value* v = q.if_contains("uses"); v != nullptr && !v->is_null()) {
    if (!v->is_object()) throw QueryError{"\"uses\" must be an object of alias: target"};
    for (const auto& [alias, target] : v->as_object()) {
      if (!target.is_string()) throw QueryError{"\"uses\" must be an object of alias: target"};
      ctx.Imports->Set(std::string(alias), std::string(target.as_string()), true);
    }
  }
}

// A type hint found in the code: the offsets of its node, and its text as resolved at the place
// where it stands.
struct Hint {
  int32_t start = 0;
  int32_t end = 0;
  std::string text;
};

// Walks statements as the type-graph build does for names: namespaces,
// imports, class aliases and class names, and records every parameter,
// return and property type hint on the way.
class HintWalk {
 public:
  // Keeps a reference to the context and changes it during the walk, so the context must outlive
  // the walk and is not in its starting state afterwards.
  explicit HintWalk(infer::InferContext& ctx) : ctx_(ctx) {}

  void Statements(const ast::NodeList& stmts) {
    for (const ast::Node* s : stmts) Statement(s);
  }
  // Returned by mutable reference so that the caller can sort the list in place.
  std::vector<Hint>& hints() { return hints_; }

 private:
  // Handles what changes name resolution for the statements after it, namely namespaces, imports
  // and class aliases, and passes everything else to Collect. The order of statements matters: a
  // hint is resolved with the imports registered up to that point.
  void Statement(const ast::Node* s) {
    if (s == nullptr) return;
    switch (s->node_type) {
      case ast::NodeType::StmtNamespace: {
        const auto* ns = ast::Cast<ast::StmtNamespace>(s);
        // A braced namespace has its own scope: it starts with an empty import map, and the outer
        // namespace, class and imports come back once its statements are done.
        if (ns->OpenBraceToken != nullptr) {
          const std::string saved_ns = ctx_.Namespace;
          const std::string saved_class = ctx_.ClassName;
          symbols::StringMap* saved_imports = ctx_.Imports;
          symbols::StringMapLease fresh = symbols::TakeStringMap();
          ctx_.Namespace = ast::NameText(ns->Name);
          ctx_.ClassName.clear();
          ctx_.Imports = fresh.get();
          Statements(ns->Statements);
          ctx_.Namespace = saved_ns;
          ctx_.ClassName = saved_class;
          // Imports is a plain pointer into fresh, which goes away at the end of this block, so
          // the saved pointer must be put back before then.
          ctx_.Imports = saved_imports;
        } else {
          // A namespace without braces covers the statements that follow it in the same list, so
          // nothing is saved or restored. Imports of the previous namespace are dropped: after
          // "namespace A; use X\Y; namespace B;" the alias Y is gone.
          ctx_.Namespace = ast::NameText(ns->Name);
          ctx_.ClassName.clear();
          if (ctx_.Imports->Len() > 0) ctx_.Imports->Reset();
        }
        return;
      }
      case ast::NodeType::StmtUse:
        ctx_.RegisterUseImports(s);
        return;
      case ast::NodeType::StmtGroupUse:
        ctx_.RegisterGroupUseImports(s);
        return;
      case ast::NodeType::StmtExpression:
        // The alias is registered before the statement is searched, so hints inside the same
        // statement can already use it.
        ctx_.RegisterClassAliasCall(ast::Cast<ast::StmtExpression>(s)->Expr);
        Collect(s);
        return;
      default:
        Collect(s);
    }
  }

  // Collects the members with ClassName set to this declaration, so that hints depending on the
  // current class resolve against it, then puts the outer name back. The restore is what makes a
  // class nested in a method of another class work.
  void ClassLike(const ast::Node* decl, const ast::Node* name, const ast::NodeList& members) {
    const std::string saved = ctx_.ClassName;
    std::string short_name = ast::NameText(name);
    if (short_name.empty()) {
      // An anonymous class gets a name made from its start offset and the context's path, so Path
      // has to be set before the walk for that name to fit the file.
      ctx_.ClassName = decl->GetPosition() != nullptr
                           ? symbols::AnonymousClassName(decl->Position.StartPos, ctx_.Path)
                           : std::string();
    } else {
      // In namespace App a class Foo becomes App\Foo; in the global namespace the short name is
      // used as it is.
      ctx_.ClassName = ctx_.Namespace.empty() ? short_name : ctx_.Namespace + "\\" + short_name;
    }
    for (const ast::Node* m : members) Collect(m);
    ctx_.ClassName = saved;
  }

  // Resolves the hint at once instead of keeping the node, because the namespace, class and
  // imports will have changed by the end of the walk. Missing hints and hints without a position
  // are ignored, so callers can pass a null type.
  void Add(const ast::Node* hint) {
    if (hint == nullptr || hint->GetPosition() == nullptr) return;
    hints_.push_back({hint->Position.StartPos, hint->Position.EndPos, ctx_.TypeHintText(hint)});
  }

  // Searches a whole subtree for hints. Class-likes are handed to ClassLike and cut off from this
  // walk; every other node lets the walk go on, so parameters, closures and classes deep inside
  // bodies are reached.
  void Collect(const ast::Node* root) {
    infer::internal::WalkPreOrder(root, [this](const ast::Node* n) {
      switch (n->node_type) {
        case ast::NodeType::StmtClass: {
          const auto* c = ast::Cast<ast::StmtClass>(n);
          // Constructor arguments of an anonymous class are evaluated outside it, so their hints
          // are collected before ClassLike switches the class name.
          for (const ast::Node* a : c->Arguments) Collect(a);
          ClassLike(n, c->Name, c->Statements);
          // ClassLike has already gone through the members under the right class name. Descending
          // here as well would record them a second time under the outer one.
          return false;
        }
        case ast::NodeType::StmtInterface:
          ClassLike(n, ast::Cast<ast::StmtInterface>(n)->Name,
                    ast::Cast<ast::StmtInterface>(n)->Statements);
          return false;
        case ast::NodeType::StmtTrait:
          ClassLike(n, ast::Cast<ast::StmtTrait>(n)->Name,
                    ast::Cast<ast::StmtTrait>(n)->Statements);
          return false;
        case ast::NodeType::StmtEnum:
          ClassLike(n, ast::Cast<ast::StmtEnum>(n)->Name, ast::Cast<ast::StmtEnum>(n)->Statements);
          return false;
        case ast::NodeType::Parameter:
          Add(ast::Cast<ast::Parameter>(n)->Type);
          return true;
        case ast::NodeType::StmtFunction:
          // Records only the return type; the parameters are met later as Parameter nodes of their
          // own.
          Add(ast::Cast<ast::StmtFunction>(n)->ReturnType);
          return true;
        case ast::NodeType::StmtClassMethod:
          Add(ast::Cast<ast::StmtClassMethod>(n)->ReturnType);
          return true;
        case ast::NodeType::ExprClosure:
          Add(ast::Cast<ast::ExprClosure>(n)->ReturnType);
          return true;
        case ast::NodeType::ExprArrowFunction:
          Add(ast::Cast<ast::ExprArrowFunction>(n)->ReturnType);
          return true;
        case ast::NodeType::StmtPropertyList:
          Add(ast::Cast<ast::StmtPropertyList>(n)->Type);
          return true;
        default:
          return true;
      }
    });
  }

  infer::InferContext& ctx_;
  std::vector<Hint> hints_;
};

// Where the queries' symbols come from: a fixture or a project.
struct Sources {
  std::optional<infer::FixtureSymbols> fixture;
  std::shared_ptr<workspace::Workspace> project;
  // Returns a pointer borrowed from this object, or null when neither source is set, in which case
  // queries run without symbols.
  const infer::SymbolSource* Get() const {
    if (project) return project.get();
    return fixture ? &*fixture : nullptr;
  }
};

// A type text of the query, resolved in the query's context.
types::Type QueryType(const json::object& q, std::string_view key, const infer::InferContext& ctx) {
  // An empty text is refused with an error that names the key, so the caller can tell which of
  // several types was wrong.
  const std::string text = Str(q, key);
  if (text.empty()) throw QueryError{"\"" + std::string(key) + "\" must be a type text"};
  const std::string resolved = ctx.ResolveTypeText(text);
  // Falls back to the text as written when resolution gives an empty result, so the parser always
  // gets something to work on.
  return infer::ParseResolvedType(resolved.empty() ? text : resolved);
}

// A class name of the query, resolved in the query's context.
std::string QueryClass(const json::object& q, const infer::InferContext& ctx) {
  std::string name = Str(q, "class");
  if (name.empty()) throw QueryError{"\"class\" must be a class name"};
  // A name that does not resolve is kept as written. Leading backslashes are then removed, so
  // "\App\Foo" and "App\Foo" look up the same class.
  if (std::string resolved = ctx.ResolveTypeText(name); !resolved.empty()) name = resolved;
  while (!name.empty() && name.front() == '\\') name.erase(0, 1);
  return name;
}

// A symbol that was not found becomes null. One without a position still prints, with 0 for both
// lines.
json::value SymbolJson(const infer::SymbolPtr& s) {
  if (s == nullptr) return nullptr;
  return json::object{{"fqcn", s->fqcn},
                      {"kind", symbols::String(s->kind)},
                      {"file", s->file.view()},
                      {"start_line", s->pos ? s->pos->StartLine : 0},
                      {"end_line", s->pos ? s->pos->EndLine : 0}};
}

json::value TypeOrNull(const types::Type& t) {
  if (t.IsAbsent()) return nullptr;
  return json::value(t.TypeString());
}

// The member symbols of a class, in declaration order.
std::vector<infer::SymbolPtr> MembersOf(std::string_view owner, const Sources& sources) {
  std::vector<infer::SymbolPtr> members;
  // A project can be asked for the members of an owner directly, while a fixture has to be scanned
  // in full. The scan ignores ASCII case, since PHP class names are case-insensitive.
  if (sources.project) {
    members = sources.project->MembersByOwner(owner);
  } else if (sources.fixture) {
    for (const infer::SymbolPtr& s : sources.fixture->All())
      if (s != nullptr && base::EqualsAsciiFold(s->owner_fqcn, owner)) members.push_back(s);
  }
  // Members without a position count as offset 0 and so come first, and the stable sort keeps ties
  // in the order the source gave them.
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
    return (a->pos ? a->pos->StartPos : 0) < (b->pos ? b->pos->StartPos : 0);
  });
  return members;
}

// Answers one query. The operation is chosen by a chain of comparisons, each branch returns its
// own object, and a query that is malformed or has an unknown op leaves by throwing QueryError.
json::object Answer(const json::object& q, const Sources& sources) {
  const infer::SymbolSource* source = sources.Get();
  const std::string op = Str(q, "op");
  // The context is built anew for each query, so the namespace, class and imports of one query do
  // not reach the next.
  infer::InferContext ctx("", nullptr, nullptr, false);
  ApplyContext(q, ctx);
  if (op == "resolve") {
    const std::string text = Str(q, "text");
    const std::string resolved = ctx.ResolveTypeText(text);
    const types::Type type = infer::ParseResolvedType(resolved.empty() ? text : resolved);
    return {{"text", resolved}, {"type", type.TypeString()}};
  }
  if (op == "hints") {
    // Needed before the walk, as anonymous class names are built from this path.
    ctx.Path = Str(q, "path");
    parsecache::ParsedFilePtr file = parsecache::ParseText(Str(q, "code"));
    HintWalk walk(ctx);
    if (const auto* root = ast::As<ast::Root>(file->root)) walk.Statements(root->Statements);
    // The walk does not record in source order. For "function f(int $a): string" the function node
    // comes first and adds "string", then its parameter adds "int"; sorting by start offset puts
    // "int" in front.
    std::stable_sort(walk.hints().begin(), walk.hints().end(),
                     [](const Hint& a, const Hint& b) { return a.start < b.start; });
    json::array hints;
    for (const Hint& h : walk.hints())
      hints.push_back(json::object{{"start_pos", h.start}, {"end_pos", h.end}, {"text", h.text}});
    return {{"hints", std::move(hints)}};
  }
  if (op == "declared") {
    const std::string key = Str(q, "symbol");
    infer::SymbolPtr symbol =
        source != nullptr && !key.empty() ? source->Lookup(key) : infer::SymbolPtr();
    return {
        {"type", infer::ResolveDeclaredType(Str(q, "text"), symbol.get(), source).TypeString()}};
  }
  if (op == "assignable") {
    return {{"assignable", infer::IsAssignable(QueryType(q, "source", ctx),
                                               QueryType(q, "target", ctx), source)}};
  }
  if (op == "bindings") {
    json::object bindings;
    const infer::TemplateBindings b =
        infer::ClassTemplateBindings(QueryType(q, "receiver", ctx), source);
    // The map is only read when there are bindings; otherwise the answer is an empty object.
    if (!b.empty()) {
      for (const auto& [name, type] : b.map->Entries()) bindings[name] = type.TypeString();
    }
    return {{"bindings", std::move(bindings)}};
  }
  if (op == "method" || op == "property" || op == "constant") {
    // The "class" key serves twice in these operations: ApplyContext has already made it the
    // current class, and here it names the class where the search starts.
    const std::string cls = QueryClass(q, ctx);
    const std::string name = Str(q, "name");
    if (name.empty()) throw QueryError{"\"name\" must be a member name"};
    infer::SymbolPtr found = op == "method" ? infer::FindMethodInHierarchy(cls, name, source)
                             : op == "property"
                                 ? infer::FindPropertyInHierarchy(cls, name, source)
                                 : infer::FindClassConstantInHierarchy(cls, name, source);
    return {{"symbol", SymbolJson(found)}};
  }
  if (op == "method_return") {
    const types::Type receiver = QueryType(q, "receiver", ctx);
    const std::string name = Str(q, "name");
    if (name.empty()) throw QueryError{"\"name\" must be a method name"};
    // Missing or null "args" asks for the return type without regard to arguments. An empty array
    // is different: it takes the path below, as a call with no arguments.
    const json::value* args = q.if_contains("args");
    if (args == nullptr || args->is_null())
      return {{"type", TypeOrNull(infer::MethodReturnTypeOf(receiver, name, source))}};
    if (!args->is_array()) throw QueryError{"\"args\" must be an array of type texts"};
    std::vector<types::Type> arg_types;
    for (const json::value& a : args->as_array()) {
      if (!a.is_string()) throw QueryError{"\"args\" must be an array of type texts"};
      // Wraps the argument in an object with a single key so that QueryType can resolve it in the
      // same context as the receiver.
      json::object one{{"t", a}};
      arg_types.push_back(QueryType(one, "t", ctx));
    }
    return {{"type",
             TypeOrNull(infer::MethodReturnTypeWithArguments(receiver, name, arg_types, source))}};
  }
  if (op == "property_type") {
    const std::string name = Str(q, "name");
    if (name.empty()) throw QueryError{"\"name\" must be a property name"};
    return {
        {"type", TypeOrNull(infer::PropertyTypeOf(QueryType(q, "receiver", ctx), name, source))}};
  }
  if (op == "variance") {
    const std::string cls = QueryClass(q, ctx);
    json::array issues;
    // With no source, or a class the source does not know, the list of issues is simply empty, the
    // same answer as for a class without problems.
    if (infer::SymbolPtr s = source != nullptr ? source->Lookup(cls) : nullptr) {
      // The members are looked up by the name stored in the symbol, not by the spelling used in
      // the query.
      const std::vector<infer::SymbolPtr> members = MembersOf(s->fqcn, sources);
      for (const infer::VarianceIssue& i :
           infer::CheckTemplateVariance(s->templates().get(), members)) {
        issues.push_back(json::object{{"template", i.template_name},
                                      {"method", i.method},
                                      {"place", i.place},
                                      {"message", i.message}});
      }
    }
    return {{"issues", std::move(issues)}};
  }
  throw QueryError{"unknown op \"" + op +
                   "\"; expected resolve, hints, declared, assignable, bindings, method, property, "
                   "constant, method_return, property_type or variance"};
}

int TypeTextUsage() {
  std::fprintf(stderr,
               "usage: phpq-dump typetext [--symbols=FIXTURE | --project=DIR [--php=NN]] < "
               "queries\n");
  return 2;
}

int RunTypeText(int argc, char** argv) {
  Sources sources;
  std::string project, php;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--symbols=", 0) == 0) {
      auto loaded = infer::FixtureSymbols::Load(arg.substr(10));
      if (!loaded) {
        std::fprintf(stderr, "phpq-dump typetext: %s\n", loaded.error().message.c_str());
        return 2;
      }
      sources.fixture = std::move(*loaded);
    } else if (arg.rfind("--project=", 0) == 0 && arg.size() > 10) {
      project = arg.substr(10);
    } else if (arg.rfind("--php=", 0) == 0) {
      // Keeps the whole flag for ProjectPhpVersion; it is only read when a project is opened.
      php = arg;
    } else {
      return TypeTextUsage();
    }
  }
  // Only one source of symbols may be given. Sources::Get would otherwise prefer the project and
  // ignore the fixture without notice.
  if (sources.fixture && !project.empty()) return TypeTextUsage();
  if (!project.empty()) {
    auto opened = OpenProjectWorkspace(project, ProjectPhpVersion(php));
    if (!opened) {
      std::fprintf(stderr, "phpq-dump typetext: %s\n", opened.error().message.c_str());
      return 2;
    }
    sources.project = std::move(*opened);
  }
  // The symbols are loaded once above and shared by all queries. The lambda holds sources by
  // reference, which works because AnswerQueries is called while sources is still in scope.
  AnswerQueries([&](const json::object& q) { return Answer(q, sources); });
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(typetext, "[--symbols=FIXTURE | --project=DIR [--php=NN]] < queries",
                  RunTypeText);

}  // namespace phpq::tools
