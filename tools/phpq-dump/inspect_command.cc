// phpq-dump inspect: the findings of one file's inspection run, one JSON
// object per finding in filing order; with --ranges the file's suppression
// ranges first.
#include <boost/json.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "command.h"
#include "inspect/run.h"
#include "inspect/suppression.h"
#include "large_stack.h"
#include "lexer/php_version.h"
#include "parsecache/parse_text.h"

namespace phpq::tools {
namespace {

// No project yet: only the PHP version.
class VersionOnlyWorkspace final : public inspect::WorkspaceView {
 public:
  explicit VersionOnlyWorkspace(std::string version) : version_(std::move(version)) {}
  std::string PHPVersion() const override { return version_; }
  symbols::SymbolPtr LookupSymbol(std::string_view) const override { return nullptr; }
  symbols::SymbolPtr LookupSymbolByShortName(std::string_view) const override { return nullptr; }
  void MembersByOwner(std::string_view, std::vector<symbols::SymbolPtr>*) const override {}
  std::vector<symbols::SymbolPtr> All() const override { return {}; }
  int64_t Len() const override { return 0; }
  std::vector<symbols::SymbolPtr> LookupGlobalVariable(std::string_view) const override {
    return {};
  }
  std::vector<symbols::SymbolPtr> SymbolsForFile(std::string_view) const override { return {}; }
  inspect::UsageCounts UsageCountersOf(std::string_view) const override { return {}; }

 private:
  std::string version_;
};

int Usage(const char* why) {
  std::fprintf(stderr, "phpq-dump inspect: %s\n", why);
  std::fprintf(stderr,
               "usage: phpq-dump inspect [--level=N] [--settings=JSON] [--php=X.Y] [--ranges] "
               "FILE\n");
  return 2;
}

// X.Y with one-digit parts: the version text and the lexer's level.
bool ParseVersion(std::string_view text, int* level) {
  if (text.size() != 3 || text[1] != '.' || text[0] < '5' || text[0] > '9' || text[2] < '0' ||
      text[2] > '9') {
    return false;
  }
  *level = (text[0] - '0') * 10 + (text[2] - '0');
  return *level >= lexer::kPhp56;
}

// {"level":"5","disabled":[...],"severity":{CODE:WORD}}; false with a
// message for anything else.
bool ReadSettings(std::string_view json, inspect::SettingsInput* in, std::string* error) {
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(json, ec);
  if (ec || !v.is_object()) {
    *error = "--settings: not a JSON object";
    return false;
  }
  const boost::json::object& o = v.get_object();
  if (const auto* level = o.if_contains("level")) {
    if (!level->is_string()) {
      *error = "--settings: level must be a string";
      return false;
    }
    in->level = std::string(level->get_string());
  }
  if (const auto* disabled = o.if_contains("disabled")) {
    if (!disabled->is_array()) {
      *error = "--settings: disabled must be a list of codes";
      return false;
    }
    for (const auto& code : disabled->get_array()) {
      if (!code.is_string()) {
        *error = "--settings: disabled must be a list of codes";
        return false;
      }
      in->disabled.emplace_back(code.get_string());
    }
  }
  if (const auto* severity = o.if_contains("severity")) {
    if (!severity->is_object()) {
      *error = "--settings: severity must map codes to words";
      return false;
    }
    for (const auto& [code, word] : severity->get_object()) {
      if (!word.is_string()) {
        *error = "--settings: severity must map codes to words";
        return false;
      }
      in->severity.emplace_back(std::string(code), std::string(word.get_string()));
    }
  }
  return true;
}

int RunInspect(int argc, char** argv) {
  inspect::SettingsInput settings_input;
  std::string level_arg, version = "", path;
  bool have_level = false, ranges = false;
  int lexer_level = lexer::kPhpNewest;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--level=")) {
      level_arg = std::string(arg.substr(8));
      have_level = true;
    } else if (arg.starts_with("--settings=")) {
      std::string error;
      if (!ReadSettings(arg.substr(11), &settings_input, &error)) return Usage(error.c_str());
    } else if (arg.starts_with("--php=")) {
      version = std::string(arg.substr(6));
      if (!ParseVersion(version, &lexer_level)) return Usage("--php: not a version X.Y");
    } else if (arg == "--ranges") {
      ranges = true;
    } else if (arg.starts_with("--") || !path.empty()) {
      return Usage("unknown argument");
    } else {
      path = std::string(arg);
    }
  }
  if (path.empty()) return Usage("no file");
  if (have_level) settings_input.level = level_arg;
  std::error_code fs_error;
  if (!std::filesystem::is_regular_file(path, fs_error)) {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", path.c_str());
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", path.c_str());
    return 2;
  }

  parsecache::ParseOptions options;
  options.version = lexer_level;
  const parsecache::ParsedFilePtr file = parsecache::ParseText(std::move(text), options);
  std::string out;
  RunOnAnalysisStack([&] {
    const std::shared_ptr<const inspect::InspectionSettings> project =
        inspect::BuildProjectSettings(settings_input);
    inspect::InspectionSettings run = *project;  // shares the project's maps
    run.Suppressions = inspect::BuildSuppressions(file->root, *file->text);
    if (ranges && run.Suppressions != nullptr) {
      for (const inspect::SuppressionRange& r : run.Suppressions->Ranges) {
        boost::json::object range;
        range["first_line"] = r.FirstLine;
        range["last_line"] = r.LastLine;
        range["all_codes"] = r.AllCodes;
        boost::json::array codes;
        if (r.Codes != nullptr) {
          for (const std::string& c : *r.Codes) codes.emplace_back(c);  // a set: sorted
        }
        range["codes"] = std::move(codes);
        boost::json::object line;
        line["suppression"] = std::move(range);
        out += boost::json::serialize(line);
        out += '\n';
      }
    }
    VersionOnlyWorkspace workspace(version);
    std::unique_ptr<inspect::FlowView> flow = inspect::NewInferFlowView();
    inspect::RunInput input;
    input.root = file->root;
    input.workspace = &workspace;
    input.file_path = path;
    input.settings = &run;
    input.text = *file->text;
    input.flow = flow.get();
    for (const inspect::DiagnosticRecord& d : inspect::RunInspections(input)) {
      boost::json::object o;
      o["code"] = d.Code;
      o["severity"] = d.Severity;
      o["message"] = d.Message;
      o["start_line"] = d.Pos ? d.Pos->StartLine : 0;
      o["end_line"] = d.Pos ? d.Pos->EndLine : 0;
      o["start_pos"] = d.Pos ? d.Pos->StartPos : 0;
      o["end_pos"] = d.Pos ? d.Pos->EndPos : 0;
      boost::json::array tags;
      for (int32_t t : d.Tags) tags.emplace_back(t);
      o["tags"] = std::move(tags);
      out += boost::json::serialize(o);
      out += '\n';
    }
  });
  std::fwrite(out.data(), 1, out.size(), stdout);
  return file->errors.empty() ? 0 : 1;
}

}  // namespace

PHPQ_DUMP_COMMAND(inspect, "[--level=N] [--settings=JSON] [--php=X.Y] [--ranges] FILE", RunInspect);

}  // namespace phpq::tools
