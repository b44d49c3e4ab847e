// `phpq-dump format [--config=JSON] [--options=JSON] [--root=DIR] [--php=NN]
// [--core] [--regions] FILE`: the file formatted by the PHP formatter core
// (statements, gaps, final pass), byte for byte; --regions prints the
// islands' regions, the language spans and both streams as JSON lines.
//
// With several FILEs, --out=DIR or --repeat=N: each FILE is formatted in
// turn on one thread, the k-th one's result (counting from 1) written to
// DIR/k.php, and one JSON line per FILE
// {"file":P,"out":Q,"changed":B,"errors":N} (Q null without --out or when
// the file has syntax errors, N their count), then
// {"files":N,"bytes":B,"ms":X,"mb_per_s":Y}: the bytes read, and the time of
// parsing and formatting alone (no reading or writing), best of N passes.
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "command.h"
#include "format/formatconfig/format_options.h"
#include "format/php/final_pass.h"
#include "format/php/format_state.h"
#include "format/php/statement_list.h"
#include "format_core_run.h"
#include "format_settings_args.h"
#include "large_stack.h"
#include "lexer/php_version.h"
#include "parsecache/parse_text.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

constexpr const char* kUsage =
    "usage: phpq-dump format [--config=JSON] [--options=JSON] [--root=DIR] [--php=NN] [--core] "
    "[--regions] FILE\n"
    "       phpq-dump format [--config=JSON] [--options=JSON] [--root=DIR] [--php=NN] "
    "[--out=DIR] [--repeat=N] FILE...\n";

struct BatchFile {
  std::string path;
  std::shared_ptr<const std::string> text;  // line breaks normalised
  format::FormatOptions options;
  std::optional<format::DocumentFormatSettings> settings;
  std::string indent_unit;
  std::string result;
  size_t errors = 0;
};

// Parses and formats the file; the result stays in it.
void FormatOne(BatchFile& f, int version) {
  parsecache::ParseOptions parse_options;
  parse_options.version = version != 0 ? version : lexer::kPhpNewest;
  parsecache::ParsedFilePtr parsed = parsecache::ParseText(f.text, parse_options);
  f.errors = parsed->errors.size();
  f.result.clear();
  if (f.errors != 0) return;
  format::php::FormatState state = format::php::NewFormatState(*f.text, f.indent_unit, f.options);
  state.Settings = f.settings->settings.get();
  format::php::FormatRoot(state, *f.text, parsed->root);
  f.result = format::php::FinalPass(state);
}

bool ReadWhole(const std::string& path, std::string* text) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int RunBatch(const FormatSettingsArgs& settings_args, int version,
             const std::vector<std::string>& paths, const std::string& out_dir, int repeat) {
  std::vector<BatchFile> files(paths.size());
  size_t bytes = 0;
  for (size_t k = 0; k < paths.size(); ++k) {
    BatchFile& f = files[k];
    f.path = paths[k];
    std::string text;
    if (!ReadWhole(f.path, &text)) {
      std::fprintf(stderr, "phpq-dump: cannot read %s\n", f.path.c_str());
      return 2;
    }
    bytes += text.size();
    f.text = std::make_shared<const std::string>(NormalizeLineBreaks(std::move(text)));
    f.settings = BuildSettingsFromArgs(settings_args, base::AbsoluteCleanPath(f.path));
    if (!f.settings) return 2;
    f.options = *f.settings->layout;
    format::NormalizeFormatOptions(f.options);
    const format::FormatSettings& s = *f.settings->settings;
    f.indent_unit = s.InsertSpaces ? std::string(static_cast<size_t>(s.IndentSize), ' ') : "\t";
  }
  if (!out_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    if (ec) {
      std::fprintf(stderr, "phpq-dump: cannot make %s: %s\n", out_dir.c_str(),
                   ec.message().c_str());
      return 2;
    }
  }
  double best_ms = -1;
  // The printers recurse with the tree: the analysis threads' large stack.
  RunOnAnalysisStack([&] {
    for (int pass = 0; pass < repeat; ++pass) {
      const auto start = std::chrono::steady_clock::now();
      for (BatchFile& f : files) FormatOne(f, version);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      if (best_ms < 0 || ms < best_ms) best_ms = ms;
    }
  });
  int rc = 0;
  for (size_t k = 0; k < files.size(); ++k) {
    const BatchFile& f = files[k];
    json::object o;
    o["file"] = f.path;
    o["out"] = nullptr;
    if (f.errors == 0 && !out_dir.empty()) {
      const std::string target =
          (std::filesystem::path(out_dir) / (std::to_string(k + 1) + ".php")).string();
      std::ofstream out(target, std::ios::binary);
      out << f.result;
      if (!out) {
        std::fprintf(stderr, "phpq-dump: cannot write %s\n", target.c_str());
        return 2;
      }
      o["out"] = target;
    }
    o["changed"] = f.errors == 0 && f.result != *f.text;
    o["errors"] = f.errors;
    if (f.errors != 0) rc = 1;
    std::printf("%s\n", json::serialize(o).c_str());
  }
  const double mb_per_s = best_ms > 0 ? static_cast<double>(bytes) / 1e6 / (best_ms / 1e3) : 0.0;
  std::printf("{\"files\":%zu,\"bytes\":%zu,\"ms\":%.3f,\"mb_per_s\":%.2f}\n", files.size(), bytes,
              best_ms, mb_per_s);
  return rc;
}

// The batch form's arguments, when they ask for it.
struct BatchArgs {
  bool batch = false;
  FormatSettingsArgs settings;
  int version = 0;
  std::vector<std::string> paths;
  std::string out_dir;
  int repeat = 1;
  bool usage_error = false;
  bool regions = false;       // the one-file form's alone
  bool unknown_flag = false;  // left to the one-file form to refuse
};

BatchArgs ReadBatchArgs(int argc, char** argv) {
  BatchArgs a;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (TakeFormatSettingsArg(arg, a.settings) || arg == "--core") continue;
    if (arg.rfind("--out=", 0) == 0) {
      a.out_dir = arg.substr(6);
      a.batch = true;
      a.usage_error = a.usage_error || a.out_dir.empty();
    } else if (arg.rfind("--repeat=", 0) == 0) {
      char* end = nullptr;
      const long n = std::strtol(arg.c_str() + 9, &end, 10);
      a.usage_error = a.usage_error || end == arg.c_str() + 9 || *end != '\0' || n < 1 || n > 1000;
      a.repeat = static_cast<int>(n);
      a.batch = true;
    } else if (arg.rfind("--php=", 0) == 0) {
      char* end = nullptr;
      const long v = std::strtol(arg.c_str() + 6, &end, 10);
      a.usage_error = a.usage_error || end == arg.c_str() + 6 || *end != '\0' || v < 0 || v > 99;
      a.version = static_cast<int>(v);
    } else if (arg == "--regions") {
      a.regions = true;
    } else if (arg.rfind("--", 0) == 0) {
      a.unknown_flag = true;
    } else {
      a.paths.push_back(arg);
    }
  }
  if (a.paths.size() > 1) a.batch = true;
  return a;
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
  const BatchArgs batch = ReadBatchArgs(argc, argv);
  if (batch.batch) {
    if (batch.usage_error || batch.unknown_flag || batch.regions || batch.paths.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    return RunBatch(batch.settings, batch.version, batch.paths, batch.out_dir, batch.repeat);
  }
  bool regions = false;
  std::string out;
  const int rc = RunFormatCore(
      "format", kUsage, argc, argv,
      [&](const std::string& flag) {
        // The core alone is the only mode until the whole pipeline lands.
        if (flag == "--core") return true;
        if (flag == "--regions") return regions = true;
        return false;
      },
      [&](format::php::FormatState& state) {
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
                  "[--regions] FILE | [--out=DIR] [--repeat=N] FILE...",
                  RunFormat);

}  // namespace phpq::tools
