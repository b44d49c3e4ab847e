// phpq-dump scopes: the scope tree of a file, one JSON object per scope; or,
// with --at, the scope holding an offset and what a name means there.
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "command.h"
#include "input.h"
#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/scope_tree.h"

namespace phpq::tools {
namespace {

// Builds the scope tree of one parsed file and prints either the whole tree or the answer for one
// offset. ParseScopeArgs fills this struct and leaves what it does not know in rest, which
// ReadInput then reads as its own argument list. RunScopes parses the text, collects the
// declarations, builds the tree from both and numbers the scopes. Both kinds of output use those
// numbers, so an id from an --at answer matches the same scope in a full dump made with the same
// options.
struct ScopeArgs {
  bool attach = false;
  // Kept apart from the value because 0 is a valid offset.
  bool has_at = false;
  long long at = 0;
  bool has_resolve = false;
  std::string resolve;
  // The pointers are borrowed from argv, not copies of the strings.
  std::vector<char*> rest;  // for ReadInput
};

bool ParseScopeArgs(int argc, char** argv, ScopeArgs* args) {
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--attach") {
      args->attach = true;
    } else if (arg.rfind("--at=", 0) == 0) {
      char* end = nullptr;
      args->at = std::strtoll(arg.c_str() + 5, &end, 10);
      // Refuses an empty number, where end has not moved, and trailing text such as "12x", where
      // end stops at the x.
      if (end == arg.c_str() + 5 || *end != '\0') {
        std::fprintf(stderr, "phpq-dump: bad offset: %s\n", arg.c_str() + 5);
        return false;
      }
      args->has_at = true;
    } else if (arg.rfind("--resolve=", 0) == 0) {
      args->has_resolve = true;
      args->resolve = arg.substr(10);
    } else {
      args->rest.push_back(argv[i]);
    }
  }
  // Checked after the loop so that --resolve may come before --at.
  if (args->has_resolve && !args->has_at) {
    std::fprintf(stderr, "phpq-dump: --resolve needs --at\n");
    return false;
  }
  return true;
}

int RunScopes(int argc, char** argv) {
  ScopeArgs args;
  if (!ParseScopeArgs(argc, argv, &args)) return 2;
  Input input;
  if (int code =
          ReadInput("scopes", static_cast<int>(args.rest.size()), args.rest.data(), &input)) {
    return code;
  }
  const parsecache::ParsedFilePtr file = ParseInput(&input);
  const std::vector<symbols::SymbolPtr> decls =
      symbols::CollectSharedFileSymbols(input.path, file->root);
  std::unique_ptr<symbols::ScopeTree> tree = symbols::BuildScopeTree(input.path, file->root, decls);
  // Attaching happens before the walk and the output, so both lookups and the printed symbols see
  // the tree after it.
  if (args.attach) tree->AttachSymbols(decls);

  // Ids follow a depth-first walk from the root in children order.
  std::map<const symbols::Scope*, int> ids;
  std::vector<const symbols::Scope*> order;
  std::vector<const symbols::Scope*> stack{tree->root()};
  while (!stack.empty()) {
    const symbols::Scope* s = stack.back();
    stack.pop_back();
    ids[s] = static_cast<int>(order.size());
    order.push_back(s);
    // Children are pushed in reverse so that the first child is on top and is taken next. For a
    // root with children A and B, where A holds C, the order is root 0, A 1, C 2, B 3.
    stack.insert(stack.end(), s->children.rbegin(), s->children.rend());
  }

  std::string out;
  if (args.has_at) {
    const symbols::Scope* scope = tree->ScopeAt(args.at);
    boost::json::object o;
    o["at"] = args.at;
    // The count test comes first because ids[scope] would insert an entry with id 0 for an unknown
    // scope. A null scope is not in the map and gives -1.
    o["scope"] = ids.count(scope) != 0 ? ids[scope] : -1;
    if (args.has_resolve) {
      // With no scope at the offset there is nothing to resolve in, and the answer is null, the
      // same as for a name that is not found.
      const symbols::SymbolPtr hit = scope != nullptr ? scope->Resolve(args.resolve) : nullptr;
      if (hit == nullptr) {
        o["resolve"] = nullptr;
      } else {
        o["resolve"] = {{"kind", symbols::String(hit->kind)}, {"fqcn", hit->fqcn}};
      }
    }
    out += boost::json::serialize(o);
    out += '\n';
  } else {
    for (const symbols::Scope* s : order) {
      boost::json::object o;
      o["id"] = ids[s];
      // A scope without a parent prints null, which tells it apart from a child of scope 0.
      o["parent"] = s->parent != nullptr ? boost::json::value(ids[s->parent]) : nullptr;
      o["depth"] = s->depth;
      o["kind"] = symbols::String(s->kind);
      o["name"] = s->name.view();
      o["fqcn"] = s->fqcn.view();
      // The four position keys are left out when the scope has no position.
      if (s->pos) {
        o["start_line"] = s->pos->StartLine;
        o["end_line"] = s->pos->EndLine;
        o["start_pos"] = s->pos->StartPos;
        o["end_pos"] = s->pos->EndPos;
      }
      boost::json::object imports;
      for (const auto& [alias, name] : s->imports) imports[alias.view()] = name.view();
      o["imports"] = std::move(imports);
      boost::json::array keys;
      for (const auto& entry : s->symbols) keys.emplace_back(entry.first.view());
      o["symbols"] = std::move(keys);
      out += boost::json::serialize(o);
      out += '\n';
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(scopes, "[--php=NN] [--attach] [--at=OFFSET [--resolve=NAME]] FILE", RunScopes);

}  // namespace phpq::tools
