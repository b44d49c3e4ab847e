// `phpq-dump template-tokens FILE|--text=T`: the tokens of an expression
// text (the inside of a print or a tag), one JSON object each.
#include <boost/json.hpp>
#include <cstdio>
#include <string>

#include "command.h"
#include "template_dump.h"
#include "templates/scanner.h"

namespace phpq::tools {
namespace {

constexpr const char* kUsage = "usage: phpq-dump template-tokens FILE|--text=T\n";

int RunTemplateTokens(int argc, char** argv) {
  if (argc != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string arg = argv[0];
  std::string text;
  if (arg.rfind("--text=", 0) == 0) {
    text = arg.substr(7);
  } else if (arg.rfind("--", 0) == 0) {
    std::fputs(kUsage, stderr);
    return 2;
  } else if (!template_dump::ReadFile(arg, &text)) {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", arg.c_str());
    return 2;
  }
  for (const templates::TemplateToken& t : templates::ScanTemplateExpression(text)) {
    template_dump::Print({{"kind", template_dump::Utf8(templates::TemplateTokenKindName(t.Kind))},
                          {"text", template_dump::Utf8(t.Text)},
                          {"start", t.Start},
                          {"end", t.End}});
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(template - tokens, "FILE|--text=T", RunTemplateTokens);

}  // namespace phpq::tools
