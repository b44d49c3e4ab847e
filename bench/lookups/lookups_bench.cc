// lookups_bench [--root=DIR] [--positions=N]: indexes the project (Debian's
// wordpress by default) with the built-ins as the server does, then at N
// name positions spread over its files (10,000 by default) times
// DeclarationAtCursor, LookupSymbolEverywhere of the word there, and
// SymbolDocComment with DocToMarkdown of what that found; beside them one
// parse of each file the positions lie in. Prints p50 and p99 in µs.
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
#include "lsp/document_store.h"
#include "lsp/lookups/doc_comments.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "parsecache/parse_text.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace lookups = phpq::lsp::lookups;

// One row of the final table: the label and one duration in microseconds for each timed call.
struct Samples {
  const char* name;
  std::vector<double> us;
};

// Sorts its own copy and picks by truncated rank: of 150 samples, p 0.99 gives 148.5 and so index
// 148, the second slowest.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Runs f once and returns the microseconds it took. The result of f is dropped, so the callers'
// lambdas hand values out through captured variables.
template <class F>
double Time(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Bytes from 0x80 up count as letters, which takes in UTF-8 names. The parameter must be unsigned:
// as a signed char such a byte would be negative and fail the comparison.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
// The backslash belongs to the name, so Foo\Bar gives one position, at the F, and not a second one
// at the B.
bool IsNameByte(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '\\'; }

int Run(const std::string& root, size_t wanted) {
  phpq::lsp::DocumentStore documents;
  phpq::lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  std::vector<phpq::lsp::projects::ProjectPtr> kept;
  // One root can expand to several projects. Those that don't open are skipped, and only if none
  // is left does the run fail.
  for (const std::string& r : phpq::lsp::projects::ExpandProjectRoots({root})) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  // The lookups start after this wait, so they don't compete with the indexing started above.
  projects.Join();
  if (kept.empty()) {
    std::fprintf(stderr, "lookups_bench: cannot open %s\n", root.c_str());
    return 2;
  }
  // Lookups are made from the first project, wherever below root the position's file lies.
  const auto& project = kept.front();
  const lookups::LookupEnv env{&projects, &documents, {}};

  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".php")
      files.push_back(it->path().string());
  }
  // Directory order is not specified; sorting makes the same tree give the same positions on each
  // run.
  std::sort(files.begin(), files.end());
  // Every name start of every file, then an even spread of them.
  struct Position {
    // Index into both files and texts, which are filled in step.
    size_t file;
    int64_t offset;
  };
  std::vector<std::string> texts;
  std::vector<Position> all;
  for (size_t f = 0; f < files.size(); ++f) {
    std::ifstream in(files[f], std::ios::binary);
    // A file that can't be read still adds an empty text, which keeps the two lists aligned.
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string& t = texts.back();
    for (size_t i = 0; i < t.size(); ++i) {
      if (IsNameStart(static_cast<unsigned char>(t[i])) &&
          (i == 0 || !IsNameByte(static_cast<unsigned char>(t[i - 1]))))
        all.push_back({f, static_cast<int64_t>(i)});
    }
  }
  std::vector<Position> positions;
  // With 1,000,000 name starts and 10,000 wanted, each 100th is taken. With 3,000 the division
  // gives 0, and the outer max raises it to 1, without which i would never advance.
  const size_t step = std::max<size_t>(1, all.size() / std::max<size_t>(1, wanted));
  for (size_t i = 0; i < all.size() && positions.size() < wanted; i += step)
    positions.push_back(all[i]);

  Samples declaration{"DeclarationAtCursor", {}}, everywhere{"LookupSymbolEverywhere", {}},
      doc{"SymbolDocComment+DocToMarkdown", {}}, parse{"parse of the file", {}};
  size_t declared = 0, found = 0;
  // No valid index, so the first position triggers a parse as well.
  size_t last_file = files.size();
  for (const Position& p : positions) {
    const std::string& path = files[p.file];
    const std::string& text = texts[p.file];
    // Positions are ordered by file, so comparing with the last one is enough to parse each file
    // once.
    if (p.file != last_file) {
      last_file = p.file;
      parse.us.push_back(Time([&] { (void)phpq::parsecache::ParseText(text); }));
    }
    declaration.us.push_back(Time([&] {
      declared += lookups::DeclarationAtCursor(project.get(), path, text, p.offset) != nullptr;
    }));
    phpq::symbols::SymbolPtr symbol;
    // WordAt and the scratch list's lease are inside the timed part; symbol is declared outside
    // because the doc comment step needs it afterwards.
    everywhere.us.push_back(Time([&] {
      lookups::SymbolListLease scratch;
      symbol = lookups::LookupSymbolEverywhere(env, project, path, lookups::WordAt(text, p.offset),
                                               *scratch);
    }));
    // Misses have an everywhere sample but no doc sample, which is why the table prints a count
    // for each row.
    if (symbol == nullptr) continue;
    ++found;
    doc.us.push_back(Time([&] {
      (void)lookups::DocToMarkdown(lookups::SymbolDocComment(project.get(), *symbol, nullptr));
    }));
  }
  std::printf("%s: %zu files, %zu positions, %zu declarations, %zu symbols found\n", root.c_str(),
              files.size(), positions.size(), declared, found);
  for (const Samples* s : {&declaration, &everywhere, &doc, &parse})
    std::printf("  %-32s p50 %8.1f us  p99 %8.1f us  (%zu)\n", s->name, Percentile(s->us, 0.5),
                Percentile(s->us, 0.99), s->us.size());
  projects.Stop();
  projects.Join();
  projects.CloseAll();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  phpq::binser::RegisterTypeNames();
  std::string root = "/usr/share/wordpress";
  size_t positions = 10000;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--root=")) {
      root = std::string(arg.substr(7));
    } else if (arg.starts_with("--positions=")) {
      const std::string_view n = arg.substr(12);
      // An empty, negative or overflowing count is refused by from_chars, and zero by the second
      // test.
      if (std::from_chars(n.data(), n.data() + n.size(), positions).ec != std::errc() ||
          positions == 0) {
        std::fprintf(stderr, "lookups_bench: bad count %s\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "lookups_bench: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  return Run(root, positions);
}
