// phpq-dump diagnostics: the list the server publishes for each FILE, in
// report order, one JSON object per diagnostic, then a summary. The root
// (--root, else the first FILE's folder) is indexed as the server indexes
// it; --settings are the initialization options, --php and --level replace
// their version and level; --show-settings first prints what applies to
// the root. A file outside the root, or excluded (built-in declarations,
// vendor files while vendor diagnostics are off), prints nothing.
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/paths.h"
#include "command.h"
#include "inspect/settings.h"
#include "large_stack.h"
#include "lsp/diagnostics/pipeline.h"
#include "lsp/document_paths.h"
#include "lsp/projects/document_fingerprints.h"
#include "lsp/projects/project_rules.h"
#include "lsp/session/session_settings.h"
#include "parsecache/parse_text.h"
#include "project_workspace.h"
#include "stubs/stub_dir.h"
#include "workspace/include_path_index.h"

namespace phpq::tools {
namespace {

// Runs the server's publishing code over files on disk and prints what it would have sent. The
// runner reads the files, applies the settings with the command line's overrides, opens one
// workspace for the root, then parses and publishes each file in turn. DumpEnv stands in for the
// server: it answers the pipeline's questions about roots, exclusions and settings, and keeps the
// list it is given in sent. The runner empties that list before each file and turns it into JSON
// afterwards. Output gathers in one string and is written at the end.
int Usage(const char* why) {
  std::fprintf(stderr, "phpq-dump diagnostics: %s\n", why);
  std::fprintf(stderr,
               "usage: phpq-dump diagnostics [--php=X.Y] [--level=N|max] [--settings=JSON] "
               "[--root=DIR] [--show-settings] FILE...\n");
  return 2;
}

// The regular-file test refuses directories, which some platforms let a stream open. With the
// error_code overload a missing path gives false instead of an exception.
bool ReadWholeFile(const std::string& path, std::string* text) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return false;
  text->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The server's side of publication for one indexed root: the root is the
// one folder, and every file under it is open in it.
class DumpEnv final : public lsp::diagnostics::PublishEnv {
 public:
  // The store is kept by reference and must outlive this object; the root is an own copy.
  DumpEnv(lsp::settings::SettingsStore& store, std::string root)
      : store_(store), root_(std::move(root)), stubs_(stubs::StubDirBesideProgram()) {}

  bool InWorkspaceFolders(std::string_view path) override {
    return lsp::projects::SameOrUnder(path, root_);
  }
  // A path outside the root is given its own parent directory, so it never counts as belonging to
  // the indexed root.
  std::string OpenDocumentRoot(std::string_view path) override {
    if (lsp::projects::SameOrUnder(path, root_)) return root_;
    return base::CleanPath(std::filesystem::path(path).parent_path().string());
  }
  // There are two separate grounds: a path under the stub directory is excluded whatever the
  // settings say, and a vendor path only while vendor diagnostics are off. With no stub directory
  // the first test is skipped.
  bool IsDiagnosticsExcluded(std::string_view path) override {
    if (!stubs_.empty() && lsp::projects::SameOrUnder(path, base::AbsoluteCleanPath(stubs_))) {
      return true;
    }
    return !store_.Current()->diagnostics_enable_vendor && lsp::IsVendorPath(path);
  }
  std::shared_ptr<const inspect::InspectionSettings> InspectionConfigFor(
      std::string_view root) override {
    return store_.InspectionConfigFor(root);
  }
  // enabled is optional, and unset counts as off. fixes is a local copy, so its list can be moved
  // out.
  lsp::diagnostics::CodeFixSwitch CodeFixSettingsFor(std::string_view root) override {
    lsp::settings::CodeFixSettings fixes = store_.CodeFixSettingsFor(root);
    return {fixes.enabled.value_or(false), std::move(fixes.disabled_fixes)};
  }
  // Keeps the list instead of sending it. It replaces the earlier content, so after several calls
  // only the last list remains.
  void Send(std::string_view, const std::vector<lsp::diagnostics::DocumentDiagnostic>& list) {
    sent = list;
  }

  // Holds its content until the next Send or clear. A file for which nothing is sent leaves it
  // untouched, which is why the caller has to clear it first.
  std::vector<lsp::diagnostics::DocumentDiagnostic> sent;

 private:
  lsp::settings::SettingsStore& store_;
  const std::string root_;
  const std::string stubs_;
};

// The version comes from the caller and not from the store, because --php may have replaced the
// store's answer.
boost::json::object SettingsJson(lsp::settings::SettingsStore& store, const std::string& root,
                                 const std::string& version) {
  const auto config = store.InspectionConfigFor(root);
  const lsp::settings::CodeFixSettings fixes = store.CodeFixSettingsFor(root);
  boost::json::object o;
  o["root"] = root;
  o["php_version"] = version;
  boost::json::array paths;
  for (const std::string& p : store.IncludePathsFor(root)) paths.emplace_back(p);
  o["include_paths"] = std::move(paths);
  o["level"] = inspect::LevelString(config->Level);
  boost::json::array disabled;
  // The disabled codes and the severity overrides may both be unset. They then print as an empty
  // array and an empty object, so the keys are there in either case.
  if (config->DisabledCodes) {
    for (const std::string& code : *config->DisabledCodes) disabled.emplace_back(code);
  }
  o["disabled_rules"] = std::move(disabled);
  boost::json::object severities;
  if (config->SeverityOverrides) {
    for (const auto& [code, severity] : *config->SeverityOverrides) severities[code] = severity;
  }
  o["rule_severities"] = std::move(severities);
  boost::json::array disabled_fixes;
  for (const std::string& fix : fixes.disabled_fixes) disabled_fixes.emplace_back(fix);
  o["code_fixes"] = {{"enabled", fixes.enabled.value_or(false)},
                     {"disabled", std::move(disabled_fixes)}};
  return o;
}

boost::json::object DiagnosticJson(const std::string& file,
                                   const lsp::diagnostics::DocumentDiagnostic& d) {
  boost::json::object o;
  o["file"] = file;
  o["range"] = {{"start", {{"line", d.start.line}, {"character", d.start.character}}},
                {"end", {{"line", d.end.line}, {"character", d.end.character}}}};
  o["severity"] = d.severity;
  // code and tags are left out when empty, so a reader of these lines has to allow for their
  // absence.
  if (!d.code.empty()) o["code"] = d.code;
  o["source"] = d.source;
  o["message"] = d.message;
  if (!d.tags.empty()) {
    boost::json::array tags;
    for (int64_t t : d.tags) tags.emplace_back(t);
    o["tags"] = std::move(tags);
  }
  return o;
}

// Cheap checks come first: arguments, readable files and the root directory are settled before the
// workspace is opened. Failures up to and including that opening return 2 with nothing on stdout.
int RunDiagnostics(int argc, char** argv) {
  std::string version, level, settings_json, root;
  // Kept apart from the text so that "--level=" with an empty value still replaces the configured
  // level.
  bool have_level = false, show_settings = false;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--php=")) {
      version = std::string(arg.substr(6));
      if (version.empty()) return Usage("--php: no version");
    } else if (arg.starts_with("--level=")) {
      level = std::string(arg.substr(8));
      have_level = true;
    } else if (arg.starts_with("--settings=")) {
      settings_json = std::string(arg.substr(11));
      boost::system::error_code ec;
      // This parse only checks the shape, so that a mistake is reported at once; the raw text is
      // what gets applied later. Without --settings that text stays empty.
      const boost::json::value v = boost::json::parse(settings_json, ec);
      if (ec || !v.is_object()) return Usage("--settings: not a JSON object");
    } else if (arg.starts_with("--root=")) {
      root = std::string(arg.substr(7));
      if (root.empty()) return Usage("--root: no directory");
    } else if (arg == "--show-settings") {
      show_settings = true;
    } else if (arg.starts_with("--")) {
      return Usage("unknown argument");
    } else {
      files.push_back(base::AbsoluteCleanPath(arg));
    }
  }
  if (files.empty()) return Usage("no file");
  // texts[i] belongs to files[i]; the publishing loop relies on the two having the same order.
  std::vector<std::string> texts(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!ReadWholeFile(files[i], &texts[i])) {
      std::fprintf(stderr, "phpq-dump: cannot read %s\n", files[i].c_str());
      return 2;
    }
  }
  // With no --root, /p/src/a.php makes /p/src the root. A further file in /p/lib is then outside
  // it and prints no diagnostics.
  root = root.empty() ? std::filesystem::path(files.front()).parent_path().string()
                      : base::AbsoluteCleanPath(root);
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    std::fprintf(stderr, "phpq-dump: not a directory: %s\n", root.c_str());
    return 2;
  }

  lsp::session::SessionState state;
  // The options go in first, so that the level from the command line overwrites theirs and the
  // version lookup below already sees them.
  lsp::session::ApplyInitializationOptions(state, settings_json, false);
  lsp::settings::SettingsStore& store = state.settings();
  if (have_level)
    store.Update([&](lsp::settings::SessionSettings& s) { s.diagnostics_level = level; });
  // Asked only when --php gave nothing, so the flag wins over the settings.
  if (version.empty()) version = store.PhpVersionFor(root);
  auto opened = OpenProjectWorkspace(root, version);
  if (!opened) {
    std::fprintf(stderr, "phpq-dump: %s\n", opened.error().message.c_str());
    return 2;
  }
  const std::shared_ptr<workspace::Workspace> ws = *opened;
  // The include path index is loaded and attached only when paths are configured for this root,
  // and before the first file is published.
  if (const std::vector<std::string> paths = store.IncludePathsFor(root); !paths.empty()) {
    ws->SetIncludePathSymbols(workspace::LoadIncludePathIndex(paths).outside.index);
  }

  std::string out;
  if (show_settings) {
    out += boost::json::serialize(SettingsJson(store, root, version));
    out += '\n';
  }
  DumpEnv env(store, root);
  size_t count = 0;
  // The clock starts after the workspace is open, so ms covers parsing, publishing and building
  // the JSON but not the indexing.
  const auto started = std::chrono::steady_clock::now();
  // The lambda works on the locals by reference, and out and count are read right after this call,
  // so the work has to be finished when it returns.
  RunOnAnalysisStack([&] {
    for (size_t i = 0; i < files.size(); ++i) {
      parsecache::ParseOptions options;
      options.version = ws->LexerPHPVersion();
      // The text is moved into the parse, so texts[i] must not be read afterwards; the document
      // takes its text from parsed. parsed must also stay alive through the publish call, since
      // doc points at its error list.
      const parsecache::ParsedFilePtr parsed = parsecache::ParseText(std::move(texts[i]), options);
      lsp::diagnostics::DocumentToDiagnose doc;
      doc.uri = lsp::PathToUri(files[i]);
      doc.path = files[i];
      doc.text = *parsed->text;
      doc.tree = parsed->root;
      doc.syntax_errors = &parsed->errors;
      // Only a file with syntax errors is compared with the symbols the workspace holds for it. If
      // the broken parse would lose declarations, the document is marked with skip_deep; a file
      // without errors keeps the default.
      if (!parsed->errors.empty()) {
        doc.skip_deep =
            lsp::projects::WouldDropDeclarations(files[i], *parsed, ws->SymbolsForFile(files[i]));
      }
      env.sent.clear();
      lsp::diagnostics::PublishDocumentDiagnostics(env, ws, doc);
      for (const auto& d : env.sent) {
        out += boost::json::serialize(DiagnosticJson(files[i], d));
        out += '\n';
      }
      count += env.sent.size();
    }
  });
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  boost::json::object summary;
  summary["files"] = files.size();
  summary["diagnostics"] = count;
  // The cast drops the fraction, so 12.9 ms prints as 12.
  summary["ms"] = static_cast<int64_t>(ms);
  out += boost::json::serialize(summary);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(diagnostics,
                  "[--php=X.Y] [--level=N|max] [--settings=JSON] [--root=DIR] [--show-settings] "
                  "FILE...",
                  RunDiagnostics);

}  // namespace phpq::tools
