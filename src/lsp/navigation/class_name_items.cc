/*
 * Builds ranked completion candidates for the names that may follow certain keywords.
 * ClassNameCompletion drives the rest: KeywordContextAt reads the text before the offset and picks
 * a context, MatchesKeywordContext filters the project's symbols by it, CandidateKey removes
 * duplicates, and ClassCandidateScore ranks what remains. The list is cut to its maximum size only
 * after sorting, so the lowest ranked entries are the ones dropped.
 */
#include "lsp/navigation/class_name_items.h"

#include <algorithm>
#include <unordered_set>

#include "base/paths.h"
#include "base/text.h"
#include "lsp/document_paths.h"
#include "lsp/lookups/locations.h"
#include "lsp/lookups/tree_walks.h"
#include "lsp/text_positions.h"

namespace phpq::lsp::navigation {
namespace {

using symbols::SymbolKind;

std::string_view TrimNamespace(std::string_view ns) {
  return base::TrimBytes(base::TrimAsciiSpace(ns), "\\");
}

std::string CurrentNamespace(const lookups::Project* project, const std::string& path,
                             std::string_view text, int64_t offset) {
  const auto scope = lookups::ClassScopeAt(project, path, text, offset);
  for (const symbols::Scope* s = scope.get(); s != nullptr; s = s->parent) {
    if (s->kind != symbols::ScopeKind::kNamespace) continue;
    std::string_view name = s->fqcn;
    if (name.empty()) name = s->name;
    // The name is copied because `scope` may be the last owner of what it points to and is
    // released on return.
    return std::string(name);
  }
  return {};
}

Position PositionOf(std::string_view text, int64_t offset) {
  return {LineOf(text, offset), Utf16Column(text, offset)};
}

}  // namespace

std::pair<int, bool> KeywordContextAt(std::string_view text, int64_t offset, int trigger_kind) {
  if (trigger_kind != 1) return {kNoKeywordContext, false};
  const auto [word, start] = WordBeforeOffset(text, offset);
  if (word == "new") return {kAfterNew, true};
  if (word == "instanceof") return {kAfterInstanceof, true};
  if (word == "extends") return {kAfterExtends, true};
  if (word == "implements") return {kAfterImplements, true};
  if (word == "use") return {InClassLikeBody(text, start) ? kTraitUse : kImportLine, true};
  // Here `const` is the word before the offset, so the word before its start must be `use`; a
  // constant declaration does not qualify.
  if (word == "const" && WordBeforeOffset(text, start).first == "use")
    return {kAfterUseConst, true};
  if (word == "function" && WordBeforeOffset(text, start).first == "use")
    return {kAfterUseFunction, true};
  // Covers positions further along a list, such as after the comma in `implements A, `, where the
  // word just before is no longer the keyword.
  const std::string list = KeywordBeforeNameList(text, offset);
  if (list == "extends") return {kAfterExtends, true};
  if (list == "implements") return {kAfterImplements, true};
  if (IsExceptionClauseStart(text, offset)) return {kCatchType, true};
  return {kNoKeywordContext, false};
}

// Symbols with an owner are members and are rejected first, so a class constant is not offered
// after `use const`.
bool MatchesKeywordContext(int context, const symbols::Symbol* symbol) {
  if (symbol == nullptr || !std::string_view(symbol->owner_fqcn).empty() || symbol->name.empty())
    return false;
  const SymbolKind k = symbol->kind;
  switch (context) {
    case kAfterNew:
      return k == SymbolKind::kClass && !symbol->is_abstract;
    case kAfterInstanceof:
      return k == SymbolKind::kClass || k == SymbolKind::kInterface || k == SymbolKind::kEnum;
    case kAfterExtends:
      // The context does not say whether a class or an interface is being declared, so both kinds
      // are accepted.
      return k == SymbolKind::kClass || k == SymbolKind::kInterface;
    case kAfterImplements:
      return k == SymbolKind::kInterface;
    case kAfterUseConst:
      return k == SymbolKind::kConst;
    case kAfterUseFunction:
      return k == SymbolKind::kFunction;
    case kImportLine:
      return k == SymbolKind::kClass || k == SymbolKind::kInterface || k == SymbolKind::kTrait ||
             k == SymbolKind::kEnum;
    case kTraitUse:
      return k == SymbolKind::kTrait;
    case kCatchType:
      return k == SymbolKind::kClass;
    default:
      return false;
  }
}

std::string CandidateKey(const symbols::Symbol& symbol) {
  if (!symbol.fqcn.empty()) return base::AsciiLowerText(symbol.fqcn);
  // Without an fqcn the file becomes part of the key, so equal names from different files stay
  // separate candidates.
  std::string key(std::string_view(symbol.file));
  key.push_back('|');
  key.append(symbol.name);
  return base::AsciiLowerText(key);
}

bool IsProjectSourceSymbol(std::string_view root, const symbols::Symbol& symbol) {
  const std::string_view file_view = symbol.file;
  if (root.empty() || file_view.empty()) return false;
  const std::string r = base::AsciiLowerText(base::CleanPath(root));
  const std::string file = base::AsciiLowerText(base::CleanPath(file_view));
  // The check for a slash after the root keeps "/work/app2/a.php" from counting as inside
  // "/work/app".
  if (file != r && !(file.size() > r.size() && file.starts_with(r) && file[r.size()] == '/'))
    return false;
  // Slashes on both sides make only a whole directory name match, not a longer name that contains
  // it.
  const std::string dependency = "/" + std::string(kVendorDirectory) + "/";
  return file.find(dependency) == std::string::npos;
}

int ClassCandidateScore(std::string_view root, std::string_view current_namespace,
                        const symbols::Symbol& symbol, std::string_view path) {
  int score = lookups::CompletionScore(symbol, "", path, false);
  const std::string ns = base::AsciiLowerText(TrimNamespace(current_namespace));
  if (!ns.empty()) {
    const std::string own = base::AsciiLowerText(TrimNamespace(symbol.namespace_name));
    // With App as the current namespace, a symbol in App gains 400 and one in App\Models gains
    // 250. Application gains nothing, since the character after the prefix must be a backslash.
    // The 200 for project sources is added on top, so a project symbol in App gains 600.
    if (own == ns) {
      score += 400;
    } else if (own.size() > ns.size() && own.starts_with(ns) && own[ns.size()] == '\\') {
      score += 250;
    }
  }
  if (IsProjectSourceSymbol(root, symbol)) score += 200;
  return score;
}

ClassNameCandidates ClassNameCompletion(const lookups::Project* project, const std::string& path,
                                        std::string_view text, int64_t offset, int trigger_kind) {
  ClassNameCandidates out;
  const auto [context, found] = KeywordContextAt(text, offset, trigger_kind);
  out.context = found ? context : kNoKeywordContext;
  if (!found || project == nullptr) return out;
  // Set before the index is looked at, so an empty project still counts as handled and yields an
  // empty list.
  out.handled = true;
  const std::vector<lookups::SymbolPtr> all = project->All();
  if (all.empty()) return out;
  const std::string current_namespace = CurrentNamespace(project, path, text, offset);
  const std::optional<ScanSpan> span = ImportLineSpan(text, offset);
  std::optional<Range> span_range;
  // Converted once before the loop, since every import-line candidate replaces the same span.
  if (span) span_range = Range{PositionOf(text, span->start), PositionOf(text, span->end)};
  const std::string& root = project->ProjectRoot();
  std::unordered_set<std::string> seen;
  seen.reserve(all.size());
  out.items.reserve(kMaxClassCandidates);
  for (const lookups::SymbolPtr& s : all) {
    if (!MatchesKeywordContext(context, s.get())) continue;
    // Keys are recorded only for symbols that fit the context, so an unsuitable symbol cannot
    // block a suitable one with the same key. Among duplicates the first in the project's order is
    // kept.
    if (!seen.insert(CandidateKey(*s)).second) continue;
    ClassNameCandidate c;
    c.symbol = s;
    c.label = s->name;
    c.import_edit = context != kImportLine && !s->fqcn.empty();
    if (context == kImportLine) {
      c.insert_text = s->fqcn;
      c.span = span;
      c.span_range = span_range;
    }
    c.score = ClassCandidateScore(root, current_namespace, *s, path);
    out.items.push_back(std::move(c));
  }
  // Best first; equal scores by label, then full name, so the order is the
  // same on every run.
  std::stable_sort(out.items.begin(), out.items.end(),
                   [](const ClassNameCandidate& a, const ClassNameCandidate& b) {
                     if (a.score != b.score) return a.score > b.score;
                     if (a.label != b.label) return a.label < b.label;
                     return a.symbol->fqcn < b.symbol->fqcn;
                   });
  if (out.items.size() > kMaxClassCandidates) out.items.resize(kMaxClassCandidates);
  return out;
}

}  // namespace phpq::lsp::navigation
