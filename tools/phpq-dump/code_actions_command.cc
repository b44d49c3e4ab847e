// phpq-dump code-actions: the code actions as the language server answers
// them.
//   phpq-dump code-actions [--only=KIND,...] [--diagnostics=cached|none]
//                          ROOT FILE --range=L:C-L:C...
// ROOT is opened and indexed first; FILE's diagnostics are computed as the
// server publishes them (cached, the default; none passes no diagnostics)
// and those overlapping each range go with its request. One line per
// range: {"range":"L:C-L:C","result":[...]}, the actions exactly as sent.
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "large_stack.h"
#include "lsp/diagnostics/code_actions.h"
#include "lsp/diagnostics/pipeline.h"
#include "lsp/document_paths.h"
#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "lsp/session/document_handlers.h"
#include "lsp/session/session_settings.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] =
    "usage: phpq-dump code-actions [--only=KIND,...] [--diagnostics=cached|none] ROOT FILE "
    "--range=L:C-L:C...\n";

// Prints the reason, the offending argument and the usage text to stderr, then returns 2, so a
// caller can write "return Usage(...)" and end the command with the usage exit code.
int Usage(const char* why, const std::string& what) {
  std::fprintf(stderr, "phpq-dump code-actions: %s %s\n%s", why, what.c_str(), kUsage);
  return 2;
}

// Accepts one to nine ASCII digits and nothing else: no sign, no blanks. Nine digits give at most
// 999999999, so the sum can't overflow an int64_t. out is written only on success.
bool ParseNumber(std::string_view s, int64_t* out) {
  if (s.empty() || s.size() > 9) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

bool ParsePosition(std::string_view s, lsp::Position* out) {
  const size_t colon = s.find(':');
  return colon != std::string_view::npos && ParseNumber(s.substr(0, colon), &out->line) &&
         ParseNumber(s.substr(colon + 1), &out->character);
}

// The first dash is always the separator, because ParseNumber takes no minus sign. "3:4-5:6" gives
// 3:4 and 5:6; "3:4-5:6-7:8" fails, since "6-7:8" is no number. The order of start and end isn't
// checked.
bool ParseRange(std::string_view s, lsp::Range* out) {
  const size_t dash = s.find('-');
  return dash != std::string_view::npos && ParsePosition(s.substr(0, dash), &out->start) &&
         ParsePosition(s.substr(dash + 1), &out->end);
}

bool Before(const lsp::Position& a, const lsp::Position& b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// Ranges that share a point, touching ends included.
bool Overlaps(const lsp::Range& a, const lsp::Range& b) {
  // With a = 1:0-1:5, a range starting at 1:5 overlaps and one starting at 1:6 doesn't. Counting
  // touching ends lets an empty range, such as a bare cursor at 1:5, still pick up the diagnostic
  // that ends there.
  return !Before(a.end, b.start) && !Before(b.end, a.start);
}

// The server's side of publication for one file: every file counts as in
// the folders and open in its own project.
class DumpEnv final : public lsp::diagnostics::PublishEnv {
 public:
  // Keeps a reference to the store, not a copy, so the settings must outlive this object.
  DumpEnv(lsp::settings::SettingsStore& store, std::string root)
      : store_(store), root_(std::move(root)) {}
  bool InWorkspaceFolders(std::string_view) override { return true; }
  std::string OpenDocumentRoot(std::string_view) override { return {}; }
  bool IsDiagnosticsExcluded(std::string_view) override { return false; }
  std::shared_ptr<const inspect::InspectionSettings> InspectionConfigFor(
      std::string_view root) override {
    return store_.InspectionConfigFor(root);
  }
  // A setting left unset counts as fixes switched off. The list of disabled fixes can be moved out
  // because fixes is a local that isn't used again.
  lsp::diagnostics::CodeFixSwitch CodeFixSettingsFor(std::string_view root) override {
    lsp::settings::CodeFixSettings fixes = store_.CodeFixSettingsFor(root);
    return {fixes.enabled.value_or(false), std::move(fixes.disabled_fixes)};
  }
  // Captures the list in place of sending it. Each call replaces the previous list, so sent holds
  // the last one published, and it stays empty if nothing is published.
  void Send(std::string_view, const std::vector<lsp::diagnostics::DocumentDiagnostic>& list) {
    sent = list;
  }
  std::vector<lsp::diagnostics::DocumentDiagnostic> sent;

 private:
  lsp::settings::SettingsStore& store_;
  const std::string root_;
};

// Parses the arguments, opens and indexes ROOT, computes FILE's diagnostics once, then answers the
// ranges in command-line order. Options and the two plain arguments may be mixed freely.
int RunCodeActions(int argc, char** argv) {
  std::vector<std::string> plain;
  std::vector<std::string> range_texts;
  std::vector<lsp::Range> ranges;
  std::vector<std::string> only;
  bool cached = true;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--only=")) {
      const std::string list = arg.substr(7);
      size_t start = 0;
      // For "a,b" the first pass takes "a" and moves start to 2, the second finds no comma, takes
      // "b" and stops. Empty entries are skipped, so "a,,b" gives the same two kinds. Repeated
      // --only options add to one list.
      while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string kind =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!kind.empty()) only.push_back(kind);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      if (only.empty()) return Usage("bad kind list", arg);
    } else if (arg.starts_with("--diagnostics=")) {
      const std::string mode = arg.substr(14);
      if (mode != "cached" && mode != "none") return Usage("bad diagnostics mode", arg);
      cached = mode == "cached";
    } else if (arg.starts_with("--range=")) {
      lsp::Range r;
      if (!ParseRange(arg.substr(8), &r)) return Usage("bad range", arg);
      ranges.push_back(r);
      // Keeps the range as typed, at the same index as its parsed form in ranges, so that the
      // output can echo it unchanged.
      range_texts.push_back(arg.substr(8));
    } else if (arg.starts_with("--")) {
      return Usage("unknown option", arg);
    } else {
      plain.push_back(arg);
    }
  }
  if (plain.size() != 2 || ranges.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(plain[0]);
  const std::string file = base::AbsoluteCleanPath(plain[1]);
  binser::RegisterTypeNames();

  lsp::session::SessionState state;
  lsp::session::ApplyInitializationOptions(state, "", false);
  lsp::DocumentStore documents;
  lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  // All roots are registered before the first project is started. kept holds the project handles
  // until the function returns, which is after CloseAll.
  std::vector<lsp::projects::ProjectPtr> kept;
  for (const std::string& r : lsp::projects::ExpandProjectRoots({root})) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  const lsp::projects::ProjectPtr project = projects.ProjectFor(file);
  // Comes after ProjectFor so that work started by that lookup is waited for too, before the file
  // is analysed.
  projects.Join();

  int rc = 0;
  const auto text = documents.ReadDocumentText(file);
  if (!text) {
    std::fprintf(stderr, "phpq-dump code-actions: cannot read %s\n", file.c_str());
    rc = 2;
  } else {
    std::vector<lsp::Diagnostic> file_diagnostics;
    // A return inside the lambda leaves only the lambda. With --diagnostics=none, no project or a
    // failed parse, file_diagnostics stays empty and the ranges are still answered.
    RunOnAnalysisStack([&] {
      if (!cached || !project) return;
      const parsecache::ParsedFilePtr parsed =
          lsp::lookups::ParseDocument(project.get(), file, **text);
      if (parsed == nullptr) return;
      DumpEnv env(state.settings(), project->ProjectRoot());
      lsp::diagnostics::DocumentToDiagnose doc;
      doc.uri = lsp::PathToUri(file);
      doc.path = file;
      doc.text = **text;
      // The tree and the error list belong to parsed, which therefore has to stay alive until
      // PublishDocumentDiagnostics returns.
      doc.tree = parsed->root;
      doc.syntax_errors = &parsed->errors;
      lsp::diagnostics::PublishDocumentDiagnostics(env, project, doc);
      for (const auto& d : env.sent) file_diagnostics.push_back(lsp::session::ToProtocol(d));
    });
    const lsp::lookups::LookupEnv env{&projects, &documents, {}};
    std::string out;
    for (size_t i = 0; i < ranges.size(); ++i) {
      lsp::CodeActionParams params;
      params.text_document.uri = lsp::PathToUri(file);
      params.range = ranges[i];
      params.context.only = only;
      for (const lsp::Diagnostic& d : file_diagnostics)
        if (Overlaps(d.range, ranges[i])) params.context.diagnostics.push_back(d);
      std::vector<lsp::CodeAction> actions;
      RunOnAnalysisStack(
          [&] { actions = lsp::diagnostics::CodeActionsFor(env, &documents, params); });
      // The range text goes in without JSON escaping because ParseRange let through only digits,
      // colons and dashes.
      out += "{\"range\":\"" + range_texts[i] +
             "\",\"result\":" + lsp::diagnostics::CodeActionsJson(actions) + "}\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }
  // Reached on the unreadable-file path as well, which is why that path sets rc instead of
  // returning early.
  projects.Stop();
  projects.Join();
  projects.CloseAll();
  return rc;
}

}  // namespace

// The argument text here and kUsage are separate literals, so a new option has to be added to
// both.
PHPQ_DUMP_COMMAND(code - actions,
                  "[--only=KIND,...] [--diagnostics=cached|none] ROOT FILE --range=L:C-L:C...",
                  RunCodeActions);

}  // namespace phpq::tools
