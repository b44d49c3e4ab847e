// `phpq-dump template-catalogue`: the built-in filters, functions and block
// directives, one JSON object each, then their counts.
#include <boost/json.hpp>
#include <cstdio>

#include "command.h"
#include "template_dump.h"
#include "templates/catalogue.h"

namespace phpq::tools {
namespace {

int RunTemplateCatalogue(int argc, char**) {
  if (argc != 0) {
    std::fputs("usage: phpq-dump template-catalogue\n", stderr);
    return 2;
  }
  for (const auto& r : templates::BuiltinFilters()) template_dump::PrintRule("filter", r);
  for (const auto& r : templates::BuiltinFunctions()) template_dump::PrintRule("function", r);
  for (const templates::BlockRule& b : templates::BuiltinBlocks()) template_dump::PrintBlock(b);
  template_dump::Print({{"filters", templates::BuiltinFilters().size()},
                        {"functions", templates::BuiltinFunctions().size()},
                        {"blocks", templates::BuiltinBlocks().size()}});
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(template - catalogue, "", RunTemplateCatalogue);

}  // namespace phpq::tools
