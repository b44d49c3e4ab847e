/*
 * Produces the texts that describe a symbol: its declaration, its deprecation sentence, its line
 * in the source file and the template lines of its parents. The declaration and the deprecation
 * sentence are built from the symbol record alone, while the source line is read from disk.
 * DeclarationLineHasPrefix rests on that read and remembers its answers in a table shared by all
 * threads. The template lines need a project in which to look up the parents.
 */
#include "lsp/lookups/declaration_text.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "symbols/versions.h"
#include "types/type_text.h"
#include "types/union.h"

namespace phpq::lsp::lookups {
namespace {

using symbols::SymbolKind;

// Stands in when a parameter is known to have a default but its text was not recorded.
constexpr std::string_view kDefaultPlaceholder = "<default>";
constexpr std::string_view kFunctionPrefix = "function ";
constexpr std::string_view kTemplateLead = "@template ";
constexpr std::string_view kTemplateBound = " of ";
constexpr std::string_view kTemplateOrigin = " (inherited from ";
// Lines read from the start line: the declaration and what may follow an
// attribute block above its code.
constexpr int64_t kSourceLinesAfter = 16;
// The memo of DeclarationLineHasPrefix is emptied beyond this many entries.
constexpr size_t kPrefixMemoLimit = 1 << 16;

std::string_view Trim(std::string_view s) { return base::TrimBytes(s, " \t\r\n\v\f"); }

void AppendValue(std::string& out, std::string_view value) {
  if (!value.empty()) out.append(" = ").append(value);
}

// A method comes out like App\Foo::bar(int $a, string ...$rest): void. A function has no owner, so
// it starts with its bare name.
std::string CallForm(const symbols::Symbol& s) {
  std::string out;
  if (!s.owner_fqcn.empty()) out.append(s.owner_fqcn).append("::");
  out.append(s.name).push_back('(');
  bool first = true;
  for (const symbols::ParamInfo& p : s.params) {
    if (!first) out.append(", ");
    first = false;
    const std::string_view type = p.type;
    // A parameter type taken from a doc comment is left out, unless the symbol itself comes from
    // one.
    if (!type.empty() && (!p.type_from_docblock || s.is_docblock))
      out.append(NormalizeTypeText(type)).push_back(' ');
    if (p.by_ref) out.push_back('&');
    if (p.variadic) out.append("...");
    // The $ is added here, so the parameter's name is expected without it.
    out.append("$").append(p.name);
    if (p.has_default) {
      const std::string_view value = p.default_value;
      out.append(" = ").append(value.empty() ? kDefaultPlaceholder : value);
    }
  }
  out.push_back(')');
  if (!s.return_type.empty()) out.append(": ").append(NormalizeTypeText(s.return_type));
  return out;
}

std::string_view ShortClassName(std::string_view name) {
  const size_t bs = name.rfind('\\');
  return bs == std::string_view::npos ? name : name.substr(bs + 1);
}

}  // namespace

std::string DeclarationText(const symbols::Symbol& s) {
  std::string out;
  switch (s.kind) {
    case SymbolKind::kClass:
      return "class " + s.fqcn;
    case SymbolKind::kInterface:
      return "interface " + s.fqcn;
    case SymbolKind::kTrait:
      return "trait " + s.fqcn;
    case SymbolKind::kEnum:
      return "enum " + s.fqcn;
    case SymbolKind::kEnumCase:
    case SymbolKind::kClassConst:
      out.append(s.owner_fqcn).append("::").append(s.name);
      AppendValue(out, s.value);
      return out;
    case SymbolKind::kFunction:
    case SymbolKind::kMethod:
      return CallForm(s);
    // For a property, return_type holds the type of the property.
    case SymbolKind::kProperty:
      out.append(s.owner_fqcn).append("::").append(s.name);
      if (!s.return_type.empty()) out.append(": ").append(NormalizeTypeText(s.return_type));
      return out;
    case SymbolKind::kConst:
      out.append("const ").append(s.fqcn);
      AppendValue(out, s.value);
      return out;
    // Other kinds show the full name, or the plain name if there is none.
    default:
      return s.fqcn.empty() ? s.name.str() : s.fqcn.str();
  }
}

std::string NormalizeTypeText(std::string_view text) {
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty()) return std::string(trimmed);
  const types::Type type = types::NormalizeType(types::ParseTypeText(trimmed));
  // Text that does not parse to a known type is kept as written, so the reader sees the original
  // words instead of an unknown type.
  if (!type || type.Is(types::TypeKind::kUnknown)) return std::string(trimmed);
  return type.TypeString();
}

std::string DeprecationNotice(const symbols::Symbol& symbol, std::string_view php_version) {
  if (!symbols::DeprecatedInVersion(&symbol, php_version)) return {};
  std::string_view name = symbol.name;
  // The $ of a property name is dropped, so the sentence begins with the bare name.
  if (name.starts_with('$')) name.remove_prefix(1);
  const symbols::Deprecation d = symbols::DeprecationText(&symbol);
  std::string out(name);
  // The order of the cases matters. No text gives "foo is deprecated"; text from the stubs is a
  // PHP version, as in "foo is deprecated since PHP 8.1"; a "-" as the version marks the text as a
  // message, as in "foo is deprecated: use bar". What is left is read as a version.
  if (d.text.empty()) return out + " is deprecated";
  if (d.from_stubs) return out + " is deprecated since PHP " + d.text;
  if (std::string_view(symbol.deprecated_in()) == "-") return out + " is deprecated: " + d.text;
  return out + " is deprecated since " + d.text;
}

std::string DeclarationSourceLine(const symbols::Symbol& symbol) {
  if (symbol.file.empty() || !symbol.pos || symbol.pos->StartLine < 1) return {};
  std::ifstream in{std::string(std::string_view(symbol.file)), std::ios::binary};
  if (!in) return {};
  const int64_t first = int64_t{symbol.pos->StartLine} - 1;
  const int64_t last = first + kSourceLinesAfter;
  std::string line;
  for (int64_t index = 0; index <= last && std::getline(in, line); ++index) {
    if (index < first) continue;
    const std::string_view t = Trim(line);
    // The recorded start may lie on a comment or an attribute above the code, so such lines and
    // blank ones are passed over.
    if (t.empty() || t.starts_with("/*") || t.starts_with('*') || t.starts_with("*/") ||
        t.starts_with('#') || t.starts_with('['))
      continue;
    return std::string(t);
  }
  return {};
}

bool DeclarationLineHasPrefix(const symbols::Symbol& symbol) {
  static std::mutex mu;
  // The table is never destroyed, so it stays usable while other static objects are torn down at
  // exit.
  static auto* memo = new std::unordered_map<std::string, bool>();
  const std::string key = symbol.IdentityKey();
  {
    std::lock_guard lock(mu);
    if (auto it = memo->find(key); it != memo->end()) return it->second;
  }
  // The file is read without the lock, so slow disk access does not hold up other threads. Two
  // threads may both read for the same key; emplace then keeps the first entry. The line is
  // already trimmed, so "function foo()" matches and "public function foo()" does not.
  const bool has = DeclarationSourceLine(symbol).starts_with(kFunctionPrefix);
  std::lock_guard lock(mu);
  // The whole table is dropped at 65536 entries instead of tracking which are old; later calls
  // read the files again.
  if (memo->size() >= kPrefixMemoLimit) memo->clear();
  memo->emplace(key, has);
  return has;
}

// A symbol with templates of its own gets no lines. Just the direct parents are visited, so
// templates of a grandparent do not appear.
std::vector<std::string> InheritedTemplateLines(const symbols::Symbol& symbol,
                                                const Project* project) {
  std::vector<std::string> lines;
  if (project == nullptr || !symbol.templates().empty()) return lines;
  std::unordered_set<std::string> seen;
  auto visit = [&](const auto& names) {
    for (const std::string& raw : names) {
      const std::string_view name = Trim(raw);
      // Names are marked as seen before the lookup, so a repeated name adds no second set of lines
      // and an unknown one is not looked up twice.
      if (name.empty() || !seen.emplace(name).second) continue;
      const SymbolPtr parent = project->LookupSymbol(name);
      if (parent == nullptr) continue;
      for (const types::TemplateParam& t : parent->templates()) {
        if (t.name.empty()) continue;
        std::string line(kTemplateLead);
        line.append(t.name);
        // A bounded template gives a line like "@template T of Foo (inherited from Base)"; without
        // a bound the "of Foo" part is missing.
        if (t.bound) line.append(kTemplateBound).append(t.bound.TypeString());
        line.append(kTemplateOrigin).append(ShortClassName(parent->name)).push_back(')');
        lines.push_back(std::move(line));
      }
    }
  };
  // The order of these calls is the order of the lines, and a name found in two lists is reported
  // at its first place.
  visit(symbol.extends());
  visit(symbol.implements());
  visit(symbol.used_traits());
  return lines;
}

}  // namespace phpq::lsp::lookups
