// Over Debian's WordPress, indexed as the server indexes it: rename plans of
// functions and classes, applied to copies of the files they change, keep
// every changed file valid for `php -l`, and PHP's own resolution of every
// name (php-ast, tests/symbols/oracle/resolve_names.php) is the old one with
// the renamed name replaced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apply_edits.h"
#include "base/text.h"
#include "lsp/document_store.h"
#include "lsp/navigation/rename_plan.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"

namespace phpq::lsp::navigation {
namespace {

namespace fs = std::filesystem;
using symbols::SymbolKind;
using symbols::SymbolPtr;

constexpr const char* kWordPress = "/usr/share/wordpress";
// The test demands exactly this many successful renames, so a list that runs out of usable
// candidates fails it.
constexpr int kFunctions = 50;
constexpr int kClasses = 20;
// Renames whose plan touches more files are passed over, to keep the run short.
constexpr size_t kMaxFiles = 25;

// Collects what the command writes to its standard output; error output is included only if the
// command redirects it there. The exit status is not reported, so callers judge by the text.
std::string RunShell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return "<cannot run>";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Comes after the read loop has reached the end of the output, and waits for the command to
  // finish.
  pclose(p);
  return out;
}

// Binary mode keeps every byte, so the columns of the edits fit the text. A file that cannot be
// opened reads as empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Per file name: the oracle's "kind\tname" lines.
std::map<std::string, std::vector<std::string>> ResolvedNames(const fs::path& list) {
  // The list file goes to the script's standard input. PHPQ_ORACLE_DIR has to be a string literal,
  // since it is joined with its neighbours at compile time.
  const std::string out =
      RunShell("XDEBUG_MODE=off php " PHPQ_ORACLE_DIR "/resolve_names.php < " + list.string());
  std::map<std::string, std::vector<std::string>> by_file;
  size_t at = 0;
  while (at < out.size()) {
    size_t lf = out.find('\n', at);
    // A last line without a line feed is still taken; the next start then lies past the end and
    // stops the loop.
    if (lf == std::string::npos) lf = out.size();
    const std::string line = out.substr(at, lf - at);
    at = lf + 1;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    // Only the file name is kept as key, so that old/7.php and new/7.php both become 7.php and can
    // be compared. The cut is at the first tab, which leaves kind, tab and name in the value.
    by_file[fs::path(line.substr(0, tab)).filename().string()].push_back(line.substr(tab + 1));
  }
  return by_file;
}

struct Renamed {
  std::string kind;  // the oracle's: "function" or "class"
  std::string old_lower;
  std::string new_name;
};

TEST(RenameCorpusTest, RenamedWordPressNamesKeepTheirMeaning) {
  if (!fs::is_directory(kWordPress)) GTEST_SKIP() << "no WordPress";
  // The line feeds on both sides match the whole module name, so a module that merely contains
  // "ast" does not count.
  if (RunShell("XDEBUG_MODE=off php -m").find("\nast\n") == std::string::npos)
    GTEST_SKIP() << "php-ast missing";
  // The process id keeps runs that go on at the same time out of each other's directories.
  const fs::path tmp =
      fs::temp_directory_path() / ("phpq_rename_corpus_" + std::to_string(::getpid()));
  fs::remove_all(tmp);
  fs::create_directories(tmp / "old");
  fs::create_directories(tmp / "new");
  // A cache directory set by the caller is respected. Otherwise the variable points below tmp,
  // which is deleted at the end of a run without differences.
  if (std::getenv("PHPQUENRIX_CACHE_DIR") == nullptr)
    ::setenv("PHPQUENRIX_CACHE_DIR", (tmp / "cache").c_str(), 1);

  // Declared before projects, which is handed it, and so destroyed after it.
  DocumentStore documents;
  projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({kWordPress});
  for (const std::string& r : projects::ExpandProjectRoots({kWordPress})) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    if (opened.workspace) projects.StartProject(opened.workspace, nullptr);
  }
  // Waits for the work that StartProject set going; the symbols read below depend on it.
  projects.Join();
  const lookups::ProjectPtr project = projects.ProjectFor(std::string(kWordPress) + "/index.php");
  projects.Join();
  ASSERT_NE(project, nullptr);

  std::vector<SymbolPtr> functions, classes;
  for (const SymbolPtr& s : project->Symbols().All()) {
    // Drops symbols without a position and those declared outside the WordPress directory.
    if (s == nullptr || !s->pos || !std::string_view(s->file).starts_with(kWordPress)) continue;
    if (s->kind == SymbolKind::kFunction) functions.push_back(s);
    if (s->kind == SymbolKind::kClass) classes.push_back(s);
  }
  // Sorting by full name makes the choice of samples independent of the order in which the symbols
  // are listed.
  auto by_name = [](const SymbolPtr& a, const SymbolPtr& b) { return a->fqcn < b->fqcn; };
  std::sort(functions.begin(), functions.end(), by_name);
  std::sort(classes.begin(), classes.end(), by_name);
  ASSERT_GT(functions.size(), static_cast<size_t>(kFunctions));
  ASSERT_GT(classes.size(), static_cast<size_t>(kClasses));

  std::ofstream old_list(tmp / "old.txt"), new_list(tmp / "new.txt");
  // A source file changed by several renames is copied once for each, and every copy carries the
  // edits of one rename only. That is why a copy's name is enough to find its rename.
  std::map<std::string, Renamed> renamed_in;  // copy's file name -> its rename
  int copies = 0, refused = 0, edits = 0;
  // Returns true only for a rename that counts towards the wanted number. A refusal is counted and
  // passed over, not treated as a failure. The index is the number of successes so far, so the
  // eighth function becomes phpq_renamed_function_7.
  auto try_rename = [&](const SymbolPtr& s, const std::string& kind, int index) {
    const std::string new_name = "phpq_renamed_" + kind + "_" + std::to_string(index);
    const auto plan = ComputeRenameEdits(project.get(), s, new_name, nullptr, {});
    if (!plan) {
      ++refused;
      return false;
    }
    if (plan->edits.size() > kMaxFiles || plan->edits.empty()) return false;
    EXPECT_TRUE(plan->renames.empty()) << s->fqcn;  // WordPress names files otherwise
    for (const auto& [path, list] : plan->edits) {
      std::vector<symbols::LineEdit> line_edits;
      for (const RenameEdit& e : list) {
        line_edits.push_back({static_cast<int32_t>(e.line), static_cast<int32_t>(e.start_column),
                              static_cast<int32_t>(e.line), static_cast<int32_t>(e.end_column),
                              e.new_text});
      }
      edits += static_cast<int>(list.size());
      // The edits are applied to the text in memory and written to copies; the installed WordPress
      // is only read.
      const std::string before = ReadAll(path);
      const auto after = test::ApplyEdits(before, line_edits);
      EXPECT_TRUE(after.has_value()) << s->fqcn << ": overlapping edits in " << path;
      if (!after) continue;
      const std::string name = std::to_string(++copies) + ".php";
      std::ofstream(tmp / "old" / name, std::ios::binary) << before;
      std::ofstream(tmp / "new" / name, std::ios::binary) << *after;
      old_list << (tmp / "old" / name).string() << "\n";
      new_list << (tmp / "new" / name).string() << "\n";
      renamed_in[name] = {kind, base::AsciiLowerText(s->fqcn), new_name};
    }
    return true;
  };
  // Spread over the whole list: every step-th symbol until enough renamed.
  auto sample = [&](const std::vector<SymbolPtr>& list, const std::string& kind, int wanted) {
    int done = 0;
    // Aims at three candidates for each rename wanted. With 3000 functions and 50 wanted the step
    // is 20: the first pass tries 0, 20, 40 and so on, the next starts at 1, and no symbol is
    // tried twice. A list shorter than three times the number would give step 0 and an endless
    // loop, hence the minimum of 1.
    const size_t step = std::max<size_t>(1, list.size() / (wanted * 3));
    for (size_t start = 0; start < step && done < wanted; ++start)
      for (size_t i = start; i < list.size() && done < wanted; i += step)
        if (try_rename(list[i], kind, done)) ++done;
    return done;
  };
  EXPECT_EQ(sample(functions, "function", kFunctions), kFunctions);
  EXPECT_EQ(sample(classes, "class", kClasses), kClasses);
  // Both lists must be flushed to disk before PHP reads them.
  old_list.close();
  new_list.close();
  std::printf("%d files changed by %d edits; %d renames refused\n", copies, edits, refused);

  // Deprecations of the original code are no faults of the edits.
  const std::string lint = RunShell("cd " + (tmp / "new").string() +
                                    " && ls | XDEBUG_MODE=off xargs -P3 -n1 php -n -d "
                                    "error_reporting=22527 -l 2>&1 | grep -v '^No syntax errors'");
  // grep has removed the success lines, so whatever is left is a complaint about a changed file.
  EXPECT_EQ(lint, "");
  const auto before = ResolvedNames(tmp / "old.txt");
  const auto after = ResolvedNames(tmp / "new.txt");
  // A file gets an entry only through a resolved name, so this also demands at least one name in
  // each copy.
  EXPECT_EQ(before.size(), static_cast<size_t>(copies));
  int changed = 0, replaced = 0;
  for (const auto& [file, names] : before) {
    const Renamed& r = renamed_in.at(file);
    std::vector<std::string> expected;
    for (const std::string& line : names) {
      const size_t tab = line.find('\t');
      // Kind and name must both match: when a function is renamed, a class of the same name has to
      // stay as it was.
      if (tab != std::string::npos && line.substr(0, tab) == r.kind &&
          line.substr(tab + 1) == r.old_lower) {
        expected.push_back(r.kind + "\t" + base::AsciiLowerText(r.new_name));
        ++replaced;
      } else {
        expected.push_back(line);
      }
    }
    // The lists are compared in order and in full, so a name that was lost, added or resolved
    // differently shows up.
    auto it = after.find(file);
    if (it == after.end() || it->second != expected) {
      ++changed;
      ADD_FAILURE() << "names of " << file << " (" << r.old_lower << " -> " << r.new_name
                    << ") differ; kept in " << tmp.string();
    }
  }
  // Keeps the comparison from passing emptily: if the old names were hardly ever found, expected
  // would equal the unchanged lists.
  EXPECT_GT(replaced, copies / 2);
  projects.Stop();
  projects.Join();
  projects.CloseAll();
  // After a failure the copies stay on disk for inspection.
  if (changed == 0 && lint.empty()) fs::remove_all(tmp);
}

}  // namespace
}  // namespace phpq::lsp::navigation
