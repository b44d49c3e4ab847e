/*
 * Builds the items offered after an access operator: it settles the receiver's class, gathers that
 * class's members as far as the calling class may reach them, and turns them into scored items.
 * Static access also merges in what other projects of the search scope know of the class, after
 * the document's own project, so the latter wins on a clash. Items are appended unsorted, with the
 * score the ranking step orders them by.
 */
#include "lsp/completion/member_completion.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/text.h"
#include "lsp/completion/completion_items.h"
#include "lsp/completion/name_items.h"
#include "lsp/lookups/locations.h"
#include "lsp/navigation/keyword_items.h"
#include "lsp/text_positions.h"

namespace phpq::lsp::completion {
namespace {

using lookups::Project;
using lookups::ProjectPtr;
using lookups::SymbolList;
using lookups::SymbolPtr;
using symbols::SymbolKind;

// An offset outside the text is pulled to its nearest end before the line and the UTF-16 column
// are taken.
Position PositionOf(std::string_view text, int64_t offset) {
  offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
  return {LineOf(text, offset), Utf16Column(text, offset)};
}

std::string_view BadgeOf(symbols::Visibility visibility) {
  switch (visibility) {
    case symbols::Visibility::kProtected:
      return kProtectedBadge;
    case symbols::Visibility::kPrivate:
      return kPrivateBadge;
    default:
      return kPublicBadge;
  }
}

// The member key without "$", lower-cased: the same member whatever the
// project that declares it.
std::string MergeKey(const symbols::Symbol& s) {
  std::string key = base::AsciiLowerText(s.fqcn);
  if (const size_t dollar = key.find('$'); dollar != std::string::npos) key.erase(dollar, 1);
  return key;
}

// `more` after `first`, without the members `first` already holds.
void MergeMembers(SymbolList& first, const SymbolList& more) {
  // Accepted keys enter the set as well, so a member that two further projects declare is added
  // once and the earlier one stays. Null entries of `more` are dropped.
  std::unordered_set<std::string> keys;
  keys.reserve(first.size() + more.size());
  for (const SymbolPtr& s : first)
    if (s != nullptr) keys.insert(MergeKey(*s));
  for (const SymbolPtr& s : more)
    if (s != nullptr && keys.insert(MergeKey(*s)).second) first.push_back(s);
}

}  // namespace

lookups::MemberAccess AccessOf(const CursorContext& cursor) {
  lookups::MemberAccess a;
  if (cursor.op == kInstanceAccess) {
    a.op = lookups::kInstanceAccess;
  } else if (cursor.op == kStaticAccess) {
    a.op = lookups::kStaticAccess;
  }
  // -1 stands for no operator, when `op` stayed empty because the cursor's operator is neither of
  // the two.
  a.operator_start = a.op.empty() ? -1 : cursor.operator_start;
  a.receiver_end = cursor.receiver_end;
  a.receiver = cursor.receiver;
  return a;
}

bool MemberCompletion(const MemberRequest& request, ScoredItems& out) {
  if (request.doc == nullptr || request.cursor == nullptr) return false;
  const lookups::Document& doc = *request.doc;
  const ProjectPtr& project = doc.project();
  const CursorContext& cursor = *request.cursor;
  if (project == nullptr) return false;
  const bool is_static = cursor.op == kStaticAccess;
  std::string receiver = request.receiver_class;
  // The class name before the operator is read from the text for static access alone; an instance
  // access without a given class ends below with false and `out` untouched.
  if (receiver.empty() && is_static)
    receiver = project->StaticReceiverClassAt(doc.path(), doc.text(),
                                              static_cast<int32_t>(cursor.word_start));
  if (receiver.empty()) return false;

  const std::string_view text = doc.text();
  // The edit covers the typed word up to the cursor; text behind the cursor stays.
  Range range;
  range.start = PositionOf(text, cursor.word_start);
  range.end = PositionOf(text, request.offset);
  const std::string calling =
      lookups::ClassLikeNameAt(project.get(), doc.path(), text, request.offset);

  SymbolList members = lookups::FilterMembersForAccess(lookups::ProjectMembers(*project, receiver),
                                                       is_static, calling, *project);
  // A further project is asked for its own members and they are filtered against that same
  // project, while `receiver` and `calling` stay as they are.
  if (is_static && doc.env().projects != nullptr) {
    for (const ProjectPtr& other : doc.env().projects->SearchScope(doc.path(), project)) {
      if (other == nullptr || other == project) continue;
      MergeMembers(members, lookups::FilterMembersForAccess(
                                lookups::ProjectMembers(*other, receiver), true, calling, *other));
    }
  }

  // A "$" typed after "::" starts a static property's name; the score
  // compares names without it.
  std::string_view typed = cursor.word;
  if (typed.starts_with('$')) typed.remove_prefix(1);
  const std::string word = base::AsciiLowerText(typed);
  for (const SymbolPtr& member : members) {
    if (member == nullptr) continue;
    std::string_view name = member->name;
    if (member->kind == SymbolKind::kProperty && name.starts_with('$')) name.remove_prefix(1);
    CompletionItem item = CompletionItemForSymbol(request.uri, request.label_details, *member, name,
                                                  false, request.offset);
    const bool via_instance =
        !is_static && member->kind == SymbolKind::kMethod && member->is_static;
    // The marker comes first, then the visibility, both ahead of the existing secondary text: a
    // public static method after "->" starts with "static " and then the public badge.
    std::string badge;
    if (via_instance) badge.append(kStaticViaInstanceMarker);
    badge.append(BadgeOf(member->visibility));
    if (item.label_details) {
      item.label_details->description.insert(0, badge);
    } else {
      item.detail.insert(0, badge);
    }
    std::string replacement;
    if (member->kind == SymbolKind::kMethod) {
      replacement = navigation::CallSnippet(name, member->params).first;
      item.insert_text_format = 2;
      item.command =
          Command{std::string(kParameterHintsTitle), std::string(kParameterHintsCommand), {}};
    } else if (is_static && member->kind == SymbolKind::kProperty) {
      // A bare name after "::" reads as a constant: static properties keep
      // their "$" in the inserted text.
      replacement = "$";
      replacement.append(name);
      // The edit's range takes in a "$" typed after "::", so the text the editor matches against
      // must carry it too.
      item.filter_text = replacement;
    } else {
      replacement = std::string(name);
    }
    item.text_edit = TextEdit{range, std::move(replacement)};
    // The text edit decides what is inserted, so the plain insert text is dropped.
    item.insert_text.clear();
    int score = lookups::CompletionScore(*member, word, doc.path(), is_static);
    if (via_instance) score -= kStaticViaInstancePenalty;
    out.push_back(ScoredItem{std::move(item), score});
  }
  // True even when nothing was appended: the class was found.
  return true;
}

}  // namespace phpq::lsp::completion
