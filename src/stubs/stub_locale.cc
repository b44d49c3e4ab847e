/*
 * Gives the index a Locale class made from the locale_* functions of the stub file, for stubs that
 * declare only the functions. The entry points narrow down in turn: one reads the file from the
 * stub directory, the next checks its base name, and the last adds the symbols. The functions must
 * already be in the index, since their parameters, return types and docs are copied to the
 * methods.
 */
#include "stubs/stub_locale.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/paths.h"
#include "symbols/names.h"
#include "types/intern.h"

namespace phpq::stubs {
namespace {

namespace fs = std::filesystem;
using symbols::Symbol;
using symbols::SymbolKind;

constexpr std::string_view kLocaleClass = "Locale";
constexpr std::string_view kLocaleSearchText = "class Locale";
constexpr std::string_view kLocalePrefix = "locale_";
constexpr std::string_view kMethodSearchPrefix = "function ";

std::string_view BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<base::Position> FindTextPosition(std::string_view bytes, std::string_view text) {
  const size_t at = bytes.find(text);
  if (at == std::string_view::npos) return std::nullopt;
  const int32_t line =
      1 + static_cast<int32_t>(std::count(bytes.begin(), bytes.begin() + at, '\n'));
  const int32_t start = static_cast<int32_t>(at);
  return base::Position{line, line, start, start + static_cast<int32_t>(text.size())};
}

std::string LocaleMethodName(std::string_view function_name) {
  std::string lower = types::LowerText(function_name);
  std::string_view rest = lower;
  if (rest.starts_with(kLocalePrefix)) rest.remove_prefix(kLocalePrefix.size());
  std::string out;
  bool first = true;
  size_t start = 0;
  // Each turn takes the part up to the next "_" or the end. "locale_get_default" leaves
  // "get_default", whose parts "get" and "Default" join to "getDefault". The last part sets
  // `start` past the end, which stops the loop.
  while (start <= rest.size()) {
    size_t end = rest.find('_', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string part(rest.substr(start, end - start));
    // Doubled underscores give an empty part, which has no first character to raise.
    if (!first && !part.empty()) {
      part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
    }
    out += part;
    first = false;
    start = end + 1;
  }
  return out;
}

void AddLocaleClass(symbols::SymbolIndex& index, std::string_view path, std::string_view bytes) {
  if (index.Lookup(kLocaleClass) != nullptr) return;
  std::vector<symbols::SymbolPtr> added;
  Symbol cls;
  cls.kind = SymbolKind::kClass;
  cls.name = std::string(kLocaleClass);
  cls.fqcn = std::string(kLocaleClass);
  cls.file = std::string(path);
  cls.pos = FindTextPosition(bytes, kLocaleSearchText);
  index.AddSymbols({symbols::Share(std::move(cls))});

  auto lease = symbols::LargeSymbolLists().Get();
  index.AllTo(*lease);
  for (const symbols::SymbolPtr& f : *lease) {
    // Paths are compared as text, so `path` must be spelled as it is in the symbols.
    if (f == nullptr || f->kind != SymbolKind::kFunction || f->file != path) continue;
    if (!types::LowerText(f->name).starts_with(kLocalePrefix)) continue;
    const std::string method = LocaleMethodName(f->name);
    if (method.empty()) continue;
    const std::string fqcn =
        std::string(kLocaleClass) + std::string(symbols::kMemberSeparator) + method;
    if (index.Lookup(fqcn) != nullptr) continue;
    bool seen = false;
    // The new methods enter the index only after the loop, so Lookup cannot see them yet. Without
    // this search a function declared twice would give two methods; the first one wins.
    for (const symbols::SymbolPtr& a : added) seen = seen || a->fqcn == fqcn;
    if (seen) continue;
    Symbol m;
    m.kind = SymbolKind::kMethod;
    m.name = method;
    m.fqcn = fqcn;
    m.owner_fqcn = std::string(kLocaleClass);
    m.file = std::string(path);
    m.pos = FindTextPosition(bytes, std::string(kMethodSearchPrefix) + method + "(");
    // The method position is looked up as "function getDefault(" in the file text; when that text
    // does not occur, the method points at the function it was made from.
    if (!m.pos) m.pos = f->pos;
    m.params = f->params;
    m.return_type = f->return_type;
    m.doc = f->doc;
    m.visibility = symbols::Visibility::kPublic;
    m.is_static = true;
    added.push_back(symbols::Share(std::move(m)));
  }
  symbols::LargeSymbolLists().Put(std::move(lease));
  if (!added.empty()) index.AddSymbols(added);
}

void AddLocaleClassIfStubFile(symbols::SymbolIndex& index, std::string_view path,
                              std::string_view bytes) {
  if (types::LowerText(BaseName(path)) != kLocaleStubFile) return;
  AddLocaleClass(index, path, bytes);
}

void AddLocaleClassFromStubDir(symbols::SymbolIndex& index, std::string_view stub_dir) {
  const std::string path =
      base::CleanPath((fs::path(stub_dir) / kLocaleStubSubdir / kLocaleStubFile).string());
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return;
  AddLocaleClassIfStubFile(index, path, bytes.str());
}

}  // namespace phpq::stubs
