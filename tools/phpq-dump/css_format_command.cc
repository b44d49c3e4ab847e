// `phpq-dump css-format [--css=JSON] [--level=N] [--indent=N|tab] [--islands]
// [--repeat=N] [--out=DIR] FILE...`: the CSS formatter over style sheets.
// One FILE without --out: the result on stdout, byte for byte. With --out:
// result i (from 0) in DIR/i.css, a JSON line per file, then the totals with
// the time spent in FormatCss per repeat.
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "format/css/css_format.h"
#include "format/css/css_islands.h"
#include "format/formatconfig/format_blocks.h"
#include "format/formatconfig/formatting_config.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

// Formats style sheets and either writes a single result to stdout or stores numbered files with a
// report. The work runs in separate passes: parse the arguments, build the settings, load and
// optionally cut all inputs, format them as often as asked, then write. Keeping load and write
// apart from the formatting pass leaves disk access out of the measured time. The results vector
// runs parallel to the inputs, so index i means the same file throughout.
constexpr const char* kUsage =
    "usage: phpq-dump css-format [--css=JSON] [--level=N] [--indent=N|tab] [--islands] "
    "[--repeat=N] [--out=DIR] FILE...\n";

// Returns false both when the file cannot be opened and when the stream breaks.
bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return !in.bad();
}

// The whole text must be a number: "12x" stops after 2 of 3 characters and returns false. stoll
// throws on text without digits and on overflow, which the catch turns into false. *out may
// already hold the 12 by then, so callers must not use it after a failure.
bool ParseInt(const std::string& text, int64_t* out) {
  if (text.empty()) return false;
  size_t used = 0;
  try {
    *out = std::stoll(text, &used);
  } catch (...) {
    return false;
  }
  return used == text.size();
}

int RunCssFormat(int argc, char** argv) {
  std::string css_json, out_dir;
  int64_t level = 0;
  int64_t repeat = 1;
  std::string unit = "    ";
  bool islands = false;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    int64_t n = 0;
    if (arg.rfind("--css=", 0) == 0) {
      css_json = arg.substr(6);
    } else if (arg.rfind("--level=", 0) == 0) {
      if (!ParseInt(arg.substr(8), &level)) {
        std::fputs("phpq-dump: --level: expected an integer\n", stderr);
        return 2;
      }
    } else if (arg.rfind("--indent=", 0) == 0) {
      const std::string value = arg.substr(9);
      if (value == "tab") {
        // "tab" is matched before the numeric parse, which would reject it.
        unit = "\t";
      } else if (ParseInt(value, &n) && n >= 0 && n <= 64) {
        // n is 0 to 64 at this point; 0 gives an empty unit, so no indentation text at all.
        unit.assign(static_cast<size_t>(n), ' ');
      } else {
        std::fputs("phpq-dump: --indent: expected a count of spaces (0 to 64) or tab\n", stderr);
        return 2;
      }
    } else if (arg == "--islands") {
      islands = true;
    } else if (arg.rfind("--repeat=", 0) == 0) {
      if (!ParseInt(arg.substr(9), &repeat) || repeat < 1) {
        std::fputs("phpq-dump: --repeat: expected a positive integer\n", stderr);
        return 2;
      }
    } else if (arg.rfind("--out=", 0) == 0) {
      out_dir = arg.substr(6);
    } else if (arg.rfind("--", 0) == 0) {
      // The known options also begin with "--", so this catch-all has to come after them.
      std::fprintf(stderr, "phpq-dump: css-format: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  // Results on stdout carry no separator or name, so more than one file is accepted only with a
  // directory to write to.
  if (files.empty() || (files.size() > 1 && out_dir.empty())) {
    std::fputs(kUsage, stderr);
    if (files.size() > 1) std::fputs("phpq-dump: several files need --out=DIR\n", stderr);
    return 2;
  }
  auto settings = format::AcquireFormatOptions();
  if (!css_json.empty()) {
    // The option value is wrapped into a whole configuration text so that the ordinary parser can
    // read it: {} becomes {"css":{}}.
    auto config = format::ParseFormattingConfig("{\"css\":" + css_json + "}");
    // Two failures meet here: text that does not parse, which has an error message, and text that
    // parses but yields no css section.
    if (!config.has_value() || !config->css) {
      std::fprintf(stderr, "phpq-dump: --css: expected the css options object: %s\n",
                   config.has_value() ? "not an object" : config.error().message.c_str());
      return 2;
    }
    format::ApplyCssFormatOptions(*settings, *config->css);
  }
  struct Input {
    std::string path;
    format::css::CssIslands cut;
  };
  // Everything is read before anything is formatted, so an unreadable file ends the run with no
  // output written.
  std::vector<Input> inputs;
  for (const std::string& path : files) {
    std::string text;
    if (!ReadFile(path, &text)) {
      std::fprintf(stderr, "phpq-dump: cannot read %s\n", path.c_str());
      return 2;
    }
    Input input{path, {}};
    if (islands) {
      // The width passed is the unit's length in characters: 4 by default, 1 for a tab. The cut's
      // segments and positions belong to its css and go to FormatCss together with it.
      input.cut = format::css::CutPhpIslands(text, unit.size());
    } else {
      // Without --islands the text goes in whole, and segments and positions keep their default
      // values.
      input.cut.css = std::move(text);
    }
    inputs.push_back(std::move(input));
  }
  // Each repeat overwrites the same slots, so the output comes from the last pass.
  std::vector<std::string> results(inputs.size());
  std::chrono::nanoseconds spent{0};
  for (int64_t r = 0; r < repeat; ++r) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      const auto& cut = inputs[i].cut;
      // The clock covers the FormatCss call alone; storing the result happens after it stops.
      const auto start = std::chrono::steady_clock::now();
      auto [text, ok] =
          format::FormatCss(cut.css, level, unit, *settings, cut.segments, cut.positions);
      spent += std::chrono::steady_clock::now() - start;
      results[i] = std::move(text);
    }
  }
  // files is known not to be empty, so results[0] exists. No newline is added, and --repeat shows
  // no timing in this mode.
  if (out_dir.empty()) {
    std::fwrite(results[0].data(), 1, results[0].size(), stdout);
    return 0;
  }
  size_t total = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string out_path = out_dir + "/" + std::to_string(i) + ".css";
    std::ofstream out(out_path, std::ios::binary);
    out.write(results[i].data(), static_cast<std::streamsize>(results[i].size()));
    // A failed open leaves the stream in a failed state too, so this one test covers both open and
    // write.
    if (!out) {
      std::fprintf(stderr, "phpq-dump: cannot write %s\n", out_path.c_str());
      return 2;
    }
    total += results[i].size();
    json::object line;
    line["file"] = inputs[i].path;
    line["out"] = out_path;
    line["bytes"] = results[i].size();
    std::printf("%s\n", json::serialize(line).c_str());
  }
  json::object summary;
  summary["files"] = inputs.size();
  summary["bytes"] = total;
  // The mean time of one pass over all files: 300 ms spent over 3 repeats prints 100.
  summary["format_ms"] =
      std::chrono::duration<double, std::milli>(spent).count() / static_cast<double>(repeat);
  std::printf("%s\n", json::serialize(summary).c_str());
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(css - format,
                  "[--css=JSON] [--level=N] [--indent=N|tab] [--islands] [--repeat=N] "
                  "[--out=DIR] FILE...",
                  RunCssFormat);

}  // namespace phpq::tools
