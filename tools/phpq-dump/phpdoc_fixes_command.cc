// phpq-dump phpdoc-fixes: the PHPDoc quick fixes of a code-action request
// on FILE, with the file's diagnostics as the request's context and the
// whole file (or --range, lines and characters from 0) as its range; one
// protocol CodeAction a line. The root (--root, else the file's folder) is
// indexed first.
#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/paths.h"
#include "command.h"
#include "large_stack.h"
#include "lsp/diagnostics/phpdoc_fixes.h"
#include "lsp/diagnostics/pipeline.h"
#include "lsp/document_paths.h"
#include "parsecache/parse_text.h"
#include "project_workspace.h"

namespace phpq::tools {
namespace {

// Returns the exit code, so that a caller can print the reason and leave in one statement.
int Usage(const char* why) {
  std::fprintf(stderr, "phpq-dump phpdoc-fixes: %s\n", why);
  std::fprintf(stderr, "usage: phpq-dump phpdoc-fixes [--root=DIR] [--range=SL:SC-EL:EC] FILE\n");
  return 2;
}

bool ParseRange(std::string_view text, lsp::diagnostics::DocumentPosition* start,
                lsp::diagnostics::DocumentPosition* end) {
  long long sl, sc, el, ec;
  char tail;
  const std::string s(text);
  // The %c catches anything after the last number. "3:0-5:2" fills four fields and passes;
  // "3:0-5:2x" fills five and is refused, as is a text that stops short. The copy into a string is
  // needed because sscanf wants a terminated text, which a string_view does not promise.
  if (std::sscanf(s.c_str(), "%lld:%lld-%lld:%lld%c", &sl, &sc, &el, &ec, &tail) != 4) return false;
  if (sl < 0 || sc < 0 || el < sl || ec < 0) return false;
  *start = {sl, sc};
  *end = {el, ec};
  return true;
}

boost::json::object RangeJson(const lsp::diagnostics::DocumentPosition& s,
                              const lsp::diagnostics::DocumentPosition& e) {
  return {{"start", {{"line", s.line}, {"character", s.character}}},
          {"end", {{"line", e.line}, {"character", e.character}}}};
}

boost::json::object DiagnosticJson(const lsp::diagnostics::DocumentDiagnostic& d) {
  boost::json::object o;
  o["range"] = RangeJson(d.start, d.end);
  o["severity"] = d.severity;
  // The code is left out when empty; the other keys are written in every case.
  if (!d.code.empty()) o["code"] = d.code;
  o["source"] = d.source;
  o["message"] = d.message;
  return o;
}

int RunPhpDocFixes(int argc, char** argv) {
  std::string root, file;
  // Line -1 marks that no --range was given. ParseRange refuses negative lines, so the mark cannot
  // come from the command line. The real end is filled in once the text is parsed.
  lsp::diagnostics::DocumentPosition start, end{-1, 0};
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--root=")) {
      root = std::string(arg.substr(7));
      if (root.empty()) return Usage("--root: no directory");
    } else if (arg.starts_with("--range=")) {
      // ParseRange writes to start and end only after its checks pass.
      if (!ParseRange(arg.substr(8), &start, &end)) return Usage("--range: not SL:SC-EL:EC");
    } else if (arg.starts_with("--") || !file.empty()) {
      // A second file ends up here too, since file is already set.
      return Usage("unknown argument");
    } else {
      file = base::AbsoluteCleanPath(arg);
    }
  }
  if (file.empty()) return Usage("no file");
  std::error_code ec;
  std::string text;
  if (std::filesystem::is_regular_file(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } else {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", file.c_str());
    return 2;
  }
  // file is absolute by now, so its parent folder is a full path even when FILE was given as a
  // bare name.
  root = root.empty() ? std::filesystem::path(file).parent_path().string()
                      : base::AbsoluteCleanPath(root);
  auto opened = OpenProjectWorkspace(root, "");
  if (!opened) {
    std::fprintf(stderr, "phpq-dump: %s\n", opened.error().message.c_str());
    return 2;
  }
  const std::shared_ptr<workspace::Workspace> ws = *opened;
  std::string out;
  // The work uses this function's locals by reference, and out is written as soon as the call
  // returns.
  RunOnAnalysisStack([&] {
    parsecache::ParseOptions options;
    // The version comes from the opened workspace, so the file is parsed as the version its
    // project is analysed for.
    options.version = ws->LexerPHPVersion();
    const parsecache::ParsedFilePtr parsed = parsecache::ParseText(std::move(text), options);
    // text has been moved from, so the parsed file holds the contents now. doc_text is a view into
    // it, and the input below keeps plain pointers to its tree and errors, so parsed must outlive
    // both.
    const std::string_view doc_text = *parsed->text;
    lsp::diagnostics::DiagnosticsInput in;
    in.workspace = ws.get();
    in.path = file;
    in.text = doc_text;
    in.tree = parsed->root;
    in.syntax_errors = &parsed->errors;
    const auto diagnostics = lsp::diagnostics::ComputeDiagnostics(in);
    // Lines count from 0, so the number of newlines is the index of the last line: "a\nb\n" has
    // two, which makes the end 2:0.
    if (end.line < 0)
      end = {static_cast<int64_t>(std::count(doc_text.begin(), doc_text.end(), '\n')), 0};
    std::vector<lsp::diagnostics::DocQuickFix> fixes;
    lsp::diagnostics::BuildPHPDocQuickFixes(doc_text, parsed->root, start, end, diagnostics,
                                            &fixes);
    const std::string uri = lsp::PathToUri(file);
    for (const auto& fix : fixes) {
      boost::json::object action;
      action["title"] = fix.title;
      action["kind"] = "quickfix";
      // A fix tied to no diagnostic gets no "diagnostics" key rather than an empty list.
      if (!fix.diagnostics.empty()) {
        boost::json::array list;
        for (const auto& d : fix.diagnostics) list.push_back(DiagnosticJson(d));
        action["diagnostics"] = std::move(list);
      }
      boost::json::array edits;
      edits.push_back(
          {{"range", RangeJson(fix.edit.start, fix.edit.end)}, {"newText", fix.edit.new_text}});
      // The protocol's edit maps a document's URI to its list of text edits. Each fix here has one
      // edit, in the one file.
      boost::json::object changes;
      changes[uri] = std::move(edits);
      action["edit"] = {{"changes", std::move(changes)}};
      out += boost::json::serialize(action);
      out += '\n';
    }
  });
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(phpdoc - fixes, "[--root=DIR] [--range=SL:SC-EL:EC] FILE", RunPhpDocFixes);

}  // namespace phpq::tools
