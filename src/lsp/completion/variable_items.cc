/*
 * Builds the completion list for PHP variables by scanning the raw text for "$name"; the scope
 * tree serves to bound the scan and to find the class behind $this. VariableCompletionItems feeds
 * one Collector in a fixed order: $this, the superglobals, top-level names when the cursor is in a
 * global list, then the variables of the enclosing range. The first addition of a name wins, so
 * this order decides the group and detail a name ends up with. Ranges are half-open byte offsets,
 * clamped to the text before they are scanned.
 */
#include "lsp/completion/variable_items.h"

#include <algorithm>
#include <unordered_set>

#include "base/text.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/lookups/tree_walks.h"
#include "lsp/navigation/completion_context.h"

namespace phpq::lsp::completion {
namespace {

using symbols::ScopeKind;

// CompletionItemKind.Variable of the Language Server Protocol.
constexpr int64_t kVariableKind = 6;
constexpr std::string_view kGlobalKeyword = "global";
constexpr std::string_view kSuperglobals[] = {"$GLOBALS",  "$_SERVER",  "$_GET",
                                              "$_POST",    "$_FILES",   "$_COOKIE",
                                              "$_SESSION", "$_REQUEST", "$_ENV"};

// Bytes from 0x80 up count, so a UTF-8 name is taken whole without decoding. The cast is needed
// because char may be signed, and a negative value would fail the comparison.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsClassLike(ScopeKind kind) {
  return kind == ScopeKind::kClass || kind == ScopeKind::kInterface || kind == ScopeKind::kTrait ||
         kind == ScopeKind::kEnum;
}

// The names of "$name" occurrences in [start, end), in order, with repeats.
template <class Visit>
void ForEachVariable(std::string_view text, int64_t start, int64_t end, Visit visit) {
  for (int64_t i = start; i < end; ++i) {
    if (text[i] != '$') continue;
    int64_t j = i + 1;
    while (j < end && IsNameChar(text[j])) ++j;
    // A lone "$" gives no name. In "$$name" the first "$" is followed by another, so the scan
    // moves on one byte and reports "name" from the second.
    if (j > i + 1) visit(text.substr(i + 1, j - i - 1));
    i = j - 1;
  }
}

class Collector {
 public:
  Collector(std::string_view prefix, bool label_details)
      : prefix_(prefix), label_details_(label_details) {}

  // The first entry for a name stays; a later call with the same name changes nothing, whatever
  // its group. The name must include its "$", since the prefix test cuts off one byte.
  void Add(std::string_view name, char group, std::string_view detail) {
    if (!seen_.insert(std::string(name)).second) return;
    if (!prefix_.empty()) {
      const std::string bare = base::AsciiLowerText(name.substr(1));
      // The scanned text can hold the very word being typed: with prefix "na", "$name" passes
      // while "$na" is dropped, as it would complete nothing.
      if (!bare.starts_with(prefix_) || bare == prefix_) return;
    }
    CompletionItem item;
    item.kind = kVariableKind;
    item.label = item.filter_text = item.insert_text = std::string(name);
    // Clients order by this text, so the group digit leads: "$userId" in group '2' becomes
    // "2_$userid" and follows the entries of groups '0' and '1'.
    item.sort_text = std::string(1, group).append("_").append(base::AsciiLowerText(name));
    if (!detail.empty()) {
      if (label_details_) {
        item.label_details.emplace();
        item.label_details->description = std::string(detail);
      } else {
        item.detail = std::string(detail);
      }
    }
    items_.push_back(std::move(item));
  }

  std::vector<CompletionItem> Take() { return std::move(items_); }

 private:
  std::string_view prefix_;
  bool label_details_;
  std::unordered_set<std::string> seen_;
  std::vector<CompletionItem> items_;
};

}  // namespace

namespace {

// Closures inside closures nest the ranges: a depth guard keeps a broken
// scope tree from recursing without end.
constexpr int kMaxClosureNesting = 64;

// Walks outwards from the scope at the offset to the first function, method or closure and returns
// its span, passing over other kinds. Without a project, a position or such a scope, the range is
// the whole text.
std::pair<int64_t, int64_t> ScopeRange(const lookups::Project* project, const std::string& path,
                                       std::string_view text, int64_t offset, int depth) {
  const int64_t length = static_cast<int64_t>(text.size());
  if (text.empty() || project == nullptr || depth > kMaxClosureNesting) return {0, length};
  const auto scope = lookups::ClassScopeAt(project, path, text, offset);
  for (const symbols::Scope* s = scope.get(); s != nullptr; s = s->parent) {
    if (s->kind != ScopeKind::kFunction && s->kind != ScopeKind::kMethod &&
        s->kind != ScopeKind::kClosure) {
      continue;
    }
    if (s->kind == ScopeKind::kClosure && s->pos &&
        navigation::ClosureUseListStart(text, offset) >= 0) {
      // The use list sees the variables around the closure, up to it.
      const int64_t closure_start = std::clamp<int64_t>(s->pos->StartPos, 0, length);
      // The byte before the closure lies outside it, so the same lookup now finds the scope around
      // it.
      const auto outer =
          ScopeRange(project, path, text, std::max<int64_t>(closure_start - 1, 0), depth + 1);
      return {std::min(outer.first, closure_start), closure_start};
    }
    if (!s->pos) return {0, length};
    const int64_t start = std::clamp<int64_t>(s->pos->StartPos, 0, length);
    int64_t end = s->pos->EndPos;
    // An end that is unset, out of bounds or before the start is read as "up to the end of the
    // text", so the scope still offers its variables.
    if (end <= 0 || end >= length || end < start) end = length;
    return {start, end};
  }
  return {0, length};
}

}  // namespace

std::pair<int64_t, int64_t> VariableScopeRange(const lookups::Project* project,
                                               const std::string& path, std::string_view text,
                                               int64_t offset) {
  return ScopeRange(project, path, text, offset, 0);
}

std::vector<std::string> GlobalStatementNames(std::string_view text, int64_t start, int64_t end) {
  std::vector<std::string> names;
  start = std::clamp<int64_t>(start, 0, static_cast<int64_t>(text.size()));
  end = std::clamp<int64_t>(end, start, static_cast<int64_t>(text.size()));
  const int64_t k = static_cast<int64_t>(kGlobalKeyword.size());
  for (int64_t i = start; i + k <= end; ++i) {
    if (text.substr(i, k) != kGlobalKeyword) continue;
    // Both neighbours are checked so that the keyword counts only as a whole word: "my_global"
    // fails here, "globals" on the next line.
    if (i > start && IsNameChar(text[i - 1])) continue;
    if (i + k < end && IsNameChar(text[i + k])) continue;
    int64_t p = i + k;
    while (p < end && IsBlankByte(text[p])) ++p;
    // For "global $a, $b;" p starts at 7, yields "a", skips the comma and blank to 11, yields "b"
    // and stops at the ";" at 13, where the outer scan resumes.
    while (p < end && text[p] == '$') {
      int64_t q = p + 1;
      while (q < end && IsNameChar(text[q])) ++q;
      if (q > p + 1) names.emplace_back(text.substr(p + 1, q - p - 1));
      p = q;
      while (p < end && (IsBlankByte(text[p]) || text[p] == ',')) ++p;
    }
    i = p - 1;
  }
  return names;
}

std::vector<std::string> TopLevelVariableNames(std::string_view text) {
  std::vector<std::string> names;
  std::unordered_set<std::string_view> seen;
  int64_t depth = 0;
  const int64_t size = static_cast<int64_t>(text.size());
  for (int64_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // A stray "}" leaves the depth at 0, so names after it still count as top level.
      if (depth > 0) --depth;
    } else if (c == '$' && depth == 0) {
      int64_t j = i + 1;
      while (j < size && IsNameChar(text[j])) ++j;
      if (j > i + 1) {
        const std::string_view name = text.substr(i + 1, j - i - 1);
        if (name != "this" && seen.insert(name).second) names.emplace_back(name);
      }
      i = j - 1;
    }
  }
  return names;
}

std::vector<CompletionItem> VariableCompletionItems(const lookups::Project* project,
                                                    const std::string& path, std::string_view text,
                                                    int64_t offset, std::string_view prefix,
                                                    bool label_details) {
  Collector out(prefix, label_details);
  const auto scope = lookups::ClassScopeAt(project, path, text, offset);
  for (const symbols::Scope* s = scope.get(); s != nullptr; s = s->parent) {
    // The nearest class-like scope decides: the break comes even when it has no name, and then no
    // $this is offered.
    if (!IsClassLike(s->kind)) continue;
    std::string_view name = s->fqcn;
    if (name.empty()) name = s->name;
    if (!name.empty()) out.Add("$this", '0', lookups::ShortName(name));
    break;
  }
  for (std::string_view name : kSuperglobals) out.Add(name, '1', kSuperglobalDetail);
  // These go in before the local scan, so a name that is both top-level and local keeps group '1'.
  if (navigation::InGlobalVariableList(text, offset)) {
    for (const std::string& name : TopLevelVariableNames(text)) {
      out.Add("$" + name, '1', kGlobalKeyword);
    }
  }
  auto [start, end] = VariableScopeRange(project, path, text, offset);
  if (const int64_t use = navigation::ClosureUseListStart(text, offset); use >= 0) {
    start = VariableScopeRange(project, path, text, std::max<int64_t>(use - 1, 0)).first;
    end = use;
  }
  start = std::clamp<int64_t>(start, 0, static_cast<int64_t>(text.size()));
  // With start as the lower bound, a reversed pair such as 40 and 30 becomes the empty range 40 to
  // 40.
  end = std::clamp<int64_t>(end, start, static_cast<int64_t>(text.size()));
  const std::vector<std::string> globals = GlobalStatementNames(text, start, end);
  ForEachVariable(text, start, end, [&](std::string_view name) {
    if (name == "this") return;
    const bool global = std::find(globals.begin(), globals.end(), name) != globals.end();
    out.Add("$" + std::string(name), '2', global ? kGlobalKeyword : kLocalDetail);
  });
  return out.Take();
}

}  // namespace phpq::lsp::completion
