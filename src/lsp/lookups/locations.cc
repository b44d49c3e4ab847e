/*
 * Turns symbols into protocol locations, and works out which kind of name a cursor expects, which
 * members a class offers and how well a symbol fits a query. Symbol positions count lines from 1
 * and columns as byte offsets into the file, so building an exact range needs the file's text to
 * convert to UTF-16 columns; without it just the line is kept. Class names are resolved through
 * ClassOf and compared without case or leading backslash. ProjectMembers gathers the members
 * through the hierarchy, and FilterMembersForAccess narrows a member list by operator and
 * visibility.
 */
#include "lsp/lookups/locations.h"

#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "lsp/document_paths.h"
#include "lsp/identifiers.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/text_positions.h"

namespace phpq::lsp::lookups {
namespace {

using symbols::SymbolKind;

std::string_view NoBackslash(std::string_view s) {
  if (s.starts_with('\\')) s.remove_prefix(1);
  return s;
}

Location FallbackLocation(const symbols::Symbol& symbol) {
  Location loc;
  loc.uri = PathToUri(symbol.file);
  const int64_t line = symbol.pos ? std::max<int64_t>(0, int64_t{symbol.pos->StartLine} - 1) : 0;
  loc.range.start = {line, 0};
  loc.range.end = {line, 0};
  return loc;
}

// A real class-like symbol wins wherever it stands among the candidates; the first class alias is
// returned when there is none. Candidates of other kinds, such as a function of the same name, are
// passed over, and null means that neither was found.
SymbolPtr ClassOf(const Project& project, std::string_view name) {
  SymbolPtr alias;
  for (const SymbolPtr& s : project.LookupSymbolCandidates(NoBackslash(name))) {
    if (symbols::IsClassLike(s->kind)) return s;
    if (s->kind == SymbolKind::kClassAlias && alias == nullptr) alias = s;
  }
  return alias;
}

// The kind is part of the key, so a property `$items` and a method `items` stay apart, while
// methods `Foo` and `foo` share one key as PHP method names ignore case.
std::string MemberKey(const symbols::Symbol& s) {
  std::string_view name = s.name;
  if (name.starts_with('$')) name.remove_prefix(1);
  std::string key(symbols::String(s.kind));
  key.push_back(':');
  key.append(name);
  return base::AsciiLowerText(key);
}

// Walks depth first with one `visited` and one `keys` set for the whole recursion. The first
// member to claim a key is kept, so a class's own method hides the inherited one; this makes the
// order of the steps below part of the result.
void MembersWalk(const Project& project, std::string_view class_name,
                 std::unordered_set<std::string>& visited, std::unordered_set<std::string>& keys,
                 SymbolList& out, int depth) {
  // The depth limit bounds the recursion on very long chains. The visited set below ends cycles
  // and keeps an interface reached by two routes from being walked twice.
  if (depth > 64) return;
  if (!visited.insert(base::AsciiLowerText(NoBackslash(class_name))).second) return;
  for (const SymbolPtr& m : project.MembersWithTraits(NoBackslash(class_name)))
    if (m != nullptr && keys.insert(MemberKey(*m)).second) out.push_back(m);
  const SymbolPtr cls = ClassOf(project, class_name);
  if (cls == nullptr) return;
  // The index answers the aliases of the traits it holds itself; those of a
  // trait another index declares are found here.
  bool alias_missing = false;
  // The key is built in the same form as MemberKey, kind, colon and lower-cased name; the two must
  // stay in step or present aliases would look missing. Rules without an alias name, which just
  // change visibility or precedence, do not count.
  for (const symbols::TraitAlias& a : cls->trait_aliases()) {
    std::string key(symbols::String(SymbolKind::kMethod));
    key.push_back(':');
    key.append(a.alias_name);
    alias_missing =
        alias_missing || (!a.alias_name.empty() && !keys.contains(base::AsciiLowerText(key)));
  }
  if (alias_missing) {
    // An empty trait name stands for a rule such as `foo as bar`, which names no trait: then the
    // used traits are tried in their listed order and the first one with the method answers.
    const auto find = [&](std::string_view trait, std::string_view method) -> SymbolPtr {
      for (const std::string& used : cls->used_traits()) {
        if (!trait.empty() && !base::EqualsAsciiFold(NoBackslash(used), NoBackslash(trait)))
          continue;
        for (const SymbolPtr& m : project.MembersWithTraits(NoBackslash(used)))
          if (m != nullptr && m->kind == SymbolKind::kMethod &&
              base::EqualsAsciiFold(m->name, method))
            return m;
      }
      return nullptr;
    };
    for (SymbolPtr& m : symbols::TraitAliasMethods(*cls, find))
      if (keys.insert(MemberKey(*m)).second) out.push_back(std::move(m));
  }
  // A class alias has no hierarchy of its own to follow, so the walk goes on at its target and
  // stops here.
  if (cls->kind == SymbolKind::kClassAlias && !cls->alias_target_fqcn().empty()) {
    MembersWalk(project, cls->alias_target_fqcn(), visited, keys, out, depth + 1);
    return;
  }
  // Parents come before interfaces, so an inherited implementation takes the key before the
  // interface's bare declaration can.
  for (const std::string& e : cls->extends())
    MembersWalk(project, e, visited, keys, out, depth + 1);
  for (const std::string& i : cls->implements())
    MembersWalk(project, i, visited, keys, out, depth + 1);
}

}  // namespace

// Without a position the range stays at its zero default, but the location still names the file.
Location PositionRange(std::string_view path, std::string_view text,
                       const std::optional<base::Position>& position) {
  Location loc;
  loc.uri = PathToUri(path);
  if (!position) return loc;
  const int64_t start_line = int64_t{position->StartLine} - 1;
  const int64_t end_line = int64_t{position->EndLine} - 1;
  loc.range.start = {start_line, Utf16Column(text, position->StartPos)};
  loc.range.end = {end_line, Utf16Column(text, position->EndPos)};
  if (end_line < start_line ||
      (end_line == start_line && loc.range.start.character >= loc.range.end.character))
    loc.range.end = {start_line, loc.range.start.character + 1};
  return loc;
}

Location NameLocation(std::string_view text, const symbols::Symbol& symbol) {
  auto span = DeclarationNameRange(text, symbol);
  // If the name cannot be found in the text, the whole declaration's span is used.
  if (!span || !symbol.pos) return PositionRange(symbol.file, text, symbol.pos);
  Location loc;
  loc.uri = PathToUri(symbol.file);
  const int64_t line = int64_t{symbol.pos->StartLine} - 1;
  loc.range.start = {line, Utf16Column(text, span->start)};
  loc.range.end = {line, Utf16Column(text, span->end)};
  if (loc.range.end.character <= loc.range.start.character)
    loc.range.end.character = loc.range.start.character + 1;
  return loc;
}

Location SymbolLocationWith(const symbols::Symbol& symbol, const TextReader& reader) {
  // An exact location needs a position, a file and a reader that can deliver the text; lacking one
  // of them, the result is the line-only fallback and not an error.
  if (!symbol.pos || symbol.file.empty() || !reader) return FallbackLocation(symbol);
  const Text text = reader(symbol.file);
  if (text == nullptr) return FallbackLocation(symbol);
  return NameLocation(*text, symbol);
}

std::vector<Location> SymbolLocations(const SymbolList& symbols, const TextReader& reader) {
  std::unordered_map<std::string, Text> texts;
  // Null results are remembered as well, so an unreadable file is asked for once however many
  // symbols it declares. The lambda refers to locals of this call and must not outlive it.
  const TextReader cached = [&](std::string_view path) -> Text {
    auto it = texts.find(std::string(path));
    if (it == texts.end()) it = texts.emplace(std::string(path), reader(path)).first;
    return it->second;
  };
  std::vector<Location> out;
  std::unordered_set<std::string> seen;
  for (const SymbolPtr& s : symbols) {
    // Symbols with an identity key already seen are skipped, so the result can be shorter than the
    // input and its indexes need not match.
    if (s == nullptr || !seen.insert(s->IdentityKey()).second) continue;
    out.push_back(SymbolLocationWith(*s, cached));
  }
  return out;
}

// Expects the offset where the name starts, since it judges by the keyword before it. An offset
// outside the text is clamped to its nearest end.
int ImportContextAt(std::string_view text, int64_t offset) {
  offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
  const std::string word = KeywordBefore(text, offset);
  if (word == "new" || word == "use" || word == "catch" || word == "extends" ||
      word == "implements" || word == "instanceof")
    return 1;
  // `const` and `function` are imports only after `use`; in a plain declaration they give 0.
  if (word != "const" && word != "function") return 0;
  // Where the keyword itself starts: back over blanks, then the word.
  int64_t i = offset;
  while (i > 0 && std::isspace(static_cast<unsigned char>(text[static_cast<size_t>(i - 1)]))) --i;
  // Steps back over the keyword to look at the one before. For `use const ` at offset 10, the
  // blank moves i to 9 and the five letters to 4, where the preceding word is `use`, so the answer
  // is 3.
  i -= static_cast<int64_t>(word.size());
  if (KeywordBefore(text, i) != "use") return 0;
  return word == "const" ? 3 : 2;
}

// Climbs through the first `extends` entry, which for a PHP class is the sole one, and compares
// names at each level. A class does not count as extending itself, an unknown class ends the climb
// with false, and the visited set stops a cyclic hierarchy.
bool ClassExtends(const Project& project, std::string_view ancestor, std::string_view class_name) {
  std::set<std::string> visited;
  std::string current(NoBackslash(class_name));
  ancestor = NoBackslash(ancestor);
  while (!current.empty() && visited.insert(base::AsciiLowerText(current)).second) {
    const SymbolPtr cls = ClassOf(project, current);
    if (cls == nullptr || cls->extends().empty()) return false;
    for (const std::string& e : cls->extends())
      if (base::EqualsAsciiFold(NoBackslash(e), ancestor)) return true;
    current = std::string(NoBackslash(cls->extends().front()));
  }
  return false;
}

// Looks at the class's own `use` list alone; traits used by its parents or by other traits do not
// count.
bool UsesTrait(const Project& project, std::string_view class_name, std::string_view trait) {
  const SymbolPtr cls = ClassOf(project, class_name);
  if (cls == nullptr) return false;
  for (const std::string& t : cls->used_traits())
    if (base::EqualsAsciiFold(NoBackslash(t), NoBackslash(trait))) return true;
  return false;
}

// An empty context class means code outside any class, which can reach neither protected nor
// private members.
bool MemberAccessible(const Project& project, std::string_view context_class,
                      const symbols::Symbol& member) {
  context_class = NoBackslash(context_class);
  const std::string_view owner = NoBackslash(member.owner_fqcn);
  switch (member.visibility) {
    case symbols::Visibility::kProtected:
      return !context_class.empty() && (base::EqualsAsciiFold(context_class, owner) ||
                                        ClassExtends(project, owner, context_class));
    case symbols::Visibility::kPrivate: {
      if (context_class.empty()) return false;
      // PHP copies a trait's members into the class that uses it, so a private trait member
      // belongs to the using class although its recorded owner is the trait.
      const SymbolPtr owner_symbol = ClassOf(project, owner);
      if (owner_symbol != nullptr && owner_symbol->kind == SymbolKind::kTrait)
        return UsesTrait(project, context_class, owner);
      return base::EqualsAsciiFold(context_class, owner);
    }
    // Public members and those with no visibility recorded are open to all.
    default:
      return true;
  }
}

SymbolList FilterMembersForAccess(const SymbolList& members, bool static_access,
                                  std::string_view context_class, const Project& project) {
  SymbolList out;
  std::unordered_set<std::string> seen;
  for (const SymbolPtr& m : members) {
    if (m == nullptr) continue;
    bool kind_fits;
    if (static_access) {
      kind_fits =
          m->kind == SymbolKind::kEnumCase || m->kind == SymbolKind::kClassConst ||
          ((m->kind == SymbolKind::kMethod || m->kind == SymbolKind::kProperty) && m->is_static);
    } else {
      // PHP allows a static method to be called through an object, so methods pass whether static
      // or not, but a static property cannot be read with `->`.
      kind_fits =
          m->kind == SymbolKind::kMethod || (m->kind == SymbolKind::kProperty && !m->is_static);
    }
    if (!kind_fits || !MemberAccessible(project, context_class, *m)) continue;
    // A trait method imported under an `as` alias keeps the declaration's
    // key beside the method itself: the name tells the two apart.
    std::string key = base::AsciiLowerText(m->fqcn);
    key.push_back('|');
    key.append(base::AsciiLowerText(m->name));
    // The first member with a key is kept and the input order is preserved.
    if (seen.insert(std::move(key)).second) out.push_back(m);
  }
  return out;
}

SymbolList ProjectMembers(const Project& project, std::string_view class_name) {
  SymbolList out;
  std::unordered_set<std::string> visited, keys;
  MembersWalk(project, class_name, visited, keys, out, 0);
  return out;
}

// Adds up independent bonuses; a higher sum is a better match. A public, undeprecated static
// method `getName` with two parameters, for query `get` in the same file and a static context,
// scores 15 + 15 + 10 + 5 + 15 + 10 + 5 = 75.
int CompletionScore(const symbols::Symbol& symbol, std::string_view query,
                    std::string_view current_file, bool static_context) {
  std::string_view bare = symbol.name;
  if (bare.starts_with('$')) bare.remove_prefix(1);
  const std::string name = base::AsciiLowerText(bare);
  const std::string q = base::AsciiLowerText(query);
  int score = 0;
  // The three matches exclude each other, from exact through prefix to substring. A name that does
  // not match still gets the other points, so a positive score does not prove a match.
  if (!q.empty()) {
    if (name == q) {
      score += 20;
    } else if (name.starts_with(q)) {
      score += 15;
    } else if (name.find(q) != std::string::npos) {
      score += 8;
    }
  }
  if (symbol.visibility == symbols::Visibility::kPublic) score += 15;
  if (symbol.deprecated_in().empty()) score += 10;
  // Symbols that take no parameters by nature, such as constants, get this bonus too.
  if (symbol.params.empty()) {
    score += 10;
  } else if (symbol.params.size() <= 2) {
    score += 5;
  }
  switch (symbol.kind) {
    case SymbolKind::kClass:
    case SymbolKind::kInterface:
    case SymbolKind::kTrait:
    case SymbolKind::kEnum:
      score += 8;
      break;
    case SymbolKind::kEnumCase:
    case SymbolKind::kClassConst:
    case SymbolKind::kConst:
      score += 5;
      break;
    case SymbolKind::kFunction:
      score += 10;
      break;
    case SymbolKind::kMethod:
      score += 15;
      break;
    case SymbolKind::kProperty:
      score += 12;
      break;
    default:
      break;
  }
  if (std::string_view(symbol.file) == current_file) score += 10;
  if (symbol.is_static == static_context) score += 5;
  return score;
}

}  // namespace phpq::lsp::lookups
