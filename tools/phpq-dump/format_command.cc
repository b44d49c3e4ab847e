// `phpq-dump format [--config=JSON] [--options=JSON] [--root=DIR] [--php=NN]
// [--core] [--regions] FILE`: the file formatted as a formatting request
// formats it (FormatText: pre-passes, core, template blocks, final pass,
// post-pass, line endings), byte for byte; --core runs the PHP formatter
// core alone (statements, gaps, final pass); --regions prints the core's
// islands' regions, the language spans and both streams as JSON lines.
//
// `--edits`, `--range=L1:L2` (lines from 0, both included), `--on-type` and
// `--html=JSON` (the HTML request's "html", "js", "css" and "languageId";
// with --range its range request): the request's answer, one line per edit
// {"range":{"start":{"line":L,"character":C},"end":{...}},"newText":T}, a
// warning as {"warning":T}, then {"edits":N}.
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
#include "format/formatconfig/formatting_config.h"
#include "format/php/final_pass.h"
#include "format/php/format_state.h"
#include "format/php/format_text.h"
#include "format/php/statement_list.h"
#include "format_core_run.h"
#include "format_settings_args.h"
#include "input.h"
#include "large_stack.h"
#include "lexer/php_version.h"
#include "lsp/formatting/formatting.h"
#include "parsecache/parse_text.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

constexpr const char* kUsage =
    "usage: phpq-dump format [--config=JSON] [--options=JSON] [--root=DIR] [--php=NN] [--core] "
    "[--regions] FILE\n"
    "       phpq-dump format [--config=JSON] [--options=JSON] [--root=DIR] [--php=NN] "
    "--edits|--range=L1:L2|--on-type|--html=JSON FILE\n"
    "       phpq-dump format [--config=JSON] [--options=JSON] [--root=DIR] [--php=NN] "
    "[--out=DIR] [--repeat=N] FILE...\n";

// One file of the batch: its input and settings, filled once before the timing starts, and the
// outcome of the latest pass over it.
struct BatchFile {
  std::string path;
  std::shared_ptr<const std::string> text;  // line breaks normalised
  // A normalised copy of `layout`, read by the core alone; the whole pipeline gets `layout`
  // itself.
  format::FormatOptions options;
  std::optional<format::DocumentFormatSettings> settings;
  std::string indent_unit;
  std::shared_ptr<const format::FormatOptions> layout;
  std::string result;
  // Anything but 0 means that `result` is empty and must not be written out.
  size_t errors = 0;
};

// The whole pipeline, as a formatting request runs it.
void FormatWhole(BatchFile& f, int version) {
  format::php::FormatTextResult r = format::php::FormatText(
      *f.text, version != 0 ? version : lexer::kPhpNewest, *f.settings->settings, *f.layout);
  // On errors the result is replaced by an empty string, so nothing of an earlier pass or a
  // partial text stays behind.
  f.errors = r.errors.size();
  f.result = f.errors != 0 ? std::string() : std::move(r.text);
}

// Parses and formats the file with the core alone; the result stays in it.
void FormatOne(BatchFile& f, int version) {
  parsecache::ParseOptions parse_options;
  parse_options.version = version != 0 ? version : lexer::kPhpNewest;
  parsecache::ParsedFilePtr parsed = parsecache::ParseText(f.text, parse_options);
  f.errors = parsed->errors.size();
  // Cleared before the error check, so a file that does not parse ends with an empty result, as in
  // FormatWhole.
  f.result.clear();
  if (f.errors != 0) return;
  format::php::FormatState state = format::php::NewFormatState(*f.text, f.indent_unit, f.options);
  // A raw pointer into the settings that `f` owns, set before FormatRoot runs on the state.
  state.Settings = f.settings->settings.get();
  format::php::FormatRoot(state, *f.text, parsed->root);
  f.result = format::php::FinalPass(state);
}

// False for a directory or a missing path as well as for a failed read. An empty regular file
// succeeds with an empty text.
bool ReadWhole(const std::string& path, std::string* text) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Reads every file and builds its settings, then times the passes, then writes the results, so
// that only parsing and formatting fall inside the clock. Returns 2 when a file cannot be read or
// written or its settings cannot be built, 1 when some file has syntax errors, and 0 otherwise.
int RunBatch(const FormatSettingsArgs& settings_args, int version,
             const std::vector<std::string>& paths, const std::string& out_dir, int repeat,
             bool core) {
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
    // Counted before line breaks are normalised, so the throughput refers to the bytes read from
    // the file.
    bytes += text.size();
    f.text = std::make_shared<const std::string>(NormalizeLineBreaks(std::move(text)));
    // Settings are looked up by the absolute path, while the JSON line shows the path as it was
    // given.
    f.settings = BuildSettingsFromArgs(settings_args, base::AbsoluteCleanPath(f.path));
    if (!f.settings) return 2;
    f.layout = f.settings->layout;
    // Copied because normalising changes the options in place, and `layout` is shared and const.
    f.options = *f.settings->layout;
    format::NormalizeFormatOptions(f.options);
    const format::FormatSettings& s = *f.settings->settings;
    // With InsertSpaces and an IndentSize of 4 the unit is four spaces; otherwise it is one tab,
    // whatever the size.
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
  // Negative means that no pass has been timed yet, so the first pass is taken whatever it
  // measures.
  double best_ms = -1;
  // The printers recurse with the tree: the analysis threads' large stack.
  RunOnAnalysisStack([&] {
    // Each pass formats all the files again and overwrites their results; those of the last pass
    // are the ones written below.
    for (int pass = 0; pass < repeat; ++pass) {
      const auto start = std::chrono::steady_clock::now();
      for (BatchFile& f : files) core ? FormatOne(f, version) : FormatWhole(f, version);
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
    // The name follows the position among the arguments, not the number of successes: if the
    // second of three files has syntax errors, the folder gets 1.php and 3.php. Its line keeps a
    // null "out".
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
    // Compared with the text after its line breaks were normalised, not with the bytes on disk.
    o["changed"] = f.errors == 0 && f.result != *f.text;
    o["errors"] = f.errors;
    // A syntax error does not stop the loop: the remaining files are still written and reported,
    // and only the exit status remembers it.
    if (f.errors != 0) rc = 1;
    std::printf("%s\n", json::serialize(o).c_str());
  }
  // 5,000,000 bytes in 250 ms are 5 MB in 0.25 s, so 20 MB/s. A time of 0 gives 0 instead of a
  // division by zero.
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
  // Recorded rather than reported, since RunFormat looks at it only when the batch form applies.
  bool usage_error = false;
  bool regions = false;  // the one-file form's alone
  bool core = false;
  bool unknown_flag = false;  // left to the one-file form to refuse
};

// A first look at the arguments that prints no usage text itself. --out, --repeat or a second path
// selects the batch form; --core does not, since it exists in both forms.
BatchArgs ReadBatchArgs(int argc, char** argv) {
  BatchArgs a;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Tried first, so that the shared settings options never reach the unknown-flag branch below.
    if (TakeFormatSettingsArg(arg, a.settings)) continue;
    if (arg == "--core") {
      a.core = true;
      continue;
    }
    if (arg.rfind("--out=", 0) == 0) {
      a.out_dir = arg.substr(6);
      a.batch = true;
      // The flag only ever goes up: a later valid option does not clear an earlier error.
      a.usage_error = a.usage_error || a.out_dir.empty();
    } else if (arg.rfind("--repeat=", 0) == 0) {
      char* end = nullptr;
      const long n = std::strtol(arg.c_str() + 9, &end, 10);
      // An `end` still at the first character means there were no digits, and a nonzero *end means
      // trailing text, as in "12x". The range is tested on the long, before it is narrowed to int.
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
  // Two files are a batch even without --out or --repeat. They are then formatted and reported,
  // but written nowhere.
  if (a.paths.size() > 1) a.batch = true;
  return a;
}

// Three groups of lines in a fixed order: the regions, the language spans, then one object with
// both streams. Regions and spans are numbered separately, each from 0.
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

// The answer of a formatting request, as lines.
void PrintAnswer(const lsp::formatting::Answer& answer) {
  for (const lsp::formatting::Edit& e : answer.edits) {
    json::object o;
    o["range"] = json::object{
        {"start", json::object{{"line", e.start.line}, {"character", e.start.character}}},
        {"end", json::object{{"line", e.end.line}, {"character", e.end.character}}}};
    o["newText"] = e.new_text;
    std::printf("%s\n", json::serialize(o).c_str());
  }
  if (!answer.warning.empty()) {
    std::printf("%s\n", json::serialize(json::object{{"warning", answer.warning}}).c_str());
  }
  // Printed for an empty answer too, so the output ends with a count, {"edits":0} at the least.
  std::printf("{\"edits\":%zu}\n", answer.edits.size());
}

// "3:7" gives 3 and 7. A missing colon, an empty side, a reversed range such as "5:2" and trailing
// text as in "3:4:5" are refused. The outputs may already have been written when it returns false,
// so callers must not use them then.
bool ReadLineRange(std::string_view value, int64_t* first, int64_t* last) {
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) return false;
  // Copied into strings because strtoll needs a terminated text, which a view does not promise.
  const std::string a(value.substr(0, colon)), b(value.substr(colon + 1));
  char* end = nullptr;
  *first = std::strtoll(a.c_str(), &end, 10);
  if (a.empty() || *end != '\0') return false;
  *last = std::strtoll(b.c_str(), &end, 10);
  if (b.empty() || *end != '\0') return false;
  return *first >= 0 && *last >= *first;
}

// The HTML request's blocks from --html=JSON.
bool ReadHtmlBlocks(std::string_view text, lsp::formatting::HtmlRequestBlocks* blocks) {
  boost::system::error_code ec;
  json::value v = json::parse(text, ec);
  const json::object* o = ec ? nullptr : v.if_object();
  if (o == nullptr) {
    std::fputs("phpq-dump: format: --html: expected a JSON object\n", stderr);
    return false;
  }
  // Only these three blocks go to the configuration decoder. The languageId is no part of a
  // formatting configuration and is read separately below; other keys are ignored.
  json::object config;
  for (const char* key : {"html", "js", "css"}) {
    if (const json::value* b = o->if_contains(key)) config[key] = *b;
  }
  auto decoded = format::DecodeFormattingConfig(config);
  if (!decoded) {
    std::fprintf(stderr, "phpq-dump: format: --html: %s\n", decoded.error().message.c_str());
    return false;
  }
  blocks->html = decoded->html;
  blocks->js = decoded->js;
  blocks->css = decoded->css;
  // A languageId that is absent or not a string leaves the block's own default.
  if (const json::value* lang = o->if_contains("languageId"); lang && lang->is_string()) {
    blocks->language_id = std::string(lang->as_string());
  }
  return true;
}

// FormatText over FILE, or with a request flag the request's answer.
int RunRequest(int argc, char** argv) {
  FormatSettingsArgs settings_args;
  std::vector<char*> input_args;
  enum class Mode { kText, kEdits, kRange, kOnType } mode = Mode::kText;
  std::optional<std::string> html;
  int64_t first = 0, last = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (TakeFormatSettingsArg(arg, settings_args)) continue;
    if (arg == "--edits") {
      // Only replaces the default mode, so --edits next to --range or --on-type changes nothing,
      // whichever comes first. Between those two, the later one wins.
      if (mode == Mode::kText) mode = Mode::kEdits;
    } else if (arg == "--on-type") {
      mode = Mode::kOnType;
    } else if (arg.rfind("--range=", 0) == 0) {
      if (!ReadLineRange(std::string_view(arg).substr(8), &first, &last)) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      mode = Mode::kRange;
    } else if (arg.rfind("--html=", 0) == 0) {
      // Kept apart from the mode, because it combines with --range. Without a range the whole
      // document is formatted as HTML.
      html = arg.substr(7);
    } else if (arg.rfind("--", 0) == 0 && arg.rfind("--php=", 0) != 0) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      input_args.push_back(argv[i]);
    }
  }
  // There is no on-type form of the HTML request, so that pair is refused before anything is read.
  if (input_args.empty() || (html && mode == Mode::kOnType)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Input input;
  if (int code =
          ReadInput("format", static_cast<int>(input_args.size()), input_args.data(), &input)) {
    return code;
  }
  const std::string path = base::AbsoluteCleanPath(input.path);
  std::optional<format::DocumentFormatSettings> built = BuildSettingsFromArgs(settings_args, path);
  if (!built) return 2;
  lsp::formatting::HtmlRequestBlocks blocks;
  if (html && !ReadHtmlBlocks(*html, &blocks)) return 2;
  const int version = input.version != 0 ? input.version : lexer::kPhpNewest;
  int rc = 0;
  // The printers recurse with the tree: the analysis threads' large stack.
  RunOnAnalysisStack([&] {
    // Without a request flag the output is the formatted text itself, not a list of edits.
    if (mode == Mode::kText && !html) {
      format::php::FormatTextResult r =
          format::php::FormatText(input.text, version, *built->settings, *built->layout);
      if (r.has_errors) {
        for (const auto& e : r.errors) {
          std::fprintf(stderr, "%s:%d: %s\n", input.path.c_str(),
                       e.Position ? e.Position->StartLine : 0, e.Message.c_str());
        }
        rc = 1;
        return;
      }
      std::fwrite(r.text.data(), 1, r.text.size(), stdout);
      return;
    }
    // Borrows the settings and the layout from `built`, which lives until after the lambda has
    // run.
    const lsp::formatting::Document doc{input.text,          path,   version, built->settings.get(),
                                        built->layout.get(), nullptr};
    const lsp::formatting::Place start{first, 0}, end{last + 1, 0};
    lsp::formatting::Answer answer;
    if (html) {
      // When this returns false no formatter runs, and the answer is printed as it was
      // constructed.
      if (lsp::formatting::ApplyHtmlRequest(*built->settings, blocks)) {
        answer = mode == Mode::kRange ? lsp::formatting::FormatHtmlRange(doc, start, end)
                                      : lsp::formatting::FormatHtml(doc);
      }
    } else if (mode == Mode::kRange) {
      answer = lsp::formatting::FormatRange(doc, start, end);
    } else if (mode == Mode::kOnType) {
      answer = lsp::formatting::FormatOnType(doc);
    } else {
      answer = lsp::formatting::FormatDocument(doc);
    }
    PrintAnswer(answer);
  });
  return rc;
}

// Chooses among three forms: the batch, the request or whole-text form, and the core alone. The
// last two parse argv again themselves, so the first look decides the form and supplies arguments
// to the batch only.
int RunFormat(int argc, char** argv) {
  const BatchArgs batch = ReadBatchArgs(argc, argv);
  if (batch.batch) {
    // The request flags are unknown to the batch reader, so --edits with two files ends here with
    // the usage text.
    if (batch.usage_error || batch.unknown_flag || batch.regions || batch.paths.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    return RunBatch(batch.settings, batch.version, batch.paths, batch.out_dir, batch.repeat,
                    batch.core);
  }
  if (!batch.core && !batch.regions) return RunRequest(argc, argv);
  bool regions = false;
  std::string out;
  const int rc = RunFormatCore(
      "format", kUsage, argc, argv,
      [&](const std::string& flag) {
        if (flag == "--core") return true;
        // The assignment is also the return value: it notes the flag and reports it as recognised.
        if (flag == "--regions") return regions = true;
        return false;
      },
      [&](format::php::FormatState& state) {
        // The final pass runs for --regions as well, so the dump shows the state as that pass
        // leaves it.
        std::string result = format::php::FinalPass(state);
        out = regions ? RegionsJson(state) : std::move(result);
      });
  // Output is held back until the run has succeeded, so a failure prints nothing on stdout from
  // here.
  if (rc != 0) return rc;
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(format,
                  "[--config=JSON] [--options=JSON] [--root=DIR] [--php=NN] [--core] "
                  "[--regions] [--edits|--range=L1:L2|--on-type] [--html=JSON] FILE | "
                  "[--core] [--out=DIR] [--repeat=N] FILE...",
                  RunFormat);

}  // namespace phpq::tools
