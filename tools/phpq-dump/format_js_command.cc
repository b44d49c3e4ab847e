// `phpq-dump format-js [--config=JSON] [--options=JSON] [--root=DIR]
// [--level=N] FILE`: FILE's bytes as a script through the JavaScript
// formatter, with the settings a formatting request would build for FILE;
// its PHP islands are cut out and handed over as written. The formatted
// script and one line feed.
#include <algorithm>
#include <boost/json.hpp>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "command.h"
#include "format/formatconfig/document_settings.h"
#include "format/formatconfig/formatting_config.h"
#include "format/js/js_format.h"
#include "format/js/js_islands.h"
#include "format_settings_args.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

constexpr const char* kUsage =
    "usage: phpq-dump format-js [--config=JSON] [--options=JSON] [--root=DIR] [--level=N] "
    "FILE\n";

// Gives back the exit code, so callers can print and leave in one statement.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Unlike RunFormatCore, this passes the file's bytes on without NormalizeLineBreaks. It ends with
// 0 or 2; there is no separate code for syntax errors.
int RunFormatJs(int argc, char** argv) {
  FormatSettingsArgs settings_args;
  std::string file;
  int64_t level = 0;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (TakeFormatSettingsArg(arg, settings_args)) continue;
    if (arg.rfind("--level=", 0) == 0) {
      const std::string v = arg.substr(8);
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), level);
      // from_chars stops at the first character that is no digit, so "5x" is caught by the end
      // check and an overflowing number by ec. A minus sign does parse, hence the test below zero.
      if (v.empty() || ec != std::errc() || end != v.data() + v.size() || level < 0 ||
          level > 1000) {
        std::fputs("phpq-dump: --level: expected a number from 0 to 1000\n", stderr);
        return 2;
      }
    } else if (arg.rfind("--", 0) == 0 || !file.empty()) {
      return Usage();
    } else {
      file = arg;
    }
  }
  if (file.empty()) return Usage();
  std::string script;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "phpq-dump: cannot read %s\n", file.c_str());
      return 2;
    }
    std::ostringstream s;
    s << in.rdbuf();
    script = s.str();
  }
  // Made absolute only after reading, so the error above names the file as it was typed, while
  // BuildSettingsFromArgs gets the absolute path it requires.
  file = base::AbsoluteCleanPath(file);
  std::optional<format::DocumentFormatSettings> built = BuildSettingsFromArgs(settings_args, file);
  if (!built) return 2;
  const format::FormatSettings& settings = *built->settings;
  // Without tabs the unit is 1 to 64 spaces: a size of 2 gives 2, 0 or a negative size falls back
  // to 4, and 100 is cut to 64.
  const std::string unit =
      settings.InsertSpaces
          ? std::string(static_cast<size_t>(std::clamp<int64_t>(
                            settings.IndentSize > 0 ? settings.IndentSize : 4, 1, 64)),
                        ' ')
          : std::string("\t");

  // The regions and offsets describe this cut script, not the original bytes, so the three must be
  // passed on together.
  const format::js::CutScript cut = format::js::CutPhpIslands(script);
  const std::string out =
      format::FormatJavaScript(cut.script, level, unit, settings, cut.regions, cut.offsets).first;
  // Written by length, so a zero byte in the script does not end the output early.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(format - js, "[--config=JSON] [--options=JSON] [--root=DIR] [--level=N] FILE",
                  RunFormatJs);

}  // namespace phpq::tools
