// code_actions_bench [--root=DIR] [--positions=N] [--repeats=N]: indexes
// the project (Debian's wordpress by default) as the server does, then at N
// positions spread over its files (400 by default) times the code-action
// request on the open document with every group on and no diagnostics,
// first with its cached analyses dropped, then repeated on the unchanged
// document; beside
// them one parse of each file the positions lie in. Prints p50 and p99 in
// µs. --repeats times each repeated request that often (for a profile of
// the repeated path).
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "binser/type_names.h"
#include "lsp/diagnostics/code_actions.h"
#include "lsp/document_paths.h"
#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "lsp/text_positions.h"
#include "parsecache/parse_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures code-action requests against an indexed project. main() reads the flags and hands them
// to Run(), which opens and indexes the projects under the root, reads the PHP files, picks line
// starts spread over them and sends a first and then repeated requests at each. Time() yields one
// duration per call, a Samples object collects those of one kind, and Percentile() reduces them
// for printing. Indexing has to come before the requests, and the cached results of a document are
// dropped before its first request at each position.
struct Samples {
  const char* name;
  std::vector<double> us;
};

// Takes a copy, so sorting leaves the caller's samples in order. The index is p times the count,
// rounded down and capped at the last element: ten samples at 0.99 give index 9, the largest. No
// samples give 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The result of f is discarded, so a caller that needs it stores it through a captured reference.
// The steady clock keeps system time changes out of the measurement.
template <class F>
double Time(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

int Run(const std::string& root, size_t wanted, size_t repeats) {
  // Declared before projects, which is constructed with a reference to it, so that it is destroyed
  // after projects.
  phpq::lsp::DocumentStore documents;
  phpq::lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  std::vector<phpq::lsp::projects::ProjectPtr> kept;
  // One root can expand to several projects. Those that give no workspace are left out, and the
  // run fails only if none remains.
  for (const std::string& r : phpq::lsp::projects::ExpandProjectRoots({root})) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  // Stands between starting the projects and the first request, so that indexing work does not
  // compete with the timed calls.
  projects.Join();
  if (kept.empty()) {
    std::fprintf(stderr, "code_actions_bench: cannot open %s\n", root.c_str());
    return 2;
  }
  const phpq::lsp::lookups::LookupEnv env{&projects, &documents, {}};

  std::vector<std::string> files;
  std::error_code ec;
  // The error_code overloads report trouble without throwing. A failure to open the root or to
  // advance ends the walk with the files found so far.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".php")
      files.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting makes the same tree give the same positions on each
  // run.
  std::sort(files.begin(), files.end());
  // Line starts of every file, then an even spread of them.
  struct Position {
    // Index into both files and texts, which are filled in the same order.
    size_t file;
    int64_t line;
  };
  std::vector<std::string> texts;
  std::vector<Position> all;
  for (size_t f = 0; f < files.size(); ++f) {
    std::ifstream in(files[f], std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // This is the number of the last line, counted from zero, and not a count of lines, which is
    // why the loop below includes it.
    const int64_t lines =
        phpq::lsp::LineOf(texts.back(), static_cast<int64_t>(texts.back().size()));
    for (int64_t l = 0; l <= lines; ++l) all.push_back({f, l});
  }
  std::vector<Position> positions;
  // 10 000 line starts with 400 wanted give a step of 25. With only 100 line starts the step is 1
  // and all 100 are used, fewer than wanted. The lower bounds of 1 prevent a division by zero and
  // an endless loop.
  const size_t step = std::max<size_t>(1, all.size() / std::max<size_t>(1, wanted));
  for (size_t i = 0; i < all.size() && positions.size() < wanted; i += step)
    positions.push_back(all[i]);

  Samples first{"first request", {}}, repeated{"repeated request", {}},
      parse{"parse of the file", {}};
  size_t actions = 0;
  // files.size() is no valid index and stands for "no file yet", here and in open_file.
  size_t last_file = files.size();
  size_t open_file = files.size();
  for (const Position& p : positions) {
    const std::string& path = files[p.file];
    // Positions are ordered by file, so comparing with the previous one is enough to parse each
    // file once.
    if (p.file != last_file) {
      last_file = p.file;
      parse.us.push_back(Time([&] { (void)phpq::parsecache::ParseText(texts[p.file]); }));
    }
    phpq::lsp::CodeActionParams params;
    params.text_document.uri = phpq::lsp::PathToUri(path);
    const std::string& text = texts[p.file];
    const int64_t start = phpq::lsp::OffsetAt(text, p.line, 0);
    // The request is placed at the first character that is neither space nor tab. A blank line
    // stops at its newline, and npos, when only blanks remain in the text, is cut to the text's
    // size below.
    const size_t indent = text.find_first_not_of(" \t", static_cast<size_t>(start));
    params.range.start = {
        p.line, phpq::lsp::Utf16Column(text, static_cast<int64_t>(std::min(indent, text.size())))};
    // Equal ends make an empty range, a cursor without a selection.
    params.range.end = params.range.start;
    // Requests come for open documents: the text is the editor's.
    if (p.file != open_file) {
      // Just one document is open at a time. The check skips the first position, when there is
      // nothing to close.
      if (open_file < files.size()) documents.CloseDocument(files[open_file]);
      documents.StoreOpenText(path, text);
      open_file = p.file;
    }
    // Done for each position and outside the timer. Without it, a second position in the same file
    // could be answered from the analyses cached by the one before.
    documents.DropResultCaches(path);
    first.us.push_back(Time([&] {
      // Only first requests add to the total, so the printed number of actions does not depend on
      // repeats.
      actions += phpq::lsp::diagnostics::CodeActionsFor(env, &documents, params).size();
    }));
    for (size_t r = 0; r < repeats; ++r)
      repeated.us.push_back(
          Time([&] { (void)phpq::lsp::diagnostics::CodeActionsFor(env, &documents, params); }));
  }
  std::printf("%s: %zu files, %zu positions, %zu actions\n", root.c_str(), files.size(),
              positions.size(), actions);
  for (const Samples* s : {&first, &repeated, &parse})
    std::printf("  %-20s p50 %8.1f us  p99 %8.1f us  (%zu)\n", s->name, Percentile(s->us, 0.5),
                Percentile(s->us, 0.99), s->us.size());
  // Work is stopped and waited for before the projects are closed.
  projects.Stop();
  projects.Join();
  projects.CloseAll();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  phpq::binser::RegisterTypeNames();
  std::string root = "/usr/share/wordpress";
  size_t positions = 400;
  size_t repeats = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--root=")) {
      root = std::string(arg.substr(7));
    } else if (arg.starts_with("--positions=")) {
      const std::string_view n = arg.substr(12);
      // from_chars leaves an empty value, a minus sign or a number too large for size_t as an
      // error; these and zero end the program with code 2.
      if (std::from_chars(n.data(), n.data() + n.size(), positions).ec != std::errc() ||
          positions == 0) {
        std::fprintf(stderr, "code_actions_bench: bad %s\n", argv[i]);
        return 2;
      }
    } else if (arg.starts_with("--repeats=")) {
      const std::string_view n = arg.substr(10);
      if (std::from_chars(n.data(), n.data() + n.size(), repeats).ec != std::errc() ||
          repeats == 0) {
        std::fprintf(stderr, "code_actions_bench: bad %s\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr,
                   "usage: code_actions_bench [--root=DIR] [--positions=N] [--repeats=N]\n");
      return 2;
    }
  }
  return Run(root, positions, repeats);
}
