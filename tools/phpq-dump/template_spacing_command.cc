// `phpq-dump template-spacing`: each line of standard input is a JSON
// string holding one tag; prints {"in":T,"out":U} with the tag's spacing
// normalised.
#include <boost/json.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "command.h"
#include "template_dump.h"
#include "templates/spacing.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

int RunTemplateSpacing(int argc, char**) {
  if (argc != 0) {
    std::fputs("usage: phpq-dump template-spacing < LINES\n", stderr);
    return 2;
  }
  std::string line;
  int line_number = 0;
  while (std::getline(std::cin, line)) {
    ++line_number;
    if (line.empty()) continue;
    boost::system::error_code ec;
    const json::value v = json::parse(line, ec);
    if (ec || !v.is_string()) {
      std::fprintf(stderr, "phpq-dump: line %d: expected a JSON string\n", line_number);
      return 2;
    }
    const std::string_view in(v.as_string().data(), v.as_string().size());
    template_dump::Print({{"in", template_dump::Utf8(in)},
                          {"out", template_dump::Utf8(templates::NormalizeTagSpacing(in))}});
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(template - spacing, "< LINES (a JSON string each)", RunTemplateSpacing);

}  // namespace phpq::tools
