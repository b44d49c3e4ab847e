/*
 * Works out the text edits and file renames that give one symbol a new name, or a message saying
 * why it cannot be done. A plan first refuses unsuitable targets and names already taken, then
 * gathers the references, and finally searches each file's text near the recorded offset for the
 * old name. Texts come from the caller's provider before the disk and are read once per plan. If a
 * name has several declarations, only files that see this one alone are edited, and a file that
 * sees more fails the whole plan. The two check functions run the same refusals without producing
 * edits.
 */
#include "lsp/navigation/rename_plan.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/paths.h"
#include "base/text.h"
#include "lsp/navigation/references.h"
#include "symbols/names.h"
#include "symbols/versions.h"

namespace phpq::lsp::navigation {
namespace {

using lookups::Project;
using lookups::SymbolList;
using lookups::SymbolPtr;
using symbols::RefEdge;
using symbols::RefKind;
using symbols::SymbolKind;

constexpr std::string_view kListSeparator = ", ";

// The texts in their set's order, kListSeparator between them.
std::string ListText(const std::set<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) {
    if (!out.empty()) out += kListSeparator;
    out += t;
  }
  return out;
}
constexpr std::string_view kSeveralDeclarationsLead =
    "renaming this member would also rename the declarations of ";
// Parent chains and trait uses longer than this are cyclic or made up.
constexpr int kMaxChain = 1024;

bool IsMemberKind(SymbolKind kind) {
  return kind == SymbolKind::kMethod || kind == SymbolKind::kProperty ||
         kind == SymbolKind::kClassConst;
}

// Bytes from 0x80 up are accepted, so a name in UTF-8 passes byte by byte. Digits are left to the
// caller, which allows them after the first byte.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view NoDollar(std::string_view name) {
  if (name.starts_with('$')) name.remove_prefix(1);
  return name;
}

// Whole word: no ASCII letter, digit or "_" right before or after.
bool WholeWordAt(std::string_view text, size_t at, size_t length) {
  if (at > 0 && IsWordByte(static_cast<unsigned char>(text[at - 1]))) return false;
  const size_t end = at + length;
  // The end of the text counts as a boundary. For `Foo` at 0 in `FooBar`, end is 3 and `B` refuses
  // the match; in `Foo` alone end equals the size and it is accepted.
  return end >= text.size() || !IsWordByte(static_cast<unsigned char>(text[end]));
}

// A whole word that is no namespace segment: in `A\B\A` only the last `A`
// names the class or function; a rename never targets a namespace.
bool NameWordAt(std::string_view text, size_t at, size_t length) {
  if (!WholeWordAt(text, at, length)) return false;
  const size_t end = at + length;
  // In `A\B\A` a match at 0 has end 1, where a backslash and `B` follow, so it is refused. The
  // match at 4 ends with the text and is accepted. A backslash with no word byte after it does not
  // refuse.
  return !(end + 1 < text.size() && text[end] == '\\' &&
           IsWordByte(static_cast<unsigned char>(text[end + 1])));
}

// The declaration key of a Symbol: its identity key, lower-cased.
std::string DeclarationKey(const symbols::Symbol& s) {
  return base::AsciiLowerText(s.IdentityKey());
}

std::string DeclarationOwnersText(const SymbolList& declarations) {
  std::set<std::string> owners;
  for (const SymbolPtr& s : declarations) {
    if (s == nullptr) continue;
    // A declaration without an owner is listed under its own name. The set names an owner once,
    // however many declarations it has.
    owners.insert(s->owner_fqcn.empty() ? s->fqcn.str() : s->owner_fqcn.str());
  }
  return std::string(kSeveralDeclarationsLead) + ListText(owners);
}

bool SameMemberName(const symbols::Symbol& a, std::string_view name) {
  // Methods are named without regard to case; properties and constants are not.
  if (a.kind == SymbolKind::kMethod) return base::EqualsAsciiFold(a.name, name);
  // Either side may carry the `$`: `$id` and `id` are the same property.
  return NoDollar(a.name) == NoDollar(name);
}

// The texts of the files one plan reads, each read once, with their line
// starts.
class PlanTexts {
 public:
  // Keeps a reference, so the provider must outlive this object.
  explicit PlanTexts(const DocumentTextProvider& provider) : provider_(provider) {}

  struct Entry {
    std::string text;
    // The byte offset of each line's first byte: the text `a`, newline, `b` gives 0 and 2. The
    // first entry is 0 even for an empty text, which Locate relies on when it steps back by one.
    std::vector<size_t> line_starts;
  };
  // Null means unreadable, and that result is remembered too. The pointer stays valid while other
  // files are loaded, because an unordered_map does not move its elements when it grows.
  const Entry* Get(const std::string& path) {
    auto it = entries_.find(path);
    if (it != entries_.end()) return it->second ? &*it->second : nullptr;
    std::optional<Entry> entry;
    // The provider's text wins over the file on disk. An empty provider, or one that returns
    // nothing for this path, leads to the disk.
    std::optional<std::string> text = provider_ ? provider_(path) : std::nullopt;
    if (!text) {
      std::ifstream in(path, std::ios::binary);
      if (in) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // `in` is tested and not `bytes`: inserting an empty file's buffer sets the fail bit on
        // `bytes`, yet the file was read and its text is empty.
        if (in.good() || in.eof()) text = std::move(bytes).str();
      }
    }
    if (text) {
      entry.emplace();
      entry->text = std::move(*text);
      entry->line_starts.push_back(0);
      for (size_t i = 0; i < entry->text.size(); ++i)
        if (entry->text[i] == '\n') entry->line_starts.push_back(i + 1);
    }
    it = entries_.emplace(path, std::move(entry)).first;
    return it->second ? &*it->second : nullptr;
  }

 private:
  const DocumentTextProvider& provider_;
  std::unordered_map<std::string, std::optional<Entry>> entries_;
};

// Finds the edit for one recorded offset in three tries: exactly there, then forward on the same
// line, then backward. Other lines are not searched, so nullopt means the line holds no whole word
// of the old name. Lines are zero-based and columns count bytes.
std::optional<RenameEdit> Locate(const PlanTexts::Entry& e, int64_t offset,
                                 std::string_view old_text, std::string_view new_text) {
  const std::string_view text = e.text;
  if (old_text.empty()) return std::nullopt;
  // A negative offset becomes 0 and one past the end becomes the text's size, so the lookup below
  // finds a real line.
  const size_t clamped = static_cast<size_t>(std::clamp<int64_t>(offset, 0, text.size()));
  // The line that holds the offset, found in the text itself: a stale
  // offset cannot put the edit on a line other than its hit's.
  const size_t line = std::upper_bound(e.line_starts.begin(), e.line_starts.end(), clamped) -
                      e.line_starts.begin() - 1;
  // With line starts 0, 2 and 7 and an offset of 4, upper_bound stops at index 2, so the line is
  // 1, its start 2 and the column 2.
  const size_t line_start = e.line_starts[line];
  size_t line_end = text.find('\n', line_start);
  if (line_end == std::string_view::npos) line_end = text.size();
  auto edit_at = [&](size_t at) {
    RenameEdit edit;
    edit.line = static_cast<int64_t>(line);
    edit.start_column = static_cast<int64_t>(at - line_start);
    edit.end_column = edit.start_column + static_cast<int64_t>(old_text.size());
    edit.new_text = std::string(new_text);
    return edit;
  };
  // The range tests must stay ahead of substr, which throws when its start lies past the end of
  // the text. The last test keeps the edit within one line.
  if (offset >= 0 && static_cast<size_t>(offset) + old_text.size() <= text.size() &&
      text.substr(static_cast<size_t>(offset), old_text.size()) == old_text &&
      NameWordAt(text, static_cast<size_t>(offset), old_text.size()) &&
      static_cast<size_t>(offset) + old_text.size() <= line_end)
    return edit_at(static_cast<size_t>(offset));
  const std::string_view line_text = text.substr(line_start, line_end - line_start);
  // A recorded offset may point at the start of a whole expression. In `$a->name` with offset 0
  // and the old text `name`, the exact try fails and the forward search finds column 4, giving
  // columns 4 to 8.
  const size_t column = clamped - line_start;
  // Forward: the first whole word starting at or after the column.
  for (size_t at = line_text.find(old_text, column); at != std::string_view::npos;
       at = line_text.find(old_text, at + 1)) {
    if (NameWordAt(line_text, at, old_text.size())) return edit_at(line_start + at);
  }
  // Backward: the last whole word ending at or before the column.
  if (column >= old_text.size()) {
    // A match at 0 must end the loop: 0 - 1 wraps to npos, and rfind would start again from the
    // end of the line without ever finishing.
    for (size_t at = line_text.rfind(old_text, column - old_text.size());
         at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : line_text.rfind(old_text, at - 1)) {
      if (NameWordAt(line_text, at, old_text.size())) return edit_at(line_start + at);
    }
  }
  return std::nullopt;
}

// What the file itself can see comes first; the project-wide candidates are used only if that
// gives nothing. Import and trait-use entries are removed, since they would be counted as further
// declarations.
SymbolList DeclarationsOf(Project* project, const std::string& file, std::string_view fqcn) {
  SymbolList seen = project->LookupVisibleSymbolCandidates(file, fqcn);
  if (seen.empty()) seen = project->LookupSymbolCandidates(fqcn);
  std::erase_if(seen, [](const SymbolPtr& s) {
    return s == nullptr || s->kind == SymbolKind::kUse || s->kind == SymbolKind::kUsedTrait;
  });
  return seen;
}

// Where the name is declared: "declared by PHP itself and in A, B".
std::string DeclaredWhere(Project* project, std::string_view fqcn) {
  bool builtin = false;
  std::set<std::string> files;
  for (const SymbolPtr& s : project->LookupSymbolCandidates(fqcn)) {
    if (s == nullptr || s->kind == SymbolKind::kUse || s->kind == SymbolKind::kUsedTrait) continue;
    // Stub files stand for PHP's own declarations, so the message names PHP instead of their
    // paths.
    if (symbols::IsStubPath(s->file)) {
      builtin = true;
    } else if (!s->file.empty()) {
      files.insert(std::string(s->file));
    }
  }
  std::string out = "declared";
  if (builtin) out += " by PHP itself";
  if (!files.empty()) {
    if (builtin) out += " and";
    out += " in " + ListText(files);
  }
  return out;
}

// Counts distinct identity keys, not entries: keys a, a and b make two declarations, while a and a
// are one declaration indexed twice.
bool HasSeveralDeclarations(Project* project, std::string_view fqcn) {
  std::unordered_set<std::string> keys;
  for (const SymbolPtr& s : project->LookupSymbolCandidates(fqcn)) {
    if (s == nullptr || s->kind == SymbolKind::kUse || s->kind == SymbolKind::kUsedTrait) continue;
    keys.insert(DeclarationKey(*s));
  }
  return keys.size() >= 2;
}

// With a single declaration the references pass through untouched. Otherwise the files are judged
// one by one, because the edges share one name and do not say which declaration they mean.
base::Result<std::vector<RefEdge>> FilterAmbiguousReferences(Project* project,
                                                             const SymbolPtr& symbol,
                                                             std::vector<RefEdge> refs) {
  if (project == nullptr || symbol == nullptr || symbol->fqcn.empty() || refs.empty() ||
      !HasSeveralDeclarations(project, symbol->fqcn))
    return refs;
  const std::string key = DeclarationKey(*symbol);
  std::set<std::string> unsure;
  std::unordered_map<std::string, int> verdict;  // per file: 1 keep, 0 drop, -1 unsure
  std::vector<RefEdge> kept;
  for (RefEdge& r : refs) {
    if (!r.pos) continue;
    auto it = verdict.find(r.file);
    if (it == verdict.end()) {
      const SymbolList seen = DeclarationsOf(project, r.file, symbol->fqcn);
      const bool has_own = std::any_of(
          seen.begin(), seen.end(), [&](const SymbolPtr& s) { return DeclarationKey(*s) == key; });
      // A file that sees one declaration, this one, gets 1. One that sees this and another gets
      // -1. One that sees only others, or none, gets 0 and its references are dropped.
      const int v = seen.size() == 1 && has_own ? 1 : (seen.size() > 1 && has_own ? -1 : 0);
      it = verdict.emplace(r.file, v).first;
    }
    if (it->second == 1) kept.push_back(std::move(r));
    if (it->second == -1) unsure.insert(r.file);
  }
  // One undecided file fails the request; leaving it out would rename the declaration and miss
  // uses that may belong to it.
  if (!unsure.empty()) {
    return base::Fail("cannot tell which declaration of " + symbol->fqcn + " these files name: " +
                      ListText(unsure) + " (" + DeclaredWhere(project, symbol->fqcn) + ")");
  }
  return kept;
}

// Adds member uses from open documents that have no collected edge yet. The declaring file and
// files already present in `refs` are skipped, so edges already gathered are not added again.
void AddOpenDocumentReferences(Project* project, const SymbolPtr& symbol,
                               const std::vector<std::string>& open_paths,
                               std::vector<RefEdge>& refs) {
  std::unordered_set<std::string> seen;
  if (!symbol->file.empty()) seen.insert(base::CleanPath(symbol->file));
  for (const RefEdge& r : refs) seen.insert(base::CleanPath(r.file));
  for (const std::string& open : open_paths) {
    const std::string clean = base::CleanPath(open);
    // The insert also marks this path, so a document listed twice is asked once.
    if (!seen.insert(clean).second) continue;
    for (RefEdge& e : project->MemberEdgesInFile(clean, symbol->fqcn)) refs.push_back(std::move(e));
  }
}

base::Result<std::vector<RefEdge>> CollectRenameReferences(
    Project* project, const SymbolPtr& symbol, const std::vector<std::string>& open_paths) {
  if (project == nullptr || symbol == nullptr) return std::vector<RefEdge>{};
  std::vector<RefEdge> refs = ReferencesOfSymbol(project, symbol);
  if (IsMemberKind(symbol->kind)) {
    // A member without indexed edges still gets the uses in its declaring file.
    if (refs.empty() && !symbol->file.empty())
      refs = project->MemberEdgesInFile(std::string(symbol->file), symbol->fqcn);
    if (!open_paths.empty()) AddOpenDocumentReferences(project, symbol, open_paths, refs);
  }
  // Filtering comes last, so the edges added from open documents are judged as well.
  return FilterAmbiguousReferences(project, symbol, std::move(refs));
}

}  // namespace

// Nullopt means the name is acceptable. `1st` fails on its first byte and `a-b` on `-`. `$id`
// fails too, so a property's name has to be passed without its `$`.
std::optional<std::string> CheckNewName(std::string_view name) {
  if (name.empty()) return "the new name is empty";
  if (!IsNameStart(static_cast<unsigned char>(name[0])))
    return "\"" + std::string(name) + "\" is not a valid name";
  for (size_t i = 1; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (!IsNameStart(c) && !(c >= '0' && c <= '9'))
      return "\"" + std::string(name) + "\" is not a valid name: it holds \"" +
             std::string(1, name[i]) + "\"";
  }
  return std::nullopt;
}

// The symbol comes first, followed by members of the same kind and name in the traits its class
// uses, directly or through other traits. More than one entry means that the rename reaches
// further than this declaration. For owners that are not classes the symbol stands alone.
SymbolList RelatedDeclarations(const Project* project, const SymbolPtr& symbol) {
  SymbolList out;
  if (symbol == nullptr) return out;
  out.push_back(symbol);
  if (project == nullptr || !IsMemberKind(symbol->kind) || symbol->owner_fqcn.empty()) return out;
  const SymbolPtr owner = project->LookupSymbol(symbol->owner_fqcn);
  if (owner == nullptr || owner->kind != SymbolKind::kClass) return out;
  std::unordered_set<std::string> keys = {DeclarationKey(*symbol)};
  std::unordered_set<std::string> visited;
  std::vector<std::string> traits(owner->used_traits().begin(), owner->used_traits().end());
  // The vector serves as a stack: A, B is stored as B, A so that A is popped first. Nested traits
  // are pushed in reverse for the same reason and are visited before the next sibling.
  std::reverse(traits.begin(), traits.end());
  int steps = 0;
  // `visited` ends cycles, and the step count bounds the total number of traits popped, repeats
  // included.
  while (!traits.empty() && ++steps <= kMaxChain) {
    const std::string trait = std::move(traits.back());
    traits.pop_back();
    if (!visited.insert(base::AsciiLowerText(trait)).second) continue;
    const SymbolPtr t = project->LookupSymbol(trait);
    if (t == nullptr || t->kind != SymbolKind::kTrait) continue;
    for (const SymbolPtr& m : project->MembersByOwner(t->fqcn)) {
      if (m == nullptr || m->kind != symbol->kind || m->is_docblock ||
          !SameMemberName(*m, symbol->name))
        continue;
      if (keys.insert(DeclarationKey(*m)).second) out.push_back(m);
    }
    const std::vector<std::string> used(t->used_traits().begin(), t->used_traits().end());
    for (auto it = used.rbegin(); it != used.rend(); ++it) traits.push_back(*it);
  }
  return out;
}

// Climbs the parent chain within the project's own index and returns the nearest ancestor's
// method. For C extends B extends A, with `run` in A only, it tries B, then A. A parent missing
// from the index, or a class seen before, ends the climb with null.
SymbolPtr FindOverriddenMethod(Project* project, const SymbolPtr& method) {
  if (project == nullptr || method == nullptr || method->owner_fqcn.empty()) return nullptr;
  const symbols::SymbolIndex& own = project->Symbols();
  SymbolPtr cls = own.Lookup(method->owner_fqcn);
  std::unordered_set<std::string> visited;
  for (int steps = 0; cls != nullptr && steps < kMaxChain; ++steps) {
    if (cls->extends().empty() || !visited.insert(base::AsciiLowerText(cls->fqcn)).second) break;
    const std::string parent = cls->extends()[0];
    const std::string key = parent + std::string(symbols::kMemberSeparator) + method->name;
    // The kind is checked because a class constant's key is built with the same separator, so a
    // hit need not be a method.
    if (SymbolPtr hit = own.Lookup(key); hit != nullptr && hit->kind == SymbolKind::kMethod)
      return hit;
    cls = own.Lookup(parent);
  }
  return nullptr;
}

// Returns the reason for refusing, or nullopt. The kind is judged first, then declarations shared
// through traits, then overriding. A null project is accepted, as both helpers handle it.
std::optional<std::string> CheckRenameTarget(Project* project, const SymbolPtr& symbol) {
  if (symbol == nullptr) return "there is no symbol to rename";
  switch (symbol->kind) {
    case SymbolKind::kNamespace:
      return "renaming namespace declarations is not supported";
    case SymbolKind::kUse:
      return "renaming use-statement imports is not supported; rename the original symbol instead";
    case SymbolKind::kVar:
      return "renaming global stub variables is not supported";
    default:
      break;
  }
  if (const SymbolList related = RelatedDeclarations(project, symbol); related.size() > 1)
    return DeclarationOwnersText(related);
  if (symbol->kind == SymbolKind::kMethod) {
    if (const SymbolPtr parent = FindOverriddenMethod(project, symbol))
      return symbol->name + " overrides the method of " + std::string(parent->owner_fqcn) + " in " +
             std::string(parent->file) + "; rename that one instead";
  }
  return std::nullopt;
}

std::optional<std::string> CheckRenameReferences(Project* project, const SymbolPtr& symbol,
                                                 const std::vector<std::string>& open_paths) {
  // Only a name declared more than once can leave a file unsure.
  if (project == nullptr || symbol == nullptr || symbol->fqcn.empty() ||
      !HasSeveralDeclarations(project, symbol->fqcn))
    return std::nullopt;
  // Gathers references just as ComputeRenameEdits does but keeps only the error, so an undecidable
  // symbol can be refused before a new name is chosen.
  auto refs = CollectRenameReferences(project, symbol, open_paths);
  if (!refs) return refs.error().message;
  return std::nullopt;
}

std::optional<RenameEdit> LocateNameInLine(const std::string& path, int64_t offset, int64_t line,
                                           std::string_view old_text, std::string_view new_text,
                                           const DocumentTextProvider& texts) {
  (void)line;
  PlanTexts cache(texts);
  const PlanTexts::Entry* e = cache.Get(path);
  if (e == nullptr) return std::nullopt;
  return Locate(*e, offset, old_text, new_text);
}

// Every refusal returns before the plan does, so a caller never receives half a plan. The spelling
// of `new_name` is not examined here; that is CheckNewName's part.
base::Result<RenamePlan> ComputeRenameEdits(Project* project, const SymbolPtr& symbol,
                                            std::string_view new_name,
                                            const DocumentTextProvider& texts,
                                            const std::vector<std::string>& open_paths) {
  // Must stay first: it refuses a null symbol, and the lines below dereference the symbol without
  // testing it.
  if (auto refused = CheckRenameTarget(project, symbol)) return base::Fail(*refused);
  if (project == nullptr) return base::Fail("there is no project to rename in");
  const bool is_property = symbol->kind == SymbolKind::kProperty;
  const std::string_view old_bare = NoDollar(symbol->name);
  const std::string_view new_bare = NoDollar(new_name);
  // Properties are written with "$" where declared and after "::", and
  // without it after "->", whichever form was typed.
  const std::string new_declared =
      is_property ? "$" + std::string(new_bare) : std::string(new_name);

  // The name the symbol would have afterwards, built the way the index spells it: renaming a class
  // in `App` to `User` gives `App\User`, and a member gets its owner and separator in front.
  std::string qualified;
  if (!symbol->owner_fqcn.empty()) {
    qualified = std::string(symbol->owner_fqcn) +
                std::string(is_property ? symbols::kPropertySeparator : symbols::kMemberSeparator) +
                std::string(is_property ? new_bare : new_name);
  } else if (!symbol->namespace_name.empty()) {
    qualified = std::string(symbol->namespace_name) + "\\" + std::string(new_name);
  } else {
    qualified = std::string(new_name);
  }
  // A change of case only, `foo` to `Foo`, skips the lookup: the index's keys are lower-case, so
  // it would find the symbol itself and refuse.
  if (!qualified.empty() && !base::EqualsAsciiFold(qualified, symbol->fqcn) &&
      project->Symbols().Lookup(qualified) != nullptr)
    return base::Fail(qualified + " already exists");

  RenamePlan plan;
  plan.kind = symbol->kind;
  PlanTexts cache(texts);
  // A file that cannot be read, or a line without the old name, adds no edit and does not fail the
  // plan.
  auto add = [&](const std::string& file, int64_t offset, std::string_view from,
                 std::string_view to) {
    const PlanTexts::Entry* e = cache.Get(file);
    if (e == nullptr) return;
    if (auto edit = Locate(*e, offset, from, to)) plan.edits[file].push_back(std::move(*edit));
  };
  const std::string decl_file(symbol->file);
  if (symbol->pos && !decl_file.empty())
    add(decl_file, symbol->pos->StartPos, symbol->name, new_declared);

  auto refs = CollectRenameReferences(project, symbol, open_paths);
  if (!refs) return base::Fail(refs.error());
  // The edge kind is not part of the key: a read and a write recorded at one place must yield one
  // edit, or the same text would be replaced twice.
  std::set<std::tuple<std::string, int64_t, int64_t>> sites;
  for (const RefEdge& r : *refs) {
    if (!r.pos || r.kind == RefKind::kPropInitWrite || r.kind == RefKind::kStaticPropInitWrite)
      continue;
    if (!sites.emplace(r.file, r.pos->StartLine, r.pos->StartPos).second) continue;
    // With the name `$id` and the new name `key`, a use as `$this->id` replaces `id` by `key`,
    // while `Foo::$id` replaces `$id` by `$key`.
    if (is_property && r.kind != RefKind::kStaticPropRead && r.kind != RefKind::kStaticPropWrite) {
      add(r.file, r.pos->StartPos, old_bare, new_bare);
    } else {
      add(r.file, r.pos->StartPos, symbol->name, new_declared);
    }
  }

  if (symbols::IsClassLike(symbol->kind) && !decl_file.empty()) {
    const std::filesystem::path file(decl_file);
    // Only a file named exactly after the class follows it: renaming `User` to `Account` turns
    // `src/User.php` into `src/Account.php`, whereas `src/models.php` keeps its name.
    if (file.filename().string() == symbol->name + ".php") {
      const std::string target = (file.parent_path() / (std::string(new_name) + ".php")).string();
      // Another file of that name would be overwritten by the rename.
      std::error_code ec;
      // If the paths differ only in case, the existence test is skipped, since a case-insensitive
      // file system would report the file itself. The error_code overload returns false on failure
      // instead of throwing.
      if (target != decl_file && !base::EqualsAsciiFold(target, decl_file) &&
          std::filesystem::exists(target, ec))
        return base::Fail("cannot rename " + decl_file + ": " + target + " already exists");
      // `plan.edits` stays keyed by the old path, so the edits refer to the file as it is before
      // this rename.
      plan.renames.push_back({decl_file, target});
    }
  }
  return plan;
}

}  // namespace phpq::lsp::navigation
