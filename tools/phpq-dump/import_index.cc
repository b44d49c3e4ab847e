/*
 * Indexes the importable declarations of PHP files in three maps that share the same symbol
 * pointers: by namespace and short name, by short name alone, and by full name. Files are added
 * first, one by one or by folder, and the lookups then answer from the maps without changing them.
 * Keys are folded with LowerText both when stored and when looked up, and the two sides must stay
 * in step or names stop matching.
 */
#include "import_index.h"

#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "lexer/php_version.h"
#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"
#include "types/intern.h"

namespace phpq::tools {
namespace {

// The declarations a written name can stand for: class-likes, class
// aliases, functions and global constants.
bool Importable(symbols::SymbolKind kind) {
  switch (kind) {
    case symbols::SymbolKind::kClass:
    case symbols::SymbolKind::kInterface:
    case symbols::SymbolKind::kTrait:
    case symbols::SymbolKind::kEnum:
    case symbols::SymbolKind::kClassAlias:
    case symbols::SymbolKind::kFunction:
    case symbols::SymbolKind::kConst:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ImportIndex::AddDirectory(const std::string& dir, int version) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "phpq-dump: not a directory: %s\n", dir.c_str());
    return false;
  }
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    // The extension is compared exactly, so a.PHP and a.phtml are passed over, and so is a folder
    // named a.php.
    if (it->path().extension() != ".php" || !it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AddFile(it->path().string(), std::move(text), version);
  }
  return true;
}

void ImportIndex::AddFile(const std::string& path, std::string text, int version) {
  parsecache::ParseOptions options;
  options.version = version != 0 ? version : lexer::kPhpNewest;
  auto file = parsecache::ParseText(std::move(text), options);
  for (const symbols::SymbolPtr& shared : symbols::CollectSharedFileSymbols(path, file->root)) {
    if (!Importable(shared->kind) || shared->name.empty()) continue;
    // The first two maps keep every declaration under a key, in the order added, while emplace
    // leaves an existing entry alone. Kinds are not part of a key, so a class and a function with
    // one full name share an entry: LookupInNamespace returns both, Lookup the one added first.
    by_namespace_[{types::LowerText(shared->namespace_name), types::LowerText(shared->name)}]
        .push_back(shared);
    by_short_name_[types::LowerText(shared->name)].push_back(shared);
    by_fqcn_.emplace(types::LowerText(shared->fqcn), shared);
  }
}

std::vector<symbols::SymbolPtr> ImportIndex::LookupInNamespace(std::string_view namespace_name,
                                                               std::string_view short_name) const {
  auto it = by_namespace_.find({types::LowerText(namespace_name), types::LowerText(short_name)});
  return it == by_namespace_.end() ? std::vector<symbols::SymbolPtr>{} : it->second;
}

symbols::SymbolPtr ImportIndex::Lookup(std::string_view fqcn) const {
  // Stored names have no leading backslash, so "\App\Foo" is looked up as "App\Foo".
  if (fqcn.starts_with('\\')) fqcn.remove_prefix(1);
  auto it = by_fqcn_.find(types::LowerText(fqcn));
  return it == by_fqcn_.end() ? nullptr : it->second;
}

std::vector<symbols::SymbolPtr> ImportIndex::ShortNameCandidates(
    std::string_view short_name) const {
  auto it = by_short_name_.find(types::LowerText(short_name));
  if (it == by_short_name_.end()) return {};
  // Sorting works on a copy, as the method is const. Ordering by full name hides the order in
  // which the files were read, which a directory walk does not fix.
  std::vector<symbols::SymbolPtr> out = it->second;
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->fqcn < b->fqcn; });
  return out;
}

std::string EditJson(const symbols::LineEdit& edit) {
  boost::json::object o;
  o["start_line"] = edit.start_line;
  o["start_character"] = edit.start_character;
  o["end_line"] = edit.end_line;
  o["end_character"] = edit.end_character;
  o["new_text"] = edit.new_text;
  return boost::json::serialize(o);
}

}  // namespace phpq::tools
