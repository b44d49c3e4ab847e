// phpq-dump typetext: type-text resolution, the type hints of a file and
// declared types, one JSON query per line of stdin.

#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <optional>
#include <string>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "command.h"
#include "infer/declared_types.h"
#include "infer/fixture_symbols.h"
#include "infer/infer_context.h"
#include "infer/subtree_walk.h"
#include "json_queries.h"
#include "parsecache/parse_text.h"
#include "symbols/decl_parts.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

void ApplyContext(const json::object& q, infer::InferContext& ctx) {
  ctx.Namespace = Str(q, "ns");
  ctx.ClassName = Str(q, "class");
  if (const json::value* v = q.if_contains("uses"); v != nullptr && !v->is_null()) {
    if (!v->is_object()) throw QueryError{"\"uses\" must be an object of alias: target"};
    for (const auto& [alias, target] : v->as_object()) {
      if (!target.is_string()) throw QueryError{"\"uses\" must be an object of alias: target"};
      ctx.Imports->Set(std::string(alias), std::string(target.as_string()), true);
    }
  }
}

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
  explicit HintWalk(infer::InferContext& ctx) : ctx_(ctx) {}

  void Statements(const ast::NodeList& stmts) {
    for (const ast::Node* s : stmts) Statement(s);
  }
  std::vector<Hint>& hints() { return hints_; }

 private:
  void Statement(const ast::Node* s) {
    if (s == nullptr) return;
    switch (s->node_type) {
      case ast::NodeType::StmtNamespace: {
        const auto* ns = ast::Cast<ast::StmtNamespace>(s);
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
          ctx_.Imports = saved_imports;
        } else {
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
        ctx_.RegisterClassAliasCall(ast::Cast<ast::StmtExpression>(s)->Expr);
        Collect(s);
        return;
      default:
        Collect(s);
    }
  }

  void ClassLike(const ast::Node* decl, const ast::Node* name, const ast::NodeList& members) {
    const std::string saved = ctx_.ClassName;
    std::string short_name = ast::NameText(name);
    if (short_name.empty()) {
      ctx_.ClassName = decl->GetPosition() != nullptr
                           ? symbols::AnonymousClassName(decl->Position.StartPos, ctx_.Path)
                           : std::string();
    } else {
      ctx_.ClassName = ctx_.Namespace.empty() ? short_name : ctx_.Namespace + "\\" + short_name;
    }
    for (const ast::Node* m : members) Collect(m);
    ctx_.ClassName = saved;
  }

  void Add(const ast::Node* hint) {
    if (hint == nullptr || hint->GetPosition() == nullptr) return;
    hints_.push_back({hint->Position.StartPos, hint->Position.EndPos, ctx_.TypeHintText(hint)});
  }

  void Collect(const ast::Node* root) {
    infer::internal::WalkPreOrder(root, [this](const ast::Node* n) {
      switch (n->node_type) {
        case ast::NodeType::StmtClass: {
          const auto* c = ast::Cast<ast::StmtClass>(n);
          for (const ast::Node* a : c->Arguments) Collect(a);
          ClassLike(n, c->Name, c->Statements);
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

json::object Answer(const json::object& q, const infer::FixtureSymbols* fixture) {
  const std::string op = Str(q, "op");
  infer::InferContext ctx("", nullptr, nullptr, false);
  ApplyContext(q, ctx);
  if (op == "resolve") {
    const std::string text = Str(q, "text");
    const std::string resolved = ctx.ResolveTypeText(text);
    const types::Type type = infer::ParseResolvedType(resolved.empty() ? text : resolved);
    return {{"text", resolved}, {"type", type.TypeString()}};
  }
  if (op == "hints") {
    ctx.Path = Str(q, "path");
    parsecache::ParsedFilePtr file = parsecache::ParseText(Str(q, "code"));
    HintWalk walk(ctx);
    if (const auto* root = ast::As<ast::Root>(file->root)) walk.Statements(root->Statements);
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
        fixture != nullptr && !key.empty() ? fixture->Lookup(key) : infer::SymbolPtr();
    return {
        {"type", infer::ResolveDeclaredType(Str(q, "text"), symbol.get(), fixture).TypeString()}};
  }
  throw QueryError{"unknown op \"" + op + "\"; expected resolve, hints or declared"};
}

int RunTypeText(int argc, char** argv) {
  std::optional<infer::FixtureSymbols> fixture;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--symbols=", 0) != 0) {
      std::fprintf(stderr, "usage: phpq-dump typetext [--symbols=FIXTURE] < queries\n");
      return 2;
    }
    auto loaded = infer::FixtureSymbols::Load(arg.substr(10));
    if (!loaded) {
      std::fprintf(stderr, "phpq-dump typetext: %s\n", loaded.error().message.c_str());
      return 2;
    }
    fixture = std::move(*loaded);
  }
  AnswerQueries([&](const json::object& q) { return Answer(q, fixture ? &*fixture : nullptr); });
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(typetext, "[--symbols=FIXTURE] < queries", RunTypeText);

}  // namespace phpq::tools
