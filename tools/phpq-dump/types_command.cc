// phpq-dump types: the inferred type at every variable occurrence of a file
// (or the innermost typed expression at given offsets), then the return types
// of every function-like, one JSON object per line.
#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "command.h"
#include "infer/fixture_symbols.h"
#include "infer/infer_context.h"
#include "infer/subtree_walk.h"
#include "input.h"
#include "parsecache/parse_text.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

json::value TypeJson(const types::Type& t) {
  if (t.IsAbsent()) return nullptr;
  return json::value(t.TypeString());
}

void Print(const json::object& o) {
  std::string out = json::serialize(o);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
}

int Usage() {
  std::fprintf(stderr,
               "usage: phpq-dump types [--lean] [--symbols=FIXTURE] [--php=NN] FILE "
               "[--at=OFFSET]...\n");
  return 2;
}

int RunTypes(int argc, char** argv) {
  bool lean = false;
  std::optional<infer::FixtureSymbols> fixture;
  std::vector<int32_t> offsets;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--lean") {
      lean = true;
    } else if (arg.rfind("--symbols=", 0) == 0) {
      auto loaded = infer::FixtureSymbols::Load(arg.substr(10));
      if (!loaded) {
        std::fprintf(stderr, "phpq-dump types: %s\n", loaded.error().message.c_str());
        return 2;
      }
      fixture = std::move(*loaded);
    } else if (arg.rfind("--at=", 0) == 0) {
      char* end = nullptr;
      const long v = std::strtol(arg.c_str() + 5, &end, 10);
      if (end == arg.c_str() + 5 || *end != '\0' || v < 0 || v > INT32_MAX) return Usage();
      offsets.push_back(static_cast<int32_t>(v));
    } else {
      rest.push_back(argv[i]);
    }
  }
  Input input;
  if (int code = ReadInput("types", static_cast<int>(rest.size()), rest.data(), &input))
    return code;
  const std::string path = input.path;
  const parsecache::ParsedFilePtr file = ParseInput(&input);
  if (!file->errors.empty()) return 1;
  std::shared_ptr<const infer::TypeGraph> graph =
      infer::BuildTypeGraph(path, file->root, fixture ? &*fixture : nullptr, lean);

  std::vector<const ast::Node*> variables;
  std::vector<const ast::Node*> functions;
  infer::internal::WalkPreOrder(file->root, [&](const ast::Node* n) {
    switch (n->node_type) {
      case ast::NodeType::ExprVariable:
        if (!infer::VarNameText(n).empty() && n->GetPosition() != nullptr) variables.push_back(n);
        break;
      case ast::NodeType::StmtFunction:
      case ast::NodeType::StmtClassMethod:
      case ast::NodeType::ExprClosure:
      case ast::NodeType::ExprArrowFunction:
        if (n->GetPosition() != nullptr) functions.push_back(n);
        break;
      default:
        break;
    }
    return true;
  });
  auto by_start = [](const ast::Node* a, const ast::Node* b) {
    return a->Position.StartPos < b->Position.StartPos;
  };
  std::stable_sort(variables.begin(), variables.end(), by_start);
  std::stable_sort(functions.begin(), functions.end(), by_start);

  if (offsets.empty()) {
    for (const ast::Node* v : variables) {
      const infer::VarTypeResult r =
          graph->VarTypeAtEx(infer::VarNameText(v), v->Position.StartPos);
      Print({{"name", infer::VarNameText(v)},
             {"start_line", v->Position.StartLine},
             {"start_pos", v->Position.StartPos},
             {"end_pos", v->Position.EndPos},
             {"type", TypeJson(r.type)},
             {"found", r.found},
             {"by_ref", r.by_ref}});
    }
  } else {
    for (int32_t offset : offsets) {
      const infer::TypeVertex* v = graph->InnermostVertexAt(offset);
      json::object o{{"offset", offset}};
      o["start_pos"] = v != nullptr ? json::value(v->Start) : json::value(nullptr);
      o["end_pos"] = v != nullptr ? json::value(v->End) : json::value(nullptr);
      o["type"] = v != nullptr ? TypeJson(v->type) : json::value(nullptr);
      Print(o);
    }
  }
  for (const ast::Node* f : functions) {
    const infer::ReturnTypeSet r = graph->ReturnTypesOf(f);
    json::array types;
    for (const types::Type& t : r.Types) types.push_back(json::value(t.TypeString()));
    Print({{"returns_of", f->Position.StartPos},
           {"types", std::move(types)},
           {"has_value_return", r.HasValueReturn}});
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(types, "[--lean] [--symbols=FIXTURE] [--php=NN] FILE [--at=OFFSET]...", RunTypes);

}  // namespace phpq::tools
