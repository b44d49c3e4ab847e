// `phpq-dump style [--php=NN] FILE`: the code-style findings, one JSON object
// a line in walk order. `phpq-dump style [--php=NN] --fix=CODE:START:END
// FILE`: the file with that finding's one edit applied (exit 3 without an
// edit).
#include <boost/json.hpp>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "infer/codestyle/style_rules.h"
#include "input.h"
#include "parsecache/parse_text.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

// Runs the code-style rules on a file and either prints the findings or writes the file with one
// finding's edit applied. RunStyle takes --fix out of the arguments, has ParseFixTarget split it
// into a code and a byte range, and leaves the rest to ReadInput. Both modes then work on the same
// parsed text and tree. The range uses the same positions that a scan prints as start_pos and
// end_pos, so a printed finding can be passed back as a fix target.
bool ParseFixTarget(std::string_view spec, std::string* code, base::Position* target) {
  const size_t a = spec.find(':');
  // A missing first colon makes b npos too, so one test covers both. For "abc:10:25" a is 3 and b
  // is 6, which gives the code "abc", start 10 and end 25.
  const size_t b = a == std::string_view::npos ? a : spec.find(':', a + 1);
  if (b == std::string_view::npos || a == 0) return false;
  *code = std::string(spec.substr(0, a));
  // The whole piece must be a number: an empty piece, "10x", a value too large for int32_t and a
  // negative one all fail.
  auto number = [](std::string_view t, int32_t* out) {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), *out);
    return ec == std::errc() && end == t.data() + t.size() && *out >= 0;
  };
  return number(spec.substr(a + 1, b - a - 1), &target->StartPos) &&
         number(spec.substr(b + 1), &target->EndPos);
}

int RunStyle(int argc, char** argv) {
  std::string fix;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--fix=", 0) == 0) {
      fix = arg.substr(6);
    } else {
      rest.push_back(argv[i]);
    }
  }
  std::string code;
  base::Position target;
  if (!fix.empty() && !ParseFixTarget(fix, &code, &target)) {
    std::fprintf(stderr, "phpq-dump: --fix: expected CODE:START:END, got %s\n", fix.c_str());
    return 2;
  }
  Input input;
  if (int rc = ReadInput("style [--fix=CODE:START:END]", static_cast<int>(rest.size()), rest.data(),
                         &input)) {
    return rc;
  }
  // A version of 0 falls back to the newest one the lexer knows. The text form splits off the last
  // digit, so 83 becomes "8.3".
  const int version = input.version != 0 ? input.version : lexer::kPhpNewest;
  const std::string version_text =
      std::to_string(version / 10) + "." + std::to_string(version % 10);
  parsecache::ParseOptions options;
  options.version = version;
  auto parsed = parsecache::ParseText(input.text, options);
  // A view into the text held by parsed, so parsed must outlive it. The edit offsets below are
  // applied to this same text.
  const std::string_view source = *parsed->text;
  if (!fix.empty()) {
    // Syntax errors stop a fix before any output, whereas a scan still prints its findings and
    // reports the errors only through exit code 1.
    if (!parsed->errors.empty()) {
      std::fprintf(stderr, "phpq-dump: %s has syntax errors\n", input.path.c_str());
      return 1;
    }
    auto edit = infer::codestyle::RunStyleFix(source, code, target, parsed->root);
    if (!edit) return 3;
    const size_t start = static_cast<size_t>(edit->Pos.StartPos);
    const size_t end = static_cast<size_t>(edit->Pos.EndPos);
    // The end is exclusive. An edit from 4 to 7 keeps bytes 0 to 3, adds the new text and goes on
    // from byte 7; equal ends make a pure insertion.
    std::string out(source.substr(0, start));
    out += edit->NewText;
    out += source.substr(end);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  for (const auto& f : infer::codestyle::RunStyleScan(version_text, source, parsed->root)) {
    json::object o;
    o["code"] = f.Code;
    o["message"] = f.Message;
    o["risky"] = f.Risky;
    // A finding without a position keeps its three position keys and prints null for them.
    o["start_line"] = f.Pos ? json::value(f.Pos->StartLine) : json::value();
    o["start_pos"] = f.Pos ? json::value(f.Pos->StartPos) : json::value();
    o["end_pos"] = f.Pos ? json::value(f.Pos->EndPos) : json::value();
    std::printf("%s\n", json::serialize(o).c_str());
  }
  return parsed->errors.empty() ? 0 : 1;
}

}  // namespace

PHPQ_DUMP_COMMAND(style, "[--php=NN] [--fix=CODE:START:END] FILE", RunStyle);

}  // namespace phpq::tools
