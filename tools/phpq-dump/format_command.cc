// `phpq-dump format [--config=JSON] [--options=JSON] [--root=DIR] [--php=NN]
// [--core] [--regions] FILE`: the file formatted by the PHP formatter core
// (statements, gaps, final pass), byte for byte; --regions prints the
// islands' regions, the language spans and both streams as JSON lines.
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/paths.h"
#include "command.h"
#include "format/formatconfig/format_options.h"
#include "format/php/final_pass.h"
#include "format/php/format_state.h"
#include "format/php/statement_list.h"
#include "format_settings_args.h"
#include "input.h"
#include "large_stack.h"
#include "lexer/php_version.h"
#include "parsecache/parse_text.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

constexpr const char* kUsage =
    "usage: phpq-dump format [--config=JSON] [--options=JSON] [--root=DIR] [--php=NN] [--core] "
    "[--regions] FILE\n";

// Every line break as "\n": CR LF pairs first, then lone CRs.
std::string NormalizeLineBreaks(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string RegionsJson(const format::php::FormatState& state) {
  std::string out;
  for (size_t i = 0; i < state.Regions.size(); ++i) {
    const format::php::CodeRegion& r = state.Regions[i];
    json::object o;
    o["region"] = i;
    o["language"] = r.Language;
    o["code_start"] = r.CodeStart;
    o["code_end"] = r.CodeEnd;
    o["host_offset"] = r.HostOffset;
    o["opened"] = r.Opened;
    o["pre_delta"] = r.PreDelta;
    o["net_delta"] = r.NetDelta;
    o["base_level"] = r.BaseLevel;
    out += json::serialize(o);
    out += '\n';
  }
  const auto& spans = state.LanguageSpans->regions;
  for (size_t k = 0; k < spans.size(); ++k) {
    json::object o;
    o["span"] = k;
    o["kind"] = spans[k].Kind;
    o["start"] = spans[k].Start;
    o["end"] = spans[k].End;
    out += json::serialize(o);
    out += '\n';
  }
  json::object o;
  o["code"] = json::string(state.CodeBuffer->Bytes());
  o["host"] = json::string(state.HostBuffer->Bytes());
  out += json::serialize(o);
  out += '\n';
  return out;
}

int RunFormat(int argc, char** argv) {
  FormatSettingsArgs settings_args;
  bool regions = false;
  std::vector<char*> input_args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (TakeFormatSettingsArg(arg, settings_args)) {
      continue;
    } else if (arg == "--core") {
      // The core alone is the only mode until the whole pipeline lands.
    } else if (arg == "--regions") {
      regions = true;
    } else if (arg.rfind("--", 0) == 0 && arg.rfind("--php=", 0) != 0) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      input_args.push_back(argv[i]);
    }
  }
  if (input_args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Input input;
  if (int code =
          ReadInput("format", static_cast<int>(input_args.size()), input_args.data(), &input)) {
    return code;
  }
  std::optional<format::DocumentFormatSettings> built =
      BuildSettingsFromArgs(settings_args, base::AbsoluteCleanPath(input.path));
  if (!built) return 2;
  format::FormatOptions options = *built->layout;
  format::NormalizeFormatOptions(options);
  const format::FormatSettings& settings = *built->settings;
  const std::string indent_unit =
      settings.InsertSpaces ? std::string(static_cast<size_t>(settings.IndentSize), ' ') : "\t";

  auto text = std::make_shared<const std::string>(NormalizeLineBreaks(std::move(input.text)));
  parsecache::ParseOptions parse_options;
  parse_options.version = input.version != 0 ? input.version : lexer::kPhpNewest;
  int rc = 0;
  std::string out;
  // The printers recurse with the tree: the analysis threads' large stack.
  RunOnAnalysisStack([&] {
    parsecache::ParsedFilePtr parsed = parsecache::ParseText(text, parse_options);
    if (!parsed->errors.empty()) {
      for (const auto& e : parsed->errors) {
        std::fprintf(stderr, "%s:%d: %s\n", input.path.c_str(),
                     e.Position ? e.Position->StartLine : 0, e.Message.c_str());
      }
      rc = 1;
      return;
    }
    format::php::FormatState state = format::php::NewFormatState(*text, indent_unit, options);
    state.Settings = &settings;
    format::php::FormatRoot(state, *text, parsed->root);
    std::string result = format::php::FinalPass(state);
    out = regions ? RegionsJson(state) : std::move(result);
  });
  if (rc != 0) return rc;
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(format,
                  "[--config=JSON] [--options=JSON] [--root=DIR] [--php=NN] [--core] "
                  "[--regions] FILE",
                  RunFormat);

}  // namespace phpq::tools
