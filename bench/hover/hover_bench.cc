// hover_bench [--root=DIR] [--positions=N]: indexes the project (Debian's
// wordpress by default) with the built-ins as the server does, then answers
// hovers at N positions of each kind (member after -> or ::, called function,
// variable, class name after new, extends, implements or instanceof or
// before ::; 400 by default) spread over its files, beside one parse of each
// file they lie in. Prints p50 and p99 in µs.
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
#include "lsp/hover/hover.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "lsp/text_positions.h"
#include "parsecache/parse_text.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace lookups = phpq::lsp::lookups;

// Picks name positions from the PHP files below a folder by scanning their bytes, then times one
// hover at each chosen position and one parse of each file visited. Run() opens and starts the
// projects and joins them before the first measurement, so the hovers are asked once that work is
// done. The samples are kept per kind of name, and their percentiles are printed before the
// projects are stopped and closed.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // The index is the share of the count, cut to a whole number: 0.5 of 400 values takes v[200],
  // and 0.99 of 50 takes v[49], the last. The minimum keeps a share of 1 inside the vector.
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

template <class F>
double Time(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
// The backslash makes a qualified name such as A\B one word.
bool IsNameByte(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '\\'; }

// kKinds is both the number of kinds, used to size the arrays, and the answer for a name of no
// kind. A new kind goes before it and needs its text at the same place in kKindNames.
enum Kind { kMember, kFunction, kVariable, kClassName, kKinds };
constexpr const char* kKindNames[kKinds] = {"member", "function", "variable", "class name"};

// Skips spaces and tabs but no line break, so a keyword at the end of the line above is not seen.
// The result is empty when no word stands there.
std::string_view WordBefore(std::string_view t, size_t i) {
  while (i > 0 && (t[i - 1] == ' ' || t[i - 1] == '\t')) --i;
  const size_t end = i;
  while (i > 0 && IsNameByte(static_cast<unsigned char>(t[i - 1]))) --i;
  return t.substr(i, end - i);
}

// The kind of the name starting at `i` and ending at `end`, or kKinds.
Kind KindAt(std::string_view t, size_t i, size_t end) {
  // The order of the tests decides where several fit: `bar` in `Foo::$bar` is a variable, `foo` in
  // `$x->foo()` a member, and `Foo` in `new Foo()` a class name, not a function.
  if (i > 0 && t[i - 1] == '$') return kVariable;
  if (i >= 2 && (t.substr(i - 2, 2) == "->" || t.substr(i - 2, 2) == "::")) return kMember;
  const std::string_view before = WordBefore(t, i);
  if (before == "new" || before == "extends" || before == "implements" || before == "instanceof")
    return kClassName;
  if (end + 1 < t.size() && t.substr(end, 2) == "::") return kClassName;
  // The word before rules out declarations: `foo` in `function foo(` has no kind.
  if (end < t.size() && t[end] == '(' && before != "function" && before != "fn") return kFunction;
  return kKinds;
}

int Run(const std::string& root, size_t wanted) {
  // Declared before `projects`, which is built on it, and so destroyed after it.
  phpq::lsp::DocumentStore documents;
  phpq::lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  std::vector<phpq::lsp::projects::ProjectPtr> kept;
  for (const std::string& r : phpq::lsp::projects::ExpandProjectRoots({root})) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  projects.Join();
  if (kept.empty()) {
    std::fprintf(stderr, "hover_bench: cannot open %s\n", root.c_str());
    return 2;
  }
  const lookups::LookupEnv env{&projects, &documents, {}};

  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".php")
      files.push_back(it->path().string());
  }
  // With the files in a fixed order, an unchanged folder gives the same positions on each run.
  std::sort(files.begin(), files.end());
  struct Position {
    // An index rather than a view, since `texts` may move its strings as it grows.
    size_t file;
    int64_t offset;
  };
  std::vector<std::string> texts;
  std::vector<Position> all[kKinds];
  for (size_t f = 0; f < files.size(); ++f) {
    std::ifstream in(files[f], std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string_view t = texts.back();
    for (size_t i = 0; i < t.size(); ++i) {
      // A name starts where the byte before is no name byte, so words led by a digit or a
      // backslash give no position.
      if (!IsNameStart(static_cast<unsigned char>(t[i])) ||
          (i > 0 && IsNameByte(static_cast<unsigned char>(t[i - 1]))))
        continue;
      size_t end = i;
      while (end < t.size() && IsNameByte(static_cast<unsigned char>(t[end]))) ++end;
      if (const Kind k = KindAt(t, i, end); k != kKinds)
        all[k].push_back({f, static_cast<int64_t>(i + (end - i) / 2)});
      i = end;
    }
  }
  std::vector<double> samples[kKinds];
  std::vector<double> parse;
  size_t answered[kKinds] = {};
  std::vector<bool> parsed(files.size(), false);
  for (int k = 0; k < kKinds; ++k) {
    // Spreads the picks over the whole list: 10000 positions with 400 wanted takes each 25th,
    // while 300 positions give step 1 and are all used. The inner maximum avoids dividing by zero
    // when none are wanted.
    const size_t step = std::max<size_t>(1, all[k].size() / std::max<size_t>(1, wanted));
    for (size_t i = 0, n = 0; i < all[k].size() && n < wanted; i += step, ++n) {
      const Position& p = all[k][i];
      const std::string& text = texts[p.file];
      // The flags are shared by the kinds, so a file is parsed for timing once, just before its
      // first hover.
      if (!parsed[p.file]) {
        parsed[p.file] = true;
        parse.push_back(Time([&] { (void)phpq::parsecache::ParseText(text); }));
      }
      // Line and column are worked out ahead of the timer, so their scan of the text is not part
      // of the sample.
      const int64_t line = phpq::lsp::LineOf(text, p.offset);
      const int64_t character = phpq::lsp::Utf16Column(text, p.offset);
      samples[k].push_back(Time([&] {
        answered[k] += phpq::lsp::hover::FindHover(env, files[p.file], line, character, {})
                           .markdown.has_value();
      }));
    }
  }
  std::printf("%s: %zu files\n", root.c_str(), files.size());
  for (int k = 0; k < kKinds; ++k)
    std::printf("  %-12s p50 %9.1f us  p99 %9.1f us  (%zu positions, %zu answered)\n",
                kKindNames[k], Percentile(samples[k], 0.5), Percentile(samples[k], 0.99),
                samples[k].size(), answered[k]);
  std::printf("  %-12s p50 %9.1f us  p99 %9.1f us  (%zu files)\n", "parse", Percentile(parse, 0.5),
              Percentile(parse, 0.99), parse.size());
  // Background work is stopped and joined before the projects are closed.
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
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--root=")) {
      root = std::string(arg.substr(7));
    } else if (arg.starts_with("--positions=")) {
      const std::string_view n = arg.substr(12);
      // An empty value, a minus sign or a number too large for size_t is refused, and the program
      // ends with 2.
      if (std::from_chars(n.data(), n.data() + n.size(), positions).ec != std::errc()) {
        std::fprintf(stderr, "hover_bench: bad %s\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "usage: hover_bench [--root=DIR] [--positions=N]\n");
      return 2;
    }
  }
  return Run(root, positions);
}
