// phpq-dump types: the inferred type at every variable occurrence of a file
// (or the innermost typed expression at given offsets), then the return types
// of every function-like, one JSON object per line.
#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "project_php.h"
#include "project_workspace.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

// An absent type becomes JSON null, which keeps it apart from any type that has a text of its own.
json::value TypeJson(const types::Type& t) {
  if (t.IsAbsent()) return nullptr;
  return json::value(t.TypeString());
}

void Print(const json::object& o) {
  std::string out = json::serialize(o);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// Returns the exit code, so that callers can print the usage and leave in one statement.
int Usage() {
  std::fprintf(stderr,
               "usage: phpq-dump types [--lean] [--symbols=FIXTURE | --project=DIR] [--php=NN] "
               "FILE... [--at=OFFSET]...\n");
  return 2;
}

// Prints one file's variable occurrences (or the vertices at `offsets`) and
// its function-likes' return types; `file` begins every object when set.
void PrintFile(const std::string& file, const ast::Node* root, const infer::TypeGraph& graph,
               const std::vector<int32_t>& offsets) {
  std::vector<const ast::Node*> variables;
  std::vector<const ast::Node*> functions;
  // One walk gathers both lists. Returning true for every node keeps the walk going down, so
  // closures inside functions and variables inside closures are found as well.
  infer::internal::WalkPreOrder(root, [&](const ast::Node* n) {
    switch (n->node_type) {
      case ast::NodeType::ExprVariable:
        // A variable whose name has no plain text cannot be looked up in the graph, and one
        // without a position could not be sorted or located, so both are left out.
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
  // Reads Position directly, which is fine because only nodes with a position were put in either
  // list.
  auto by_start = [](const ast::Node* a, const ast::Node* b) {
    return a->Position.StartPos < b->Position.StartPos;
  };
  // The walk order need not be the source order. The sort is stable, so nodes that start at the
  // same offset keep the order of the walk.
  std::stable_sort(variables.begin(), variables.end(), by_start);
  std::stable_sort(functions.begin(), functions.end(), by_start);
  auto begin = [&]() {
    json::object o;
    if (!file.empty()) o["file"] = file;
    return o;
  };

  // Offsets replace the variable listing but not the return types, which are printed in both
  // cases.
  if (offsets.empty()) {
    for (const ast::Node* v : variables) {
      // The lookup takes the name together with the start of this occurrence, so the same variable
      // can show different types at different places in the file.
      const infer::VarTypeResult r = graph.VarTypeAtEx(infer::VarNameText(v), v->Position.StartPos);
      json::object o = begin();
      o["name"] = infer::VarNameText(v);
      o["start_line"] = v->Position.StartLine;
      o["start_pos"] = v->Position.StartPos;
      o["end_pos"] = v->Position.EndPos;
      o["type"] = TypeJson(r.type);
      o["found"] = r.found;
      o["by_ref"] = r.by_ref;
      Print(o);
    }
  } else {
    for (int32_t offset : offsets) {
      const infer::TypeVertex* v = graph.InnermostVertexAt(offset);
      json::object o = begin();
      o["offset"] = offset;
      // When no vertex covers the offset, the object is still printed with null for start, end and
      // type, so there is one object per requested offset, in the order given.
      o["start_pos"] = v != nullptr ? json::value(v->Start) : json::value(nullptr);
      o["end_pos"] = v != nullptr ? json::value(v->End) : json::value(nullptr);
      o["type"] = v != nullptr ? TypeJson(v->type) : json::value(nullptr);
      Print(o);
    }
  }
  for (const ast::Node* f : functions) {
    const infer::ReturnTypeSet r = graph.ReturnTypesOf(f);
    json::array types;
    for (const types::Type& t : r.Types) types.push_back(json::value(t.TypeString()));
    json::object o = begin();
    // The function-like is identified by its start offset, since closures and arrow functions have
    // no name to print.
    o["returns_of"] = f->Position.StartPos;
    o["types"] = std::move(types);
    o["has_value_return"] = r.HasValueReturn;
    Print(o);
  }
}

int RunTypes(int argc, char** argv) {
  bool lean = false;
  std::optional<infer::FixtureSymbols> fixture;
  std::string project;
  std::string php;
  std::vector<int32_t> offsets;
  std::vector<std::string> files;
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
    } else if (arg.rfind("--project=", 0) == 0) {
      project = arg.substr(10);
      if (project.empty()) return Usage();
    } else if (arg.rfind("--php=", 0) == 0) {
      // The whole flag is kept, not just its value, because it is handed on as an argument to
      // ReadInput below as well as to ProjectPhpVersion.
      php = arg;
    } else if (arg.rfind("--at=", 0) == 0) {
      char* end = nullptr;
      const long v = std::strtol(arg.c_str() + 5, &end, 10);
      // Rejects a value with no digits (end has not moved), trailing text such as "12x", a
      // negative number, and a number that does not fit the int32_t offsets.
      if (end == arg.c_str() + 5 || *end != '\0' || v < 0 || v > INT32_MAX) return Usage();
      offsets.push_back(static_cast<int32_t>(v));
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      files.push_back(arg);
    }
  }
  // A fixture and a project are two rival sources of symbols, so giving both is an error.
  if (files.empty() || (fixture && !project.empty())) return Usage();
  // Several files need a project, and offsets only make sense for a single file, since nothing
  // ties an offset to one of several.
  if (files.size() > 1 && (!offsets.empty() || project.empty())) return Usage();
  std::shared_ptr<workspace::Workspace> ws;
  if (!project.empty()) {
    auto opened = OpenProjectWorkspace(project, ProjectPhpVersion(php));
    if (!opened) {
      std::fprintf(stderr, "phpq-dump types: %s\n", opened.error().message.c_str());
      return 2;
    }
    ws = std::move(*opened);
  }
  // Stays null when neither a project nor a fixture was given. The pointer borrows from ws or
  // fixture, which both live until the function returns.
  const infer::SymbolSource* source =
      ws ? static_cast<const infer::SymbolSource*>(ws.get()) : (fixture ? &*fixture : nullptr);
  int rc = 0;
  for (const std::string& file : files) {
    // Builds a small argument list for each file, the optional --php flag and then the path, so
    // that ReadInput can parse it as it would a command line. The pointers refer to php and file,
    // which outlive the call.
    std::vector<char*> args;
    if (!php.empty()) args.push_back(php.data());
    args.push_back(const_cast<char*>(file.c_str()));
    Input input;
    // A file that cannot be read ends the run at once, unlike one with syntax errors, which is
    // skipped below.
    if (int code = ReadInput("types", static_cast<int>(args.size()), args.data(), &input))
      return code;
    const std::string path = input.path;
    const parsecache::ParsedFilePtr parsed = ParseInput(&input);
    // A file with parse errors prints nothing and sets the exit code to 1; the files after it are
    // still handled.
    if (!parsed->errors.empty()) {
      rc = 1;
      continue;
    }
    // The workspace names its files by absolute path, as the graph's
    // anonymous classes must be.
    std::error_code ec;
    const std::string graph_path =
        ws ? std::filesystem::absolute(path, ec).lexically_normal().string() : path;
    std::shared_ptr<const infer::TypeGraph> graph =
        infer::BuildTypeGraph(ec ? path : graph_path, parsed->root, source, lean);
    // The file name is passed only when there are several files, so the objects of a single-file
    // run have no "file" key.
    PrintFile(files.size() > 1 ? file : std::string(), parsed->root, *graph, offsets);
  }
  return rc;
}

}  // namespace

PHPQ_DUMP_COMMAND(
    types, "[--lean] [--symbols=FIXTURE | --project=DIR] [--php=NN] FILE... [--at=OFFSET]...",
    RunTypes);

}  // namespace phpq::tools
