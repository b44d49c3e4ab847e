// `phpq-dump language-level [--php=NN] [--level=NN] FILE`: every use of a
// feature newer than the level, one JSON object per line in walk order.
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "input.h"
#include "parsecache/parse_text.h"
#include "workspace/language_level.h"

namespace phpq::tools {
namespace {

// Takes --level out of the arguments and passes the rest on in their order, so ReadInput never
// meets that option.
int RunLanguageLevel(int argc, char** argv) {
  int level = lexer::kPhp56;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--level=", 0) == 0) {
      char* end = nullptr;
      long v = std::strtol(arg.c_str() + 8, &end, 10);
      // Refuses an empty number, text after it and values outside 0 to 99. "--level=74" sets 74,
      // while in "--level=7.4" strtol stops at the dot, so *end is not the terminator and the
      // command returns 2.
      if (end == arg.c_str() + 8 || *end != '\0' || v < 0 || v > 99) {
        std::fprintf(stderr, "phpq-dump: bad language level: %s\n", arg.c_str() + 8);
        return 2;
      }
      level = static_cast<int>(v);
    } else {
      rest.push_back(argv[i]);
    }
  }
  Input input;
  if (int code = ReadInput("language-level [--level=NN]", static_cast<int>(rest.size()),
                           rest.data(), &input)) {
    return code;
  }
  parsecache::ParseOptions options;
  // Version 0 leaves the one ParseOptions starts with.
  if (input.version != 0) options.version = input.version;
  auto parsed = parsecache::ParseText(std::move(input.text), options);
  for (const auto& r : workspace::ScanLanguageLevel(level, parsed->root)) {
    const workspace::LanguageFeature* feature = workspace::FindFeature(r.Feature);
    boost::json::object o;
    o["feature"] = r.Feature;
    // A feature that FindFeature does not know is still reported, with 0 here; a finding without a
    // position likewise gets zeros below.
    o["min_version"] = feature != nullptr ? feature->MinVersion : 0;
    o["message"] = r.Message;
    o["severity"] = r.Severity;
    o["start_line"] = r.Pos ? r.Pos->StartLine : 0;
    o["start_pos"] = r.Pos ? r.Pos->StartPos : 0;
    o["end_pos"] = r.Pos ? r.Pos->EndPos : 0;
    std::printf("%s\n", boost::json::serialize(o).c_str());
  }
  // Findings do not change the exit code; parse errors make it 1.
  return parsed->errors.empty() ? 0 : 1;
}

}  // namespace

PHPQ_DUMP_COMMAND(language - level, "[--php=NN] [--level=NN] FILE", RunLanguageLevel);

}  // namespace phpq::tools
