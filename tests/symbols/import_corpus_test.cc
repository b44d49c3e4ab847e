// Over real code bases: the combined shortening edits of every file, then
// one added import, applied as an editor does, keep the file valid for
// `php -l` and every name resolved as PHP resolved it before (php-ast, see
// oracle/resolve_names.php).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "apply_edits.h"
#include "ast/nodes.h"
#include "parsecache/parse_text.h"
#include "symbols/add_import.h"
#include "symbols/scope_tree.h"
#include "symbols/shorten_names.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

namespace fs = std::filesystem;

// The class-likes and functions the file declares, from its scope tree.
class OwnDeclarations : public NamespaceSymbolLookup {
 public:
  OwnDeclarations(const std::string& path, const ast::Node* root) {
    auto tree = BuildScopeTree(path, root, {});
    for (const auto& s : tree->nodes()) {
      if (s->name.empty() || (s->kind != ScopeKind::kClass && s->kind != ScopeKind::kInterface &&
                              s->kind != ScopeKind::kTrait && s->kind != ScopeKind::kEnum &&
                              s->kind != ScopeKind::kFunction)) {
        continue;
      }
      Symbol sym;
      sym.kind = s->kind == ScopeKind::kFunction ? SymbolKind::kFunction : SymbolKind::kClass;
      sym.name = s->name;
      sym.fqcn = s->fqcn;
      const size_t slash = sym.fqcn.rfind('\\');
      const std::string ns = slash == std::string::npos ? "" : sym.fqcn.substr(0, slash);
      by_[{types::LowerText(ns), types::LowerText(sym.name)}].push_back(Share(std::move(sym)));
    }
  }
  std::vector<SymbolPtr> LookupInNamespace(std::string_view ns,
                                           std::string_view name) const override {
    auto it = by_.find({types::LowerText(ns), types::LowerText(name)});
    return it == by_.end() ? std::vector<SymbolPtr>{} : it->second;
  }

 private:
  std::map<std::pair<std::string, std::string>, std::vector<SymbolPtr>> by_;
};

std::string RunShell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return "<cannot run>";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Per file of the list: its resolved names, file names taken out.
std::map<std::string, std::string> ResolvedNames(const fs::path& dir, const fs::path& list) {
  const std::string out = RunShell("php " PHPQ_ORACLE_DIR "/resolve_names.php < " + list.string());
  std::map<std::string, std::string> by_file;
  size_t at = 0;
  while (at < out.size()) {
    size_t lf = out.find('\n', at);
    if (lf == std::string::npos) lf = out.size();
    const std::string line = out.substr(at, lf - at);
    at = lf + 1;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    by_file[fs::path(line.substr(0, tab)).filename().string()] += line.substr(tab + 1) + "\n";
  }
  (void)dir;
  return by_file;
}

TEST(ImportCorpusTest, EditsKeepFilesValidAndNamesResolved) {
  if (RunShell("php -m").find("\nast\n") == std::string::npos) GTEST_SKIP() << "php-ast missing";
  const char* bases[] = {"/usr/share/php/Symfony", "/usr/share/php/Illuminate",
                         "/usr/share/php/Composer"};
  const fs::path tmp =
      fs::temp_directory_path() / ("phpq_import_corpus_" + std::to_string(getpid()));
  fs::create_directories(tmp / "old");
  fs::create_directories(tmp / "new");
  int files = 0, edited = 0, fixes = 0, fix_all_edits = 0, imports_added = 0;
  std::ofstream old_list(tmp / "old.txt"), new_list(tmp / "new.txt");
  for (const char* base : bases) {
    std::error_code ec;
    if (!fs::is_directory(base, ec)) continue;
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".php" || !it->is_regular_file(ec)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto parsed = parsecache::ParseText(text);
      if (!parsed->errors.empty()) continue;
      ++files;
      OwnDeclarations index(it->path().string(), parsed->root);
      NameFixResult r = FindShortenableNames(text, parsed->root, &index, {});
      fixes += static_cast<int>(r.fixes.size());
      fix_all_edits += static_cast<int>(r.fix_all_edits.size());
      auto shortened = test::ApplyEdits(text, r.fix_all_edits);
      ASSERT_TRUE(shortened.has_value()) << it->path() << ": overlapping edits";
      auto reparsed = parsecache::ParseText(*shortened);
      const auto* root = ast::As<ast::Root>(reparsed->root);
      int64_t offset = -1;
      if (root != nullptr && !root->Statements.empty() && root->Statements.back() != nullptr &&
          root->Statements.back()->GetPosition() != nullptr) {
        offset = root->Statements.back()->GetPosition()->StartPos;
      }
      AddImportResult added =
          AddImportEdit(*shortened, reparsed->root, "PhpqProbe\\Imported\\Probe", offset);
      std::string final_text = *shortened;
      if (added.ok) {
        ++imports_added;
        const LineEdit one[] = {added.edit};
        final_text = *test::ApplyEdits(*shortened, one);
      }
      if (final_text == text) continue;
      ++edited;
      const std::string name = std::to_string(edited) + ".php";
      std::ofstream(tmp / "old" / name, std::ios::binary) << text;
      std::ofstream(tmp / "new" / name, std::ios::binary) << final_text;
      old_list << (tmp / "old" / name).string() << "\n";
      new_list << (tmp / "new" / name).string() << "\n";
    }
  }
  old_list.close();
  new_list.close();
  if (files == 0) GTEST_SKIP() << "no corpus installed";
  const std::string lint =
      RunShell("cd " + (tmp / "new").string() +
               " && ls | xargs -P2 -n1 php -n -l 2>&1 | grep -v '^No syntax errors'");
  EXPECT_EQ(lint, "");
  const auto before = ResolvedNames(tmp / "old", tmp / "old.txt");
  const auto after = ResolvedNames(tmp / "new", tmp / "new.txt");
  EXPECT_EQ(before.size(), static_cast<size_t>(edited));  // the oracle ran on every file
  int changed = 0;
  for (const auto& [file, names] : before) {
    auto it = after.find(file);
    if (it == after.end() || it->second != names) {
      ++changed;
      ADD_FAILURE() << "names changed in " << file << " (kept in " << tmp.string() << ")";
    }
  }
  std::printf("%d files, %d edited, %d fixes, %d fix-all edits, %d imports added\n", files, edited,
              fixes, fix_all_edits, imports_added);
  if (changed == 0 && lint.empty()) fs::remove_all(tmp);
}

}  // namespace
}  // namespace phpq::symbols
