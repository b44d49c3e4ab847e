// `phpq-dump template-catalogue`: the built-in filters, functions and block
// directives, one JSON object each, then their counts.
#include <boost/json.hpp>
#include <cstdio>

#include "command.h"
#include "template_dump.h"
#include "templates/catalogue.h"
#include "templates/signatures.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;
using template_dump::Utf8;

void PrintRule(std::string_view kind, const templates::FunctionRule& r) {
  json::array params;
  for (const templates::RuleParam& p : r.Params) {
    params.push_back(json::object{{"name", Utf8(p.Name)}, {"default", Utf8(p.Default)}});
  }
  json::object o;
  o[kind] = Utf8(r.Name);
  o["params"] = std::move(params);
  o["variadic"] = r.Variadic;
  o["signature"] = Utf8(templates::SignatureText(r));
  o["description"] = Utf8(r.Description);
  o["example"] = Utf8(r.Example);
  template_dump::Print(o);
}

int RunTemplateCatalogue(int argc, char**) {
  if (argc != 0) {
    std::fputs("usage: phpq-dump template-catalogue\n", stderr);
    return 2;
  }
  for (const auto& r : templates::BuiltinFilters()) PrintRule("filter", r);
  for (const auto& r : templates::BuiltinFunctions()) PrintRule("function", r);
  for (const templates::BlockRule& b : templates::BuiltinBlocks()) {
    template_dump::Print({{"block", Utf8(b.Keyword)},
                          {"syntax", Utf8(b.Syntax)},
                          {"closer", Utf8(b.Closer)},
                          {"has_branch", b.HasBranch},
                          {"branch", Utf8(b.Branch)},
                          {"description", Utf8(b.Description)},
                          {"example", Utf8(b.Example)}});
  }
  template_dump::Print({{"filters", templates::BuiltinFilters().size()},
                        {"functions", templates::BuiltinFunctions().size()},
                        {"blocks", templates::BuiltinBlocks().size()}});
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(template - catalogue, "", RunTemplateCatalogue);

}  // namespace phpq::tools
