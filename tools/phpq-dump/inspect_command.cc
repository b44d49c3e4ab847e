// phpq-dump inspect: the findings of one file's inspection run, one JSON
// object per finding in filing order; with --ranges the file's suppression
// ranges first. Without --project FILE is inspected alone: an open document
// of an empty project with the program's built-ins. With --project=DIR each
// FILE is inspected in its project: the project indexed as the server
// indexes it (its files, DIR/vendor's packages, the program's built-ins),
// the file's type graph over it, and every finding names its "file".
#include <boost/json.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "infer/infer_context.h"
#include "inspect/run.h"
#include "inspect/suppression.h"
#include "large_stack.h"
#include "lexer/php_version.h"
#include "lsp/diagnostics/inspect_views.h"
#include "parsecache/parse_text.h"
#include "stubs/stub_dir.h"
#include "stubs/stub_store.h"
#include "symbols/symbol_index.h"
#include "workspace/vendor_index.h"
#include "workspace/workspace.h"

namespace phpq::tools {
namespace {

// Returns the exit code, so that a caller can print the message and leave in one statement.
int Usage(const char* why) {
  std::fprintf(stderr, "phpq-dump inspect: %s\n", why);
  std::fprintf(stderr,
               "usage: phpq-dump inspect [--level=N] [--settings=JSON] [--php=X.Y] [--ranges] "
               "FILE\n"
               "       phpq-dump inspect --project=DIR [--vendor=DIR] [--stubs=DIR] [--as=PATH] "
               "[--level=N] [--settings=JSON] [--php=X.Y] [--unused-symbols] FILE...\n");
  return 2;
}

// X.Y with one-digit parts: the version text and the lexer's level.
bool ParseVersion(std::string_view text, int* level) {
  // "8.3" gives 8 * 10 + 3 = 83. The length test refuses "8" and "8.10". A text of the wrong shape
  // leaves the level untouched, but a well-formed version below kPhp56 is stored before false is
  // returned, so callers must not use the level after a failure.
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
  // The three keys are optional and other keys are ignored. Types are strict: {"level":5} is
  // refused, {"level":"5"} is accepted. When --settings is given more than once, a later level
  // replaces the earlier one, while disabled codes and severities are appended to those already
  // there. A failure can leave the input partly filled.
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

bool ReadWholeFile(const std::string& path, std::string* text) {
  std::error_code fs_error;
  // Folders are refused here, since opening one as a stream can succeed. An empty file is a
  // success with empty text.
  if (!std::filesystem::is_regular_file(path, fs_error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return false;
  text->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return !in.bad();
}

boost::json::object FindingJson(const inspect::DiagnosticRecord& d) {
  boost::json::object o;
  o["code"] = d.Code;
  o["severity"] = d.Severity;
  o["message"] = d.Message;
  // A finding without a position gets zeros, so that each record has the same keys.
  o["start_line"] = d.Pos ? d.Pos->StartLine : 0;
  o["end_line"] = d.Pos ? d.Pos->EndLine : 0;
  o["start_pos"] = d.Pos ? d.Pos->StartPos : 0;
  o["end_pos"] = d.Pos ? d.Pos->EndPos : 0;
  boost::json::array tags;
  for (int32_t t : d.Tags) tags.emplace_back(t);
  o["tags"] = std::move(tags);
  return o;
}

// An empty string means the option was not given. `version` is the X.Y text, already checked by
// RunInspect, and not the lexer's level.
struct ProjectOptions {
  std::string root, vendor, stubs, as_path, version;
  bool unused_symbols = false;  // the run's unused-symbol passes too
};

// The project as the server indexes it: the built-ins first, then the
// installed packages, then the project's own files with their references.
base::Result<std::shared_ptr<workspace::Workspace>> OpenProject(const ProjectOptions& o) {
  auto created = workspace::Workspace::CreateWithoutCache(o.root, o.version);
  if (!created) return std::unexpected(base::Wrap(created.error(), "opening the project"));
  std::shared_ptr<workspace::Workspace> ws = *created;
  // --stubs wins over the folder beside the program. When neither gives a folder, the project is
  // opened without built-ins and this is no error. A folder that fails to load is one.
  const std::string stub_dir = !o.stubs.empty() ? o.stubs : stubs::StubDirBesideProgram();
  if (!stub_dir.empty()) {
    binser::RegisterTypeNames();
    auto built = stubs::LoadStubIndex(stub_dir, ws->PHPVersion());
    if (!built) return std::unexpected(base::Wrap(built.error(), "loading the built-ins"));
    ws->SetStubSymbols(built->index);
  }
  // An explicit --vendor folder is indexed into a fresh index, and its edges are added in a second
  // step from what the first returned. Otherwise the project's own vendor folder is used if it
  // exists. A project without one, or whose build yields no index, goes on without packages.
  if (!o.vendor.empty()) {
    auto index = std::make_shared<symbols::SymbolIndex>();
    auto taken = workspace::IndexVendorDirectory(o.vendor, *index);
    if (!taken) return std::unexpected(base::Wrap(taken.error(), "indexing the packages"));
    workspace::AddVendorEdges(*taken, *index);
    ws->SetVendorSymbols(std::move(index));
  } else {
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::path(o.root) / "vendor", ec)) {
      auto build = workspace::BuildVendorIndex(o.root);
      if (!build) return std::unexpected(base::Wrap(build.error(), "indexing the packages"));
      if (build->index != nullptr) ws->SetVendorSymbols(std::move(build->index));
    }
  }
  // The default stop_token has no stop source, so this run cannot be cancelled.
  if (auto failed = ws->IndexProject(std::stop_token{}).error) {
    return std::unexpected(base::Wrap(*failed, "indexing the project"));
  }
  // References are finished separately from IndexProject, so the wait is needed before the
  // workspace is handed out. Without it, passes that ask where a symbol is used could miss uses.
  ws->ReferencesDone()->Wait();
  return ws;
}

int RunProject(const ProjectOptions& o, const std::vector<std::string>& files,
               const inspect::SettingsInput& settings_input) {
  std::error_code ec;
  if (!std::filesystem::is_directory(o.root, ec)) {
    std::fprintf(stderr, "phpq-dump: not a directory: %s\n", o.root.c_str());
    return 2;
  }
  if (!o.vendor.empty() && !std::filesystem::is_directory(o.vendor, ec)) {
    std::fprintf(stderr, "phpq-dump: not a directory: %s\n", o.vendor.c_str());
    return 2;
  }
  if (!o.stubs.empty() && !std::filesystem::is_directory(o.stubs, ec)) {
    std::fprintf(stderr, "phpq-dump: not a directory: %s\n", o.stubs.c_str());
    return 2;
  }
  // All files are read before the project is indexed, so a mistyped name fails at once and not
  // after the long part of the run.
  std::vector<std::string> texts(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!ReadWholeFile(files[i], &texts[i])) {
      std::fprintf(stderr, "phpq-dump: cannot read %s\n", files[i].c_str());
      return 2;
    }
  }
  auto opened = OpenProject(o);
  if (!opened) {
    std::fprintf(stderr, "phpq-dump: %s\n", opened.error().message.c_str());
    return 2;
  }
  const std::shared_ptr<workspace::Workspace> ws = *opened;
  const lsp::diagnostics::WorkspaceInspectView view(ws.get(), o.version);
  const std::shared_ptr<const inspect::InspectionSettings> project =
      inspect::BuildProjectSettings(settings_input);
  std::unique_ptr<inspect::FlowView> flow = inspect::NewInferFlowView();
  parsecache::ParseOptions options;
  options.version = ws->LexerPHPVersion();
  // The result is ignored because RunInspect has already refused a version that does not parse.
  // Without --php the level comes from the workspace.
  if (!o.version.empty()) ParseVersion(o.version, &options.version);
  bool syntax_errors = false;
  std::string out;
  for (size_t i = 0; i < files.size(); ++i) {
    // With --as the text of FILE is inspected under the other path, which is also the path printed
    // with the findings. RunInspect allows a single file in that case, as several would all claim
    // the same path.
    const std::string path = base::AbsoluteCleanPath(o.as_path.empty() ? files[i] : o.as_path);
    const parsecache::ParsedFilePtr file = parsecache::ParseText(std::move(texts[i]), options);
    if (!file->errors.empty()) syntax_errors = true;
    // A file the scan does not cover, or an unsaved buffer standing for
    // one, is indexed as an open document first.
    if (!o.as_path.empty() || !ws->IsFileKnown(path)) {
      ws->SetFileOpen(path, true);
      ws->UpdateEditedFile(path, file);
    }
    RunOnAnalysisStack([&] {
      const std::shared_ptr<const infer::TypeGraph> graph =
          infer::BuildTypeGraph(path, file->root, ws.get(), false);
      const lsp::diagnostics::TypeGraphView types(graph);
      // Each file works on its own copy, because suppressions belong to one file while the
      // project's settings are shared and const.
      inspect::InspectionSettings run = *project;
      run.Suppressions = inspect::BuildSuppressions(file->root, *file->text);
      // The input takes the addresses of the view, types, settings and flow, so these must live
      // until RunInspections has returned.
      inspect::RunInput input;
      input.root = file->root;
      input.workspace = &view;
      input.file_path = path;
      input.types = &types;
      input.settings = &run;
      input.text = *file->text;
      input.flow = flow.get();
      input.unused_symbol_passes = o.unused_symbols;
      for (const inspect::DiagnosticRecord& d : inspect::RunInspections(input)) {
        // Inside this loop `o` is the output line and hides the ProjectOptions parameter. "file"
        // is put in first and stays first, since the object keeps insertion order.
        boost::json::object o;
        o["file"] = path;
        for (auto& [k, v] : FindingJson(d)) o[k] = std::move(v);
        out += boost::json::serialize(o);
        out += '\n';
      }
    });
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Findings do not affect the exit code: 1 means that at least one file had syntax errors, and 0
  // that none had.
  return syntax_errors ? 1 : 0;
}

int RunInspect(int argc, char** argv) {
  inspect::SettingsInput settings_input;
  std::string level_arg, version = "";
  std::vector<std::string> files;
  ProjectOptions project;
  bool have_level = false, ranges = false, have_project = false;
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
    } else if (arg == "--unused-symbols") {
      project.unused_symbols = true;
    } else if (arg == "--ranges") {
      ranges = true;
    } else if (arg.starts_with("--project=")) {
      project.root = std::string(arg.substr(10));
      have_project = true;
    } else if (arg.starts_with("--vendor=")) {
      project.vendor = std::string(arg.substr(9));
    } else if (arg.starts_with("--stubs=")) {
      project.stubs = std::string(arg.substr(8));
    } else if (arg.starts_with("--as=")) {
      project.as_path = std::string(arg.substr(5));
    } else if (arg.starts_with("--")) {
      return Usage("unknown argument");
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) return Usage("no file");
  // Applied after the loop, so --level wins over a "level" in --settings in whichever order they
  // were given: --level=3 with {"level":"5"} runs at 3. The separate flag lets an empty --level=
  // count as given.
  if (have_level) settings_input.level = level_arg;
  if (have_project) {
    if (project.root.empty()) return Usage("--project: no directory");
    if (ranges) return Usage("--ranges: one file without --project");
    if (!project.as_path.empty() && files.size() != 1) return Usage("--as: exactly one FILE");
    project.version = version;
    return RunProject(project, files, settings_input);
  }
  // These options have no effect on a lone file, so they are refused and not silently ignored.
  if (!project.vendor.empty() || !project.stubs.empty() || !project.as_path.empty() ||
      project.unused_symbols) {
    return Usage("--vendor, --stubs, --as and --unused-symbols need --project");
  }
  if (files.size() != 1) return Usage("one FILE without --project");
  const std::string& path = files.front();
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", path.c_str());
    return 2;
  }

  // Without a project FILE stands alone: an open document of an empty
  // project with the program's built-ins, so that its own declarations and
  // PHP's are known.
  const char* tmp = std::getenv("TMPDIR");
  std::string alone_root =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/phpq-inspect-XXXXXX";
  // mkdtemp writes the chosen name over the six X characters, so it needs the string's own buffer,
  // and alone_root holds the real path afterwards. An unset or empty TMPDIR falls back to /tmp.
  if (::mkdtemp(alone_root.data()) == nullptr) {
    std::fprintf(stderr, "phpq-dump: cannot make a folder for the file: %s\n",
                 std::strerror(errno));
    return 2;
  }
  ProjectOptions alone;
  alone.root = alone_root;
  alone.version = version;
  auto opened = OpenProject(alone);
  std::error_code ec;
  // The folder serves just to open an empty project. It is removed before the result is checked,
  // so a failed opening leaves no folder behind either. With the error_code overload, a failed
  // removal does not throw and does not stop the inspection.
  std::filesystem::remove_all(alone_root, ec);
  if (!opened) {
    std::fprintf(stderr, "phpq-dump: %s\n", opened.error().message.c_str());
    return 2;
  }
  const std::shared_ptr<workspace::Workspace> ws = *opened;
  const std::string absolute = base::AbsoluteCleanPath(path);
  parsecache::ParseOptions options;
  options.version = lexer_level;
  const parsecache::ParsedFilePtr file = parsecache::ParseText(std::move(text), options);
  ws->SetFileOpen(absolute, true);
  ws->UpdateEditedFile(absolute, file);
  const lsp::diagnostics::WorkspaceInspectView workspace(ws.get(), version);
  std::string out;
  // The lambda works on the locals by reference and fills `out`, which is written after the call.
  RunOnAnalysisStack([&] {
    const std::shared_ptr<const inspect::InspectionSettings> project_settings =
        inspect::BuildProjectSettings(settings_input);
    inspect::InspectionSettings run = *project_settings;  // shares the project's maps
    run.Suppressions = inspect::BuildSuppressions(file->root, *file->text);
    // The ranges go into `out` before any finding. A file may have no suppressions at all, hence
    // the null test, and a range without a code set is printed with an empty "codes" list, so
    // "all_codes" has to be read along with it.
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
    const std::shared_ptr<const infer::TypeGraph> graph =
        infer::BuildTypeGraph(absolute, file->root, ws.get(), false);
    const lsp::diagnostics::TypeGraphView types(graph);
    std::unique_ptr<inspect::FlowView> flow = inspect::NewInferFlowView();
    inspect::RunInput input;
    input.root = file->root;
    input.workspace = &workspace;
    input.types = &types;
    input.file_path = path;
    input.settings = &run;
    input.text = *file->text;
    input.flow = flow.get();
    for (const inspect::DiagnosticRecord& d : inspect::RunInspections(input)) {
      out += boost::json::serialize(FindingJson(d));
      out += '\n';
    }
  });
  std::fwrite(out.data(), 1, out.size(), stdout);
  // As with a project, the code reports syntax errors in the file and not whether there were
  // findings.
  return file->errors.empty() ? 0 : 1;
}

}  // namespace

PHPQ_DUMP_COMMAND(inspect,
                  "[--level=N] [--settings=JSON] [--php=X.Y] [--ranges] FILE | --project=DIR "
                  "[--vendor=DIR] [--stubs=DIR] [--as=PATH] [--unused-symbols] [...] FILE...",
                  RunInspect);

}  // namespace phpq::tools
