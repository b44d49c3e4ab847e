// Over real code bases: the combined shortening edits of every file, then
// one added import, applied as an editor does, keep the file valid for
// `php -l` and every name resolved as PHP resolved it before (php-ast, see
// oracle/resolve_names.php).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apply_edits.h"
#include "ast/nodes.h"
#include "parsecache/parse_text.h"
#include "symbols/add_import.h"
#include "symbols/organize_imports.h"
#include "symbols/referenced_names.h"
#include "symbols/scope_tree.h"
#include "symbols/shorten_names.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

namespace fs = std::filesystem;

// The class-likes and functions the file declares, from its scope tree.
class OwnDeclarations : public NamespaceSymbolLookup, public ImportCandidateLookup {
 public:
  // Fills three maps from one walk over the scope tree. Scopes without a name and scopes of other
  // kinds are left out, so a lookup can return class-likes and functions of this one file and
  // nothing else.
  OwnDeclarations(const std::string& path, const ast::Node* root) {
    auto tree = BuildScopeTree(path, root, {});
    for (const auto& s : tree->nodes()) {
      if (s->name.empty() || (s->kind != ScopeKind::kClass && s->kind != ScopeKind::kInterface &&
                              s->kind != ScopeKind::kTrait && s->kind != ScopeKind::kEnum &&
                              s->kind != ScopeKind::kFunction)) {
        continue;
      }
      Symbol sym;
      // Interfaces, traits and enums are filed as kClass too, so callers see two kinds in all.
      sym.kind = s->kind == ScopeKind::kFunction ? SymbolKind::kFunction : SymbolKind::kClass;
      sym.name = s->name;
      sym.fqcn = s->fqcn;
      // App\Models\User gives the namespace App\Models; a name without a backslash gives the empty
      // namespace.
      const size_t slash = sym.fqcn.rfind('\\');
      const std::string ns = slash == std::string::npos ? "" : sym.fqcn.substr(0, slash);
      sym.namespace_name = ns;
      // sym is moved from here, so the keys below are built from shared and from ns, which was
      // copied out earlier.
      SymbolPtr shared = Share(std::move(sym));
      // The lists keep each declaration of a repeated name, for example two conditional ones.
      by_[{types::LowerText(ns), types::LowerText(shared->name)}].push_back(shared);
      by_short_[types::LowerText(shared->name)].push_back(shared);
      // emplace keeps the first entry: if a class and a function share a full name, Lookup returns
      // whichever the tree lists first.
      by_fqcn_.emplace(types::LowerText(shared->fqcn), shared);
    }
  }
  std::vector<SymbolPtr> LookupInNamespace(std::string_view ns,
                                           std::string_view name) const override {
    // Keys are stored in lower case, so the query is lowered the same way; without that App\User
    // would miss its own entry.
    auto it = by_.find({types::LowerText(ns), types::LowerText(name)});
    return it == by_.end() ? std::vector<SymbolPtr>{} : it->second;
  }
  SymbolPtr Lookup(std::string_view fqcn) const override {
    auto it = by_fqcn_.find(types::LowerText(fqcn));
    return it == by_fqcn_.end() ? nullptr : it->second;
  }
  std::vector<SymbolPtr> ShortNameCandidates(std::string_view name) const override {
    auto it = by_short_.find(types::LowerText(name));
    if (it == by_short_.end()) return {};
    std::vector<SymbolPtr> out = it->second;
    // Sorts a copy by full name, so the order of candidates does not depend on where the file
    // declares them.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a->fqcn < b->fqcn; });
    return out;
  }

 private:
  std::map<std::pair<std::string, std::string>, std::vector<SymbolPtr>> by_;
  std::map<std::string, std::vector<SymbolPtr>> by_short_;
  std::map<std::string, SymbolPtr> by_fqcn_;
};

// Returns what the command writes to standard output and drops its exit status. A pipe that cannot
// be opened gives a non-empty text, so a caller expecting empty output fails instead of passing.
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
std::map<std::string, std::string> ResolvedNames(const fs::path& /*dir*/, const fs::path& list) {
  // The oracle directory is a string literal from the build, joined to its neighbours at compile
  // time. The script reads the list of paths from standard input.
  const std::string out = RunShell("php " PHPQ_ORACLE_DIR "/resolve_names.php < " + list.string());
  std::map<std::string, std::string> by_file;
  size_t at = 0;
  while (at < out.size()) {
    size_t lf = out.find('\n', at);
    // A last line without a line feed is still taken: lf becomes the text's size and at then moves
    // past it, which ends the loop.
    if (lf == std::string::npos) lf = out.size();
    const std::string line = out.substr(at, lf - at);
    at = lf + 1;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    // Keyed by bare file name, old/3.php and new/3.php both become 3.php and can be compared.
    // Lines of one file are joined in output order, so a changed order counts as a difference.
    by_file[fs::path(line.substr(0, tab)).filename().string()] += line.substr(tab + 1) + "\n";
  }
  return by_file;
}

// Edited copies of corpus files, checked together: `php -l` on each new
// text, and PHP's name resolution of old and new texts compared.
class EditedFiles {
 public:
  // The process id in the folder name keeps test processes that run at the same time apart. Both
  // list files stay open until Check.
  explicit EditedFiles(const std::string& tag)
      : tmp_(fs::temp_directory_path() / ("phpq_" + tag + "_" + std::to_string(getpid()))) {
    fs::create_directories(tmp_ / "old");
    fs::create_directories(tmp_ / "new");
    old_list_.open(tmp_ / "old.txt");
    new_list_.open(tmp_ / "new.txt");
  }
  // Writes both texts under the same number, starting at 1.php. The unnamed streams close at the
  // end of their statements, so the copies are complete on disk before PHP reads them.
  void Add(const std::string& before, const std::string& after) {
    const std::string name = std::to_string(++count_) + ".php";
    std::ofstream(tmp_ / "old" / name, std::ios::binary) << before;
    std::ofstream(tmp_ / "new" / name, std::ios::binary) << after;
    old_list_ << (tmp_ / "old" / name).string() << "\n";
    new_list_ << (tmp_ / "new" / name).string() << "\n";
  }
  int count() const { return count_; }
  void Check() {
    // Closing flushes the lists. PHP reads them from disk, so paths still in the buffers would be
    // missing from its input.
    old_list_.close();
    new_list_.close();
    // Standard error is merged in and the success lines are filtered out, so an empty result means
    // no complaint about any file. The -n switch keeps the local php.ini from adding messages.
    const std::string lint =
        RunShell("cd " + (tmp_ / "new").string() +
                 " && ls | xargs -P2 -n1 php -n -l 2>&1 | grep -v '^No syntax errors'");
    EXPECT_EQ(lint, "");
    const auto before = ResolvedNames(tmp_ / "old", tmp_ / "old.txt");
    const auto after = ResolvedNames(tmp_ / "new", tmp_ / "new.txt");
    EXPECT_EQ(before.size(), static_cast<size_t>(count_));  // the oracle ran on every file
    int changed = 0;
    for (const auto& [file, names] : before) {
      auto it = after.find(file);
      // A file that the oracle reports for the old text but not for the new one counts as changed
      // as well.
      if (it == after.end() || it->second != names) {
        ++changed;
        ADD_FAILURE() << "names changed in " << file << " (kept in " << tmp_.string() << ")";
      }
    }
    // The folder stays on disk after a lint message or a changed name, so that the failing pair
    // can be compared by hand.
    if (changed == 0 && lint.empty()) fs::remove_all(tmp_);
  }

 private:
  fs::path tmp_;
  std::ofstream old_list_, new_list_;
  int count_ = 0;
};

// Calls fn for each .php file below the bases that parses without errors, and returns how many
// there were. Bases that are not installed are skipped, so 0 tells the caller there is no corpus.
template <class Fn>
int ForEachCorpusFile(std::initializer_list<const char*> bases, Fn fn) {
  int files = 0;
  for (const char* base : bases) {
    std::error_code ec;
    if (!fs::is_directory(base, ec)) continue;
    // The error_code overloads do not throw: a directory that cannot be read ends the walk of this
    // base, and the next base is still tried.
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".php" || !it->is_regular_file(ec)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto parsed = parsecache::ParseText(text);
      // A file that already fails to parse could not show whether the edits kept it valid.
      if (!parsed->errors.empty()) continue;
      ++files;
      fn(it->path().string(), text, parsed);
    }
  }
  return files;
}

// php -m prints one module per line; the line feeds on both sides keep a longer module name from
// matching.
bool HasPhpAst() { return RunShell("php -m").find("\nast\n") != std::string::npos; }

TEST(ImportCorpusTest, ShortenedNamesAndAnAddedImportKeepMeaning) {
  if (!HasPhpAst()) GTEST_SKIP() << "php-ast missing";
  EditedFiles edited("shorten");
  int fixes = 0, fix_all_edits = 0, imports_added = 0;
  const int files = ForEachCorpusFile(
      {"/usr/share/php/Symfony", "/usr/share/php/Illuminate", "/usr/share/php/Composer"},
      [&](const std::string& path, const std::string& text,
          const parsecache::ParsedFilePtr& parsed) {
        // The index knows this file's own declarations alone, so names declared elsewhere in the
        // corpus are unknown to it.
        OwnDeclarations index(path, parsed->root);
        NameFixResult r = FindShortenableNames(text, parsed->root, &index, {});
        fixes += static_cast<int>(r.fixes.size());
        fix_all_edits += static_cast<int>(r.fix_all_edits.size());
        auto shortened = test::ApplyEdits(text, r.fix_all_edits);
        // A failed ASSERT leaves just this lambda, so the remaining corpus files are still
        // visited.
        ASSERT_TRUE(shortened.has_value()) << path << ": overlapping edits";
        // Positions in the first tree belong to the unedited text. The import is placed by
        // position, so the shortened text needs a tree of its own.
        auto reparsed = parsecache::ParseText(*shortened);
        const auto* root = ast::As<ast::Root>(reparsed->root);
        int64_t offset = -1;
        if (root != nullptr && !root->Statements.empty() && root->Statements.back() != nullptr &&
            root->Statements.back()->GetPosition() != nullptr) {
          // The start of the last statement picks the namespace section that gets the import;
          // without statements the offset stays -1, meaning none.
          offset = root->Statements.back()->GetPosition()->StartPos;
        }
        AddImportResult added =
            AddImportEdit(*shortened, reparsed->root, "PhpqProbe\\Imported\\Probe", offset);
        std::string final_text = *shortened;
        // A refused import is no failure: the shortened text is then checked by itself.
        if (added.ok) {
          ++imports_added;
          const LineEdit one[] = {added.edit};
          final_text = *test::ApplyEdits(*shortened, one);
        }
        // Unchanged files are left out, which spares PHP runs and makes count() the number of
        // edited files.
        if (final_text != text) edited.Add(text, final_text);
      });
  // Comes before Check, so a machine without the corpus skips instead of running PHP on nothing.
  if (files == 0) GTEST_SKIP() << "no corpus installed";
  edited.Check();
  std::printf("%d files, %d edited, %d fixes, %d fix-all edits, %d imports added\n", files,
              edited.count(), fixes, fix_all_edits, imports_added);
}

TEST(ImportCorpusTest, OrganizedImportsKeepMeaningAndSettle) {
  if (!HasPhpAst()) GTEST_SKIP() << "php-ast missing";
  EditedFiles edited("organize");
  int removed = 0, added = 0, choices = 0;
  const int files = ForEachCorpusFile(
      {"/usr/share/php/Symfony", "/usr/share/php/Illuminate", "/usr/share/php/Composer",
       "/usr/share/wordpress"},
      [&](const std::string& path, const std::string& text,
          const parsecache::ParsedFilePtr& parsed) {
        OwnDeclarations index(path, parsed->root);
        OrganizeResult r = OrganizeImports(text, parsed->root, &index);
        // Counted before the early return, so choices of files without edits are included in the
        // printed sum.
        choices += static_cast<int>(r.choices.size());
        if (r.edits.empty()) return;
        auto organized = test::ApplyEdits(text, r.edits);
        ASSERT_TRUE(organized.has_value()) << path << ": overlapping edits";
        auto again = parsecache::ParseText(*organized);
        // Imports dropped must be named by no doc comment of their section.
        std::set<std::string> old_keys, new_keys;
        std::set<std::string> doc_heads;
        for (const NamespaceSection& section : NamespaceSections(parsed->root)) {
          std::vector<std::string> docs;
          DocNamesInStatements(section.statements, docs);
          for (const std::string& d : docs) {
            // Only the first segment matters, as that is what an import's alias can match: Foo\Bar
            // gives foo. Without a backslash find returns npos and the whole name is used.
            doc_heads.insert(section.name + "|" + types::LowerText(d.substr(0, d.find('\\'))));
          }
          for (const UseStatement& s : ReadUseStatements(section.statements)) {
            // The section name is part of the key, so the same import in two namespaces counts
            // twice.
            for (const UseImport& imp : s.imports)
              old_keys.insert(section.name + "|" + ImportKey(imp));
          }
        }
        for (const NamespaceSection& section : NamespaceSections(again->root)) {
          for (const UseStatement& s : ReadUseStatements(section.statements)) {
            for (const UseImport& imp : s.imports)
              new_keys.insert(section.name + "|" + ImportKey(imp));
          }
        }
        for (const std::string& k : old_keys) {
          if (new_keys.count(k) != 0) continue;
          ++removed;
          // The section ends at the first bar and the alias begins after the last one; PHP names
          // cannot contain a bar, so both cuts are unambiguous.
          const std::string section = k.substr(0, k.find('|'));
          const std::string alias = k.substr(k.rfind('|') + 1);
          EXPECT_EQ(doc_heads.count(section + "|" + types::LowerText(alias)), 0u)
              << path << ": dropped " << k << " named in a doc comment";
        }
        // An import whose key changed counts once as removed and once as added.
        for (const std::string& k : new_keys) added += old_keys.count(k) == 0 ? 1 : 0;
        // The second run is required to be silent just for texts without CRLF; CRLF files still go
        // through the lint and name checks below.
        if (!UsesCrlf(text)) {
          OwnDeclarations again_index(path, again->root);
          EXPECT_TRUE(OrganizeImports(*organized, again->root, &again_index).edits.empty())
              << path << ": a second run edits again";
        }
        edited.Add(text, *organized);
      });
  if (files == 0) GTEST_SKIP() << "no corpus installed";
  edited.Check();
  std::printf("%d files, %d edited, %d imports removed, %d added, %d choices\n", files,
              edited.count(), removed, added, choices);
}

}  // namespace
}  // namespace phpq::symbols
