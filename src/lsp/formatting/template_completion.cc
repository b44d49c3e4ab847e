/*
 * Turns a cursor offset in raw template text into completion items. TemplateCompletion asks
 * TemplateCompletionContext for a kind, the typed word and, for member access, a receiver chain,
 * then passes them to the list builders of that kind. The context reads backwards from the cursor,
 * first to find the enclosing tag and then to see what stands before the word. The builders append
 * to one output vector in the order they are called, and those that need rule lists lease them
 * from shared pools for the length of the call.
 */
#include "lsp/formatting/template_completion.h"

#include <set>

#include "base/text.h"
#include "lsp/formatting/front_texts.h"
#include "lsp/formatting/template_documents.h"
#include "templates/catalogue.h"
#include "templates/declarations.h"
#include "templates/registrations.h"
#include "templates/signatures.h"
#include "templates/template_index.h"
#include "templates/type_aliases.h"
#include "templates/visible.h"

namespace phpq::lsp::formatting {
namespace {

constexpr int64_t kFunctionKind = 3;
constexpr int64_t kFieldKind = 5;
constexpr int64_t kVariableKind = 6;
constexpr int64_t kKeywordKind = 14;
constexpr int64_t kPlainText = 1;

// Bytes outside ASCII end a word. '@' counts here but not in IsNameByte, so a typed word may hold
// it while a receiver name stops at it.
bool IsWordByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '@';
}
bool IsNameByte(char c) { return IsWordByte(c) && c != '@'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Walks back from the cursor and ignores what follows it: in "upper" with the cursor at 2 the word
// is "up". The cursor must lie within the text, since the bytes are read unchecked;
// TemplateCompletionContext clamps it first.
std::string TypedWord(std::string_view text, int64_t cursor) {
  int64_t start = cursor;
  while (start > 0 && IsWordByte(text[start - 1])) --start;
  return std::string(text.substr(start, cursor - start));
}

// Lowers only the name, so the caller must pass a word that is already lower case. An empty word
// matches every name.
bool Matches(std::string_view name, std::string_view lower_word) {
  return base::AsciiLowerText(name).starts_with(lower_word);
}

MarkupContent Markdown(std::string_view text) { return {"markdown", std::string(text)}; }

CompletionItem Item(std::string label, int64_t kind, std::string detail) {
  CompletionItem item;
  // Copied before the move below; in the other order the insert text would come from a moved-from
  // string.
  item.insert_text = label;
  item.label = std::move(label);
  item.kind = kind;
  item.detail = std::move(detail);
  item.insert_text_format = kPlainText;
  return item;
}

int64_t Clamp(std::string_view text, int64_t at) {
  return std::max<int64_t>(0, std::min<int64_t>(at, static_cast<int64_t>(text.size())));
}

// The label may be a full signature, but what gets inserted is the bare name, with a leading blank
// when the caller passes an edit.
void AddFunctionItems(const std::vector<templates::FunctionRule>& rules,
                      std::string_view lower_word, bool name_label,
                      const std::optional<TextEdit>& edit, std::vector<CompletionItem>* out) {
  for (const templates::FunctionRule& r : rules) {
    if (!Matches(r.Name, lower_word)) continue;
    CompletionItem item =
        Item(name_label ? r.Name : templates::SignatureText(r), kFunctionKind, r.Description);
    item.insert_text = r.Name;
    item.documentation = Markdown(r.Example);
    if (edit) {
      item.text_edit = *edit;
      item.text_edit->new_text = " " + r.Name;
    }
    out->push_back(std::move(item));
  }
}

// Removes at most one opener and one closer, so "{% if x %}" becomes "if x". The forms with a
// blank are tried first; otherwise "{%" would match and leave the blank behind.
std::string_view StripTagMarks(std::string_view insert) {
  for (std::string_view opener : {std::string_view("{% "), std::string_view("{%")}) {
    if (insert.starts_with(opener)) {
      insert.remove_prefix(opener.size());
      break;
    }
  }
  for (std::string_view closer : {std::string_view(" %}"), std::string_view("%}")}) {
    if (insert.ends_with(closer)) {
      insert.remove_suffix(closer.size());
      break;
    }
  }
  return insert;
}

void FilterCompletion(const TemplateCompletionRequest& r, std::string_view lower_word,
                      std::vector<CompletionItem>* out) {
  const int64_t c = r.offset;
  const std::string_view t = r.text;
  // Looks at the byte before the cursor, not before the word. Once a letter of the name is typed,
  // that byte is no longer the pipe and no blank is added.
  const bool after_pipe = (c >= 2 && t.substr(c - 2, 2) == "|>") ||
                          (c >= 1 && t[c - 1] == '|' && !(c >= 2 && t[c - 2] == '|'));
  std::optional<TextEdit> edit;
  // An empty range at the request's position, so the edit inserts and replaces nothing.
  if (after_pipe) edit = TextEdit{{r.position, r.position}, ""};
  auto list = templates::FunctionRuleListPool().Take();
  AddFunctionItems(templates::AllFilters(r.workspace, *list), lower_word, r.label_details, edit,
                   out);
}

void FunctionCompletion(const TemplateCompletionRequest& r, std::string_view lower_word,
                        std::vector<CompletionItem>* out) {
  auto list = templates::FunctionRuleListPool().Take();
  AddFunctionItems(templates::AllFunctions(r.workspace, *list), lower_word, false, std::nullopt,
                   out);
}

// One rule can give two items, its keyword and its closing word, each matched on its own; an empty
// word offers both.
void TagCompletion(const TemplateCompletionRequest& r, std::string_view lower_word,
                   std::vector<CompletionItem>* out) {
  auto list = templates::BlockRuleListPool().Take();
  for (const templates::BlockRule& b : templates::AllBlocks(r.workspace, *list)) {
    if (Matches(b.Keyword, lower_word)) {
      CompletionItem item = Item(b.Keyword, kKeywordKind, b.Description);
      // A tag inserts its whole syntax without the tag marks, because the cursor already stands
      // after an opener. A rule without a syntax inserts its keyword.
      item.insert_text = std::string(StripTagMarks(b.Syntax.empty() ? b.Keyword : b.Syntax));
      item.documentation = Markdown(b.Example);
      out->push_back(std::move(item));
    }
    if (!b.Closer.empty() && Matches(b.Closer, lower_word)) {
      CompletionItem item =
          Item(b.Closer, kKeywordKind,
               std::string(kClosingTagDetail) + b.Keyword + std::string(kClosingTagDetailEnd));
      item.documentation =
          Markdown(std::string(kClosingTagDocOpen) + b.Closer + std::string(kClosingTagDocEnd));
      out->push_back(std::move(item));
    }
  }
}

void VariableCompletion(const TemplateCompletionRequest& r, std::string_view lower_word,
                        std::vector<CompletionItem>* out) {
  std::set<std::string> seen;
  // Accepts a name once, whatever its case: after "User", a later "user" is refused and the first
  // spelling stays.
  const auto take = [&](std::string_view name) {
    if (name.empty() || !Matches(name, lower_word)) return false;
    return seen.insert(base::AsciiLowerText(name)).second;
  };
  const std::string name = TemplateNameOf(r.workspace, r.path);
  if (!name.empty()) {
    const templates::TemplateIndexPtr index = templates::TemplateIndexFor(r.workspace);
    if (index && !templates::TemplateNames(index.get()).empty()) {
      for (templates::VariableOrigin& v : templates::VariableOrigins(index.get(), name, -1)) {
        if (take(v.Name)) out->push_back(Item(v.Name, kVariableKind, v.Origin));
      }
      // Once the index knows any template its answer is final, even with no match; the text's own
      // declarations are read only without such an index.
      return;
    }
  }
  for (const templates::TemplateVariable& v : templates::TemplateVariables(r.text)) {
    if (!take(v.Name)) continue;
    std::string detail =
        v.Type.empty() ? v.Origin : v.Name + std::string(kVariableDetailSeparator) + v.Type;
    out->push_back(Item(v.Name, kVariableKind, std::move(detail)));
  }
}

// The word arrives as typed, not lowered. An empty chain means a separator with no readable name
// before it, and gives no items.
void MemberCompletion(const TemplateCompletionRequest& r, std::string_view word,
                      std::string_view chain, std::vector<CompletionItem>* out) {
  if (chain.empty()) return;
  for (const templates::TypeKey& key :
       templates::KeysOfMemberChain(r.text, r.path, SplitMemberChain(chain), word)) {
    std::string detail = key.Type;
    if (!key.Kind.empty())
      detail = std::string(key.Kind) + std::string(kMemberDetailSeparator) + detail;
    out->push_back(Item(key.Name, kFieldKind, std::move(detail)));
  }
}

}  // namespace

// Scans backwards and counts closers, so that each one cancels an opener further back. In "{{ a
// }}" with the cursor at 7, "}}" raises the count to 1, "{{" lowers it to 0, and the scan ends
// outside any tag. With the cursor at 4 the count is still 0 at "{{", and the result is offset 2
// and false.
std::optional<std::pair<int64_t, bool>> FindOpenTemplateTag(std::string_view text, int64_t cursor) {
  int64_t i = Clamp(text, cursor);
  int closed = 0;
  while (i >= 2) {
    const std::string_view pair = text.substr(i - 2, 2);
    if (pair == "}}" || pair == "%}") {
      ++closed;
      i -= 2;
    } else if (pair == "{{" || pair == "{%") {
      if (closed == 0) return std::make_pair(i, pair == "{%");
      --closed;
      i -= 2;
    } else if (pair == "{#") {
      return std::nullopt;
    } else {
      --i;
    }
  }
  return std::nullopt;
}

// "|>" counts with or without blanks after it, but a single "|" needs at least one blank. "||" is
// ruled out as an operator.
bool InFilterPosition(std::string_view text, int64_t cursor) {
  int64_t p = Clamp(text, cursor);
  bool dropped = false;
  while (p > 0 && base::IsBlank(text[p - 1])) {
    --p;
    dropped = true;
  }
  if (p >= 2 && text.substr(p - 2, 2) == "|>") return true;
  return dropped && p >= 1 && text[p - 1] == '|' && !(p >= 2 && text[p - 2] == '|');
}

// Collects names joined by "." or "->" leftwards and never passes tag_start. For "{{
// user.address." with position 15 and tag_start 2, the name start moves from 8 to 3 and the result
// is "user.address". Blanks around separators are stepped over but stay in the result, which is
// one slice of the text.
std::string ReceiverChain(std::string_view text, int64_t position, int64_t tag_start) {
  int64_t end = Clamp(text, position);
  const int64_t floor = Clamp(text, tag_start);
  while (end > floor && base::IsBlank(text[end - 1])) --end;
  const auto name_before = [&](int64_t at) {
    int64_t s = at;
    while (s > floor && IsNameByte(text[s - 1])) --s;
    return s;
  };
  int64_t first = name_before(end);
  // No name right before the position, as after ")", gives an empty chain.
  if (first == end) return {};
  for (;;) {
    int64_t p = first;
    while (p > floor && base::IsBlank(text[p - 1])) --p;
    if (p - 2 >= floor && text.substr(p - 2, 2) == "->") {
      p -= 2;
    } else if (p - 1 >= floor && text[p - 1] == '.' && !(p - 2 >= floor && text[p - 2] == '.')) {
      p -= 1;
    } else {
      break;
    }
    while (p > floor && base::IsBlank(text[p - 1])) --p;
    const int64_t s = name_before(p);
    if (s == p) break;
    first = s;
  }
  return std::string(text.substr(first, end - first));
}

// No value means the cursor does not follow a member separator, and the caller goes on to other
// kinds. An empty string means it does, but nothing readable stands before it.
std::optional<std::string> MemberAccessReceiver(std::string_view text, int64_t cursor,
                                                int64_t tag_start) {
  int64_t p = Clamp(text, cursor);
  const int64_t floor = Clamp(text, tag_start);
  while (p > floor && base::IsBlank(text[p - 1])) --p;
  if (p - 2 >= floor && text.substr(p - 2, 2) == "->") return ReceiverChain(text, p - 2, tag_start);
  if (p - 1 >= floor && text[p - 1] == '.') {
    // A point after another point or after a digit, as in "1..", is not taken as member access.
    if (p - 2 >= floor && (text[p - 2] == '.' || IsDigit(text[p - 2]))) return std::nullopt;
    return ReceiverChain(text, p - 1, tag_start);
  }
  return std::nullopt;
}

// Empty parts at the start or in the middle are kept: "a..b" gives "a", "" and "b".
std::vector<std::string> SplitMemberChain(std::string_view chain) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i < chain.size();) {
    if (chain[i] == '.') {
      parts.emplace_back(chain.substr(start, i - start));
      start = ++i;
    } else if (chain.substr(i, 2) == "->") {
      parts.emplace_back(chain.substr(start, i - start));
      start = i += 2;
    } else {
      ++i;
    }
  }
  if (start < chain.size()) parts.emplace_back(chain.substr(start));
  return parts;
}

// The order of the tests decides the kind: filter, member, tag, then variable. The first two look
// before the typed word, so its length is taken off the cursor.
TemplateCompletionAt TemplateCompletionContext(std::string_view text, int64_t cursor) {
  TemplateCompletionAt at;
  cursor = Clamp(text, cursor);
  const auto tag = FindOpenTemplateTag(text, cursor);
  if (!tag) return at;
  at.word = TypedWord(text, cursor);
  if (InFilterPosition(text, cursor - static_cast<int64_t>(at.word.size()))) {
    at.kind = TemplateCompletionKind::kFilter;
    return at;
  }
  if (auto receiver =
          MemberAccessReceiver(text, cursor - static_cast<int64_t>(at.word.size()), tag->first)) {
    at.kind = TemplateCompletionKind::kMember;
    at.receiver = std::move(*receiver);
    return at;
  }
  if (tag->second) {
    std::string_view rest = text.substr(tag->first, cursor - tag->first);
    while (!rest.empty() && kTagSeparators.find(rest.front()) != std::string_view::npos) {
      rest.remove_prefix(1);
    }
    // With "fo" left and the word "fo", the tag keyword is still being typed. With "for x" left
    // and the word "x", the text does not start with the word, and the variable kind follows.
    if (rest.empty() || (!at.word.empty() && rest.starts_with(at.word))) {
      at.kind = TemplateCompletionKind::kTag;
      return at;
    }
  }
  // Without a typed word the kind stays kNone, so an empty output tag offers nothing.
  if (!at.word.empty()) at.kind = TemplateCompletionKind::kVariable;
  return at;
}

std::vector<CompletionItem> TemplateCompletion(const TemplateCompletionRequest& request) {
  std::vector<CompletionItem> items;
  const TemplateCompletionAt at = TemplateCompletionContext(request.text, request.offset);
  const std::string lower = base::AsciiLowerText(at.word);
  switch (at.kind) {
    case TemplateCompletionKind::kFilter:
      FilterCompletion(request, lower, &items);
      break;
    case TemplateCompletionKind::kTag:
      TagCompletion(request, lower, &items);
      break;
    case TemplateCompletionKind::kVariable:
      VariableCompletion(request, lower, &items);
      FunctionCompletion(request, lower, &items);
      break;
    case TemplateCompletionKind::kMember:
      // Takes the word in its typed case, unlike the other builders.
      MemberCompletion(request, at.word, at.receiver, &items);
      break;
    case TemplateCompletionKind::kNone:
      break;
  }
  return items;
}

}  // namespace phpq::lsp::formatting
