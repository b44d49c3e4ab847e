/*
 * Turns command-line arguments into one formatter run and hands the result to a callback.
 * RunFormatCore sorts the arguments, loads the file, builds its settings, normalises the text,
 * then parses and prints on a large stack. A stage that fails ends the run with a nonzero code
 * before the callback is reached, so the callback sees only a state whose text parsed without
 * errors. That state borrows the settings and lives no longer than the callback, which must copy
 * out what it wants to keep.
 */
#include "format_core_run.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "base/paths.h"
#include "format/formatconfig/format_options.h"
#include "format/php/statement_list.h"
#include "format_settings_args.h"
#include "input.h"
#include "large_stack.h"
#include "lexer/php_version.h"
#include "parsecache/parse_text.h"

namespace phpq::tools {
std::string NormalizeLineBreaks(std::string text) {
  // Most files have no carriage return: hand the text back uncopied.
  size_t cr = text.find('\r');
  if (cr == std::string::npos) return text;
  std::string out;
  // Each CR yields one "\n" and may swallow an LF, so the result never outgrows the input.
  out.reserve(text.size());
  size_t from = 0;
  while (cr != std::string::npos) {
    out.append(text, from, cr - from);
    out += '\n';
    from = cr + 1;
    // Skipping the LF here makes a pair count once: "a\r\nb\rc" becomes "a\nb\nc". A CR that ends
    // the text leaves from equal to size, which find and append both accept.
    if (from < text.size() && text[from] == '\n') ++from;
    cr = text.find('\r', from);
  }
  out.append(text, from, std::string::npos);
  return out;
}

int RunFormatCore(const char* command, const char* usage, int argc, char** argv,
                  const std::function<bool(const std::string&)>& take_flag,
                  const std::function<void(format::php::FormatState&)>& then) {
  FormatSettingsArgs settings_args;
  std::vector<char*> input_args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (TakeFormatSettingsArg(arg, settings_args)) continue;
    // --php= is let through to input_args because ReadInput takes it together with FILE.
    if (arg.rfind("--", 0) == 0 && arg.rfind("--php=", 0) != 0) {
      if (take_flag(arg)) continue;
      std::fputs(usage, stderr);
      return 2;
    }
    input_args.push_back(argv[i]);
  }
  if (input_args.empty()) {
    std::fputs(usage, stderr);
    return 2;
  }
  Input input;
  if (int code =
          ReadInput(command, static_cast<int>(input_args.size()), input_args.data(), &input)) {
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
  // A return inside the lambda leaves only the lambda, so rc carries the outcome out.
  int rc = 0;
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
    then(state);
  });
  return rc;
}

}  // namespace phpq::tools
