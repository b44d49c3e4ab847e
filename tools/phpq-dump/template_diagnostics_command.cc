// `phpq-dump template-diagnostics [--variables=a,b] [--filters=...]
// [--functions=...] [--blocks=...] FILE`: the diagnostics of a template, one
// JSON object each in order, then their count.
#include <boost/json.hpp>
#include <cstdio>
#include <string>

#include "command.h"
#include "template_dump.h"
#include "templates/diagnostics.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;
using template_dump::Utf8;

constexpr const char* kUsage =
    "usage: phpq-dump template-diagnostics [--variables=a,b] [--filters=...] [--functions=...] "
    "[--blocks=...] FILE\n";

// Returns 2 for bad arguments or an unreadable file and 0 otherwise, however many diagnostics are
// found.
int RunTemplateDiagnostics(int argc, char** argv) {
  templates::KnownNames names;
  std::string path;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Matches arg against one flag and, on a match, replaces the whole list. A repeated flag
    // therefore does not add up: --filters=a --filters=b leaves just b.
    auto value = [&](std::string_view flag, std::vector<std::string>* out) {
      if (arg.substr(0, flag.size()) != flag) return false;
      *out = template_dump::SplitList(arg.substr(flag.size()));
      return true;
    };
    if (value("--variables=", &names.variables) || value("--filters=", &names.filters) ||
        value("--functions=", &names.functions) || value("--blocks=", &names.blocks)) {
      continue;
    }
    // Known flags have already gone on to the next argument, so what still begins with -- is
    // unknown, and a second path is refused as well. A file whose name begins with -- can be given
    // as ./--name.
    if (arg.substr(0, 2) == "--" || !path.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    path = arg;
  }
  if (path.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string text;
  if (!template_dump::ReadFile(path, &text)) {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", path.c_str());
    return 2;
  }
  const std::vector<templates::TemplateDiagnostic> found = templates::DiagnoseTemplate(text, names);
  // Positions are passed on as the diagnostic holds them, nested as start and end objects of line
  // and character.
  for (const templates::TemplateDiagnostic& d : found) {
    json::object o;
    o["code"] = Utf8(d.Code);
    o["severity"] = d.Severity;
    o["source"] = Utf8(d.Source);
    o["message"] = Utf8(d.Message);
    o["range"] = json::object{
        {"start", json::object{{"line", d.StartLine}, {"character", d.StartCharacter}}},
        {"end", json::object{{"line", d.EndLine}, {"character", d.EndCharacter}}}};
    template_dump::Print(o);
  }
  // Printed even when nothing was found, so the output ends with a count in that case too.
  template_dump::Print({{"diagnostics", found.size()}});
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(template - diagnostics,
                  "[--variables=a,b] [--filters=...] [--functions=...] [--blocks=...] FILE",
                  RunTemplateDiagnostics);

}  // namespace phpq::tools
