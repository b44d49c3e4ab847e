// `phpq-dump template-types FILE [--chain=a.b[:PREFIX]]... [--parse=TEXT]...`:
// the type declarations and aliases of a template's comments, the keys
// offered after each member chain, and the record of each type text.
#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "template_dump.h"
#include "templates/annotations.h"
#include "templates/type_aliases.h"
#include "templates/type_expr.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;
using template_dump::Utf8;

constexpr const char* kUsage =
    "usage: phpq-dump template-types FILE [--chain=a.b[:PREFIX]]... [--parse=TEXT]...\n";

// Converts each string through Utf8 and keeps the order, so alias parameters, type arguments and
// union members print in the order they were found.
json::array Texts(const std::vector<std::string>& texts) {
  json::array out;
  for (const std::string& t : texts) out.push_back(Utf8(t));
  return out;
}

// Options and FILE may come in any mix; the arguments are sorted into lists first and the output
// follows a fixed order: declarations, aliases, chains, then parses. Chains and parses each keep
// their command line order.
int RunTemplateTypes(int argc, char** argv) {
  std::string path;
  std::vector<std::string> chains, parses;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--chain=", 0) == 0) {
      chains.push_back(arg.substr(8));
    } else if (arg.rfind("--parse=", 0) == 0) {
      parses.push_back(arg.substr(8));
    } else if (arg.rfind("--", 0) == 0 || !path.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      path = arg;
    }
  }
  // FILE is required even when only --parse is given, although the parse loop itself never looks
  // at the template.
  if (path.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string text;
  if (!template_dump::ReadFile(path, &text)) {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", path.c_str());
    return 2;
  }
  for (const templates::TypeDeclaration& d : templates::ScanTypeDeclarations(text)) {
    template_dump::Print({{"declaration", Utf8(d.Name)},
                          {"type", Utf8(d.Type)},
                          {"line", d.Line},
                          {"label", Utf8(d.Label)}});
  }
  for (const templates::TypeAlias& a : templates::ScanTypeAliases(text, path)) {
    template_dump::Print({{"alias", Utf8(a.Name)},
                          {"params", Texts(a.Params)},
                          {"type", Utf8(a.Type)},
                          {"line", a.Line},
                          {"label", Utf8(a.Label)}});
  }
  for (const std::string& c : chains) {
    // Only the first colon splits the argument. Without one, colon is npos, substr(0, npos) takes
    // the whole text as the chain, and the prefix stays empty.
    const size_t colon = c.find(':');
    const std::string chain = c.substr(0, colon);
    const std::string prefix = colon == std::string::npos ? "" : c.substr(colon + 1);
    std::vector<std::string> names;
    size_t from = 0;
    // Splits at each dot. For "user.address:ci" the chain is "user.address": the first pass finds
    // the dot at 4 and takes "user", from becomes 5, and the second pass finds no dot, takes
    // "address" and stops. Empty parts are kept, so "user." gives "user" and "", and an empty
    // chain gives one empty name.
    while (true) {
      const size_t dot = chain.find('.', from);
      names.push_back(
          chain.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
      if (dot == std::string::npos) break;
      from = dot + 1;
    }
    json::array keys;
    for (const templates::TypeKey& k : templates::KeysOfMemberChain(text, path, names, prefix)) {
      keys.push_back(
          json::object{{"name", Utf8(k.Name)}, {"type", Utf8(k.Type)}, {"kind", Utf8(k.Kind)}});
    }
    template_dump::Print({{"chain", Utf8(chain)}, {"prefix", Utf8(prefix)}, {"keys", keys}});
  }
  for (const std::string& p : parses) {
    const templates::TypeExpr e = templates::ParseTypeExpr(p);
    json::array entries;
    for (const templates::ShapeEntry& s : e.Entries) {
      entries.push_back(json::object{{"key", Utf8(s.Key)}, {"value", Utf8(s.Value)}});
    }
    // Every field is printed whatever the kind is, so fields that do not apply to a kind show as
    // they stand in the record.
    template_dump::Print({{"parse", Utf8(p)},
                          {"kind", Utf8(templates::TypeExprKindName(e.Kind))},
                          {"name", Utf8(e.Name)},
                          {"entries", entries},
                          {"elem", Utf8(e.Elem)},
                          {"args", Texts(e.Args)},
                          {"union", Texts(e.Union)},
                          {"intersection", Texts(e.Intersection)},
                          {"literal", Utf8(e.Literal)},
                          {"source", Utf8(e.Source)}});
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(template - types, "FILE [--chain=a.b[:PREFIX]]... [--parse=TEXT]...",
                  RunTemplateTypes);

}  // namespace phpq::tools
