#include "inspect/suppression.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <span>
#include <utility>

#include "ast/child_slots.h"
#include "ast/nodes.h"
#include "ast/walk.h"
#include "base/text.h"
#include "containers/hash_map.h"
#include "inspect/code_aliases.h"
#include "inspect/texts.h"
#include "types/intern.h"
#include "types/text_builder.h"

namespace phpq::inspect {
namespace {

bool IsTagEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view TrimLeft(std::string_view s, std::string_view set) {
  const size_t i = s.find_first_not_of(set);
  return i == std::string_view::npos ? std::string_view{} : s.substr(i);
}
std::string_view TrimRight(std::string_view s, std::string_view set) {
  const size_t i = s.find_last_not_of(set);
  return i == std::string_view::npos ? std::string_view{} : s.substr(0, i + 1);
}
constexpr std::string_view kWhite = " \t\n\f\r\v";
std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s, kWhite), kWhite); }

bool RemovePrefix(std::string_view* s, std::string_view prefix) {
  if (!s->starts_with(prefix)) return false;
  s->remove_prefix(prefix.size());
  return true;
}

// One line of a comment without its markers and the blanks around a tag
// (a bare `noinspection` is read as `@noinspection` by its caller).
std::string_view StripCommentMarkers(std::string_view line) {
  line = TrimLeft(line, " \t\r");
  if (!RemovePrefix(&line, texts::kLineCommentOpener)) {
    RemovePrefix(&line, texts::kHashCommentOpener);
  }
  line = TrimLeft(line, texts::kTrimAfterOpener);
  while (line.starts_with('*')) line.remove_prefix(1);
  line = TrimLeft(line, texts::kTrimAfterOpener);
  if (!RemovePrefix(&line, texts::kDocCommentOpener)) {
    RemovePrefix(&line, texts::kBlockCommentOpener);
  }
  line = TrimLeft(line, texts::kTrimBeforeTag);
  line = TrimRight(line, texts::kTrimRight);
  if (line.ends_with(texts::kBlockCommentCloser)) {
    line.remove_suffix(texts::kBlockCommentCloser.size());
  }
  return TrimRight(line, texts::kTrimRight);
}

// Appends the codes of a tag line's rest, views of it, to codes.
void ParseSuppressedCodes(std::string_view rest, std::vector<std::string_view>* codes) {
  rest = Trim(rest);
  if (rest.ends_with(texts::kBlockCommentCloser)) {
    rest.remove_suffix(texts::kBlockCommentCloser.size());
  }
  rest = Trim(rest);
  for (std::string_view sep : {texts::kReasonSeparator, texts::kSecondReasonSeparator}) {
    const size_t cut = rest.find(sep);
    if (cut != std::string_view::npos) rest = rest.substr(0, cut);
  }
  rest = Trim(rest);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view piece = Trim(rest.substr(0, comma));
    if (!piece.empty()) codes->push_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

bool TakesCodes(std::string_view tag) {
  return tag == texts::kNoInspectionTag || tag == texts::kPhpstanIgnore ||
         tag == texts::kPsalmSuppress || tag == texts::kPhpstanIgnoreLine ||
         tag == texts::kPhpstanIgnoreNextLine;
}

bool IsDeclaration(const ast::Node* n) {
  if (n == nullptr) return false;
  switch (n->node_type) {
    case ast::NodeType::StmtNamespace:
    case ast::NodeType::StmtClass:
    case ast::NodeType::StmtInterface:
    case ast::NodeType::StmtTrait:
    case ast::NodeType::StmtEnum:
    case ast::NodeType::StmtFunction:
    case ast::NodeType::StmtClassMethod:
      return true;
    default:
      return false;
  }
}

int32_t StartLineOf(const lexer::Token* t) {
  const lexer::Position* p = t != nullptr ? t->GetPosition() : nullptr;
  return p != nullptr ? p->StartLine : 0;
}
int32_t EndLineOf(const lexer::Token* t) {
  const lexer::Position* p = t != nullptr ? t->GetPosition() : nullptr;
  return p != nullptr ? p->EndLine : 0;
}

// Something other than blanks stands between the start of the comment's
// line and the comment.
bool CodeBefore(std::string_view text, const lexer::Token* comment) {
  const lexer::Position* p = comment->GetPosition();
  if (p == nullptr || p->StartPos <= 0 || static_cast<size_t>(p->StartPos) > text.size()) {
    return false;
  }
  for (int32_t i = p->StartPos - 1; i >= 0; --i) {
    const char c = text[static_cast<size_t>(i)];
    if (c == '\n' || c == '\r') return false;
    if (c != ' ' && c != '\t') return true;
  }
  return false;
}

// The byte of a probe memchr looks for in a whole file: one that is no
// lower-case letter (the `@` of a tag), else the letter rarest in code by
// a fixed order of letter frequencies.
size_t AnchorOf(std::string_view probe) {
  constexpr std::string_view kCommonFirst = "etaoinsrhldcumfpgwybvkxjqz";
  size_t best = 0;
  size_t best_rank = 0;
  for (size_t k = 0; k < probe.size(); ++k) {
    const size_t rank = kCommonFirst.find(probe[k]);
    if (rank == std::string_view::npos) return k;
    if (rank > best_rank) {
      best = k;
      best_rank = rank;
    }
  }
  return best;
}

using base::AsciiLower;

// `text` at `start` holds the lower-case `probe` in any case.
bool FoldedAt(std::string_view text, size_t start, std::string_view probe) {
  for (size_t k = 0; k < probe.size(); ++k) {
    if (AsciiLower(text[start + k]) != probe[k]) return false;
  }
  return true;
}

// The text holds the lower-case `probe` in any case: the kind of a
// suppression is read ignoring case, so the filters before it must not
// drop "@PHPSTAN-IGNORE-NEXT-LINE".
bool ContainsBytes(std::string_view text, std::string_view probe) {
  if (probe.empty() || probe.size() > text.size()) return false;
  const size_t anchor = AnchorOf(probe);
  const char lower = probe[anchor];
  const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
  for (char c : {lower, upper}) {
    for (size_t at = text.find(c, anchor); at != std::string_view::npos;
         at = text.find(c, at + 1)) {
      const size_t start = at - anchor;
      if (start + probe.size() > text.size()) break;
      if (FoldedAt(text, start, probe)) return true;
    }
    if (upper == lower) break;
  }
  return false;
}

// The text holds a probe, in any case.
bool TextMentionsSuppressionTag(std::string_view text) {
  for (std::string_view probe : texts::kSuppressionProbes) {
    if (ContainsBytes(text, probe)) return true;
  }
  return false;
}

bool RangeBefore(const SuppressionRange& a, const SuppressionRange& b) {
  return a.FirstLine != b.FirstLine ? a.FirstLine < b.FirstLine : a.LastLine < b.LastLine;
}

// A scan stack grown past this by a huge file is not kept.
constexpr size_t kMaxKeptStack = 1 << 16;

}  // namespace

bool MentionsSuppressionTag(std::string_view comment) {
  for (std::string_view probe : texts::kSuppressionProbes) {
    if (comment.find(probe) != std::string_view::npos) return true;
  }
  return false;
}

bool HasTagWord(std::string_view text, std::string_view tag) {
  if (tag.empty()) return false;
  for (size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + 1)) {
    const size_t end = at + tag.size();
    if (end == text.size() || IsTagEnd(text[end])) return true;
  }
  return false;
}

SuppressionKind SuppressionKindOf(std::string_view comment) {
  // The lowered text in this thread's builder: a warm scan allocates none.
  thread_local types::TextBuilder lowered;
  lowered.Reset();
  lowered.WriteLower(comment);
  const std::string_view lower = lowered.Bytes();
  if (HasTagWord(lower, texts::kPhpstanIgnoreNextLine))
    return SuppressionKind::kPhpstanIgnoreNextLine;
  if (HasTagWord(lower, texts::kPhpstanIgnoreLine)) return SuppressionKind::kPhpstanIgnoreLine;
  if (HasTagWord(lower, texts::kPhpstanIgnore)) return SuppressionKind::kPhpstanIgnore;
  if (HasTagWord(lower, texts::kPsalmSuppress)) return SuppressionKind::kPsalmSuppress;
  if (HasTagWord(lower, texts::kNoInspectionTag) ||
      HasTagWord(lower, texts::kNoInspectionLineTag)) {
    return SuppressionKind::kNoInspection;
  }
  const std::string_view trimmed = Trim(lower);
  if (trimmed.starts_with(texts::kNoInspectionWord) &&
      (trimmed.size() == texts::kNoInspectionWord.size() ||
       IsTagEnd(trimmed[texts::kNoInspectionWord.size()]))) {
    return SuppressionKind::kNoInspection;
  }
  return SuppressionKind::kNone;
}

// ParseSuppression with the codes as views of the comment, appended to
// codes; the kind, kNone for no suppression.
SuppressionKind ParseSuppressionViews(std::string_view comment,
                                      std::vector<std::string_view>* codes) {
  const SuppressionKind kind = SuppressionKindOf(comment);
  if (kind == SuppressionKind::kNone) return kind;
  std::string_view rest = comment;
  while (true) {
    const size_t nl = rest.find('\n');
    const std::string_view line = StripCommentMarkers(rest.substr(0, nl));
    // A bare `noinspection` stands for `@noinspection`.
    const bool bare = line.starts_with(texts::kNoInspectionWord);
    if (bare || line.starts_with('@')) {
      // The tag ends at the first blank; a tab separates like a space.
      const size_t blank = line.find_first_of(" \t");
      const std::string_view tag = line.substr(0, blank);
      const std::string_view after =
          blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
      if (bare ? tag == texts::kNoInspectionWord : TakesCodes(tag)) {
        ParseSuppressedCodes(after, codes);
      }
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return kind;
}

ParsedSuppression ParseSuppression(std::string_view comment) {
  ParsedSuppression out;
  std::vector<std::string_view> codes;
  out.kind = ParseSuppressionViews(comment, &codes);
  out.is_suppression = out.kind != SuppressionKind::kNone;
  out.codes.assign(codes.begin(), codes.end());
  return out;
}

namespace {

template <typename Name>
ResolvedCodes ResolveCodes(std::span<const Name> names) {
  ResolvedCodes out;
  if (names.empty()) {
    out.all_codes = true;
    return out;
  }
  auto codes = std::make_shared<std::set<std::string>>();
  for (std::string_view name : names) {
    if (types::CompareFold(name, texts::kAllCodes, 0, 0, name.size(), texts::kAllCodes.size()) ==
        0) {
      out.all_codes = true;
      return out;
    }
    ExpandCodeGroup(CanonicalCode(name), [&](std::string_view code) {
      codes->insert(std::string(code));
      return true;
    });
  }
  if (!codes->empty()) out.codes = std::move(codes);
  return out;
}

// The codes of lists seen before: the same few lists stand in many files, so
// a warm scan shares their sets instead of building them again. Bounded:
// past kMaxCachedLists a new list is resolved but not kept.
class ResolvedCodesCache {
 public:
  ResolvedCodes Resolve(std::span<const std::string_view> names) {
    thread_local std::string key;
    key.clear();
    for (std::string_view name : names) {
      key += name;
      key += '\n';  // no code holds a line break
    }
    {
      std::lock_guard lock(mu_);
      if (const ResolvedCodes* known = lists_.Get(key)) return *known;
    }
    ResolvedCodes resolved = ResolveCodes(names);
    std::lock_guard lock(mu_);
    if (lists_.Len() < kMaxCachedLists) lists_.Set(key, resolved, false);
    return resolved;
  }

 private:
  static constexpr int64_t kMaxCachedLists = 1024;
  std::mutex mu_;
  containers::HashMap<std::string, ResolvedCodes> lists_{64};
};

ResolvedCodes ResolveCached(std::span<const std::string_view> names) {
  static auto* cache = new ResolvedCodesCache();
  return cache->Resolve(names);
}

}  // namespace

ResolvedCodes ResolveSuppressedCodes(const std::vector<std::string>& names) {
  return ResolveCodes(std::span<const std::string>(names));
}

std::optional<LineRange> SuppressionLineRange(const CommentPlace& place) {
  const lexer::Position* node_pos = place.node != nullptr ? place.node->GetPosition() : nullptr;
  if (node_pos == nullptr) return std::nullopt;
  const int32_t c = StartLineOf(place.comment);
  const int32_t start = node_pos->StartLine;
  const int32_t end = node_pos->EndLine;
  const bool is_doc = place.comment != nullptr && place.comment->ID == lexer::T_DOC_COMMENT;
  const lexer::Position* parent_pos =
      place.parent != nullptr ? place.parent->GetPosition() : nullptr;
  const bool parent_declaration =
      c > 0 && start > c && IsDeclaration(place.parent) && parent_pos != nullptr;
  switch (place.kind) {
    case SuppressionKind::kPhpstanIgnore:
      // A trailing comment means the line it ends.
      if (place.code_before && c > 0) return LineRange{c, c};
      return LineRange{start, start};
    case SuppressionKind::kPhpstanIgnoreNextLine: {
      // The line after the comment's last line, also for a comment of
      // several lines.
      const int32_t last = std::max(EndLineOf(place.comment), c);
      if (c == 0) return LineRange{start, start};
      return LineRange{last + 1, last + 1};
    }
    case SuppressionKind::kPhpstanIgnoreLine:
      if (c == 0) return LineRange{start, start};
      return LineRange{c, c};
    case SuppressionKind::kPsalmSuppress:
    case SuppressionKind::kNoInspection:
      break;
    default:
      return std::nullopt;
  }
  // A comment on the file's first class-like or function covers that
  // declaration; only a comment of no declaration covers the rest of the
  // file.
  const bool on_declaration =
      (IsDeclaration(place.node) && place.node->node_type != ast::NodeType::StmtNamespace) ||
      (parent_declaration && place.parent->node_type != ast::NodeType::StmtNamespace);
  if (!on_declaration && c > 0 && place.first_statement_line > 0 &&
      c < place.first_statement_line) {
    return LineRange{place.first_statement_line, INT32_MAX};
  }
  if (IsDeclaration(place.node)) return LineRange{start, end};
  if (c > 0 && start > 0 && start == c + 1 && !is_doc) return LineRange{start, start};
  if (c > 0 && start > c && !is_doc) return LineRange{c, c};
  if (parent_declaration) return LineRange{parent_pos->StartLine, parent_pos->EndLine};
  if (c > 0 && start <= c && c <= end) return LineRange{c, c};
  if (StartLineOf(place.owner) > 0) return LineRange{StartLineOf(place.owner), end};
  return LineRange{start, end};
}

namespace {

// A set for a result: one this thread handed out before and no caller holds
// any more is filled again, so a warm scan allocates nothing.
std::shared_ptr<SuppressionSet> ReusableSet() {
  constexpr size_t kKeptSets = 8;
  constexpr size_t kMaxKeptRanges = 256;
  thread_local std::vector<std::shared_ptr<SuppressionSet>> sets;
  for (const std::shared_ptr<SuppressionSet>& s : sets) {
    if (s.use_count() != 1) continue;
    // Only this list holds it: the last caller's reads come before the refill.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (s->Ranges.capacity() > kMaxKeptRanges) std::vector<SuppressionRange>().swap(s->Ranges);
    return s;
  }
  auto s = std::make_shared<SuppressionSet>();
  if (sets.size() < kKeptSets) sets.push_back(s);
  return s;
}

}  // namespace

std::shared_ptr<const SuppressionSet> BuildSuppressions(const ast::Node* root,
                                                        std::string_view text) {
  if (root == nullptr) return nullptr;
  // Every comment is a piece of the text: a text without a tag has no
  // suppression anywhere, and most files have none.
  if (!text.empty() && !TextMentionsSuppressionTag(text)) return nullptr;
  int32_t first_line = 0;
  if (const auto* r = ast::As<ast::Root>(root)) {
    for (const ast::Node* s : r->Statements) {
      const lexer::Position* p = s != nullptr ? s->GetPosition() : nullptr;
      if (p != nullptr && p->StartLine > 0) {
        first_line = p->StartLine;
        break;
      }
    }
  }
  // This thread's scratch: a warm scan allocates nothing.
  thread_local std::vector<SuppressionRange> ranges;
  thread_local std::vector<std::string_view> codes;
  ranges.clear();
  auto scan_token = [&](const lexer::Token* owner, const ast::Node* node, const ast::Node* parent) {
    if (owner == nullptr) return;
    for (const lexer::Token* t : owner->FreeFloating) {
      if (t == nullptr || (t->ID != lexer::T_COMMENT && t->ID != lexer::T_DOC_COMMENT)) continue;
      if (!TextMentionsSuppressionTag(t->Value)) continue;
      codes.clear();
      const SuppressionKind kind = ParseSuppressionViews(t->Value, &codes);
      if (kind == SuppressionKind::kNone) continue;
      CommentPlace place{kind, t, owner, node, parent, first_line, CodeBefore(text, t)};
      const std::optional<LineRange> lines = SuppressionLineRange(place);
      if (!lines || lines->first < 1 || lines->last < lines->first) continue;
      ResolvedCodes resolved = ResolveCached(codes);
      ranges.push_back({lines->first, lines->last, std::move(resolved.codes), resolved.all_codes});
    }
  };
  // Depth-first with an explicit stack of (node, parent); the ranges are
  // sorted afterwards, so the order of visits does not matter.
  // The stack stays with the thread: a warm scan allocates nothing.
  thread_local std::vector<std::pair<const ast::Node*, const ast::Node*>> stack;
  stack.clear();
  stack.emplace_back(root, nullptr);
  while (!stack.empty()) {
    const auto [node, parent] = stack.back();
    stack.pop_back();
    const ast::FieldLayout& layout = ast::ChildFieldLayout(node->node_type);
    for (uint32_t offset : layout.TokenOffsets)
      scan_token(ast::TokenAt(node, offset), node, parent);
    for (uint32_t offset : layout.TokenListOffsets) {
      for (const lexer::Token* t : ast::TokenListAt(node, offset)) scan_token(t, node, parent);
    }
    ast::ForEachChildInline(node,
                            [&, n = node](ast::Node* child) { stack.emplace_back(child, n); });
  }
  if (stack.capacity() > kMaxKeptStack) {
    std::vector<std::pair<const ast::Node*, const ast::Node*>>().swap(stack);
  }
  if (ranges.empty()) return nullptr;
  // Stable either way; the insertion sort of the few ranges of most files
  // needs no buffer.
  if (ranges.size() <= 64) {
    for (size_t i = 1; i < ranges.size(); ++i) {
      for (size_t j = i; j > 0 && RangeBefore(ranges[j], ranges[j - 1]); --j) {
        std::swap(ranges[j], ranges[j - 1]);
      }
    }
  } else {
    std::stable_sort(ranges.begin(), ranges.end(), RangeBefore);
  }
  std::shared_ptr<SuppressionSet> set = ReusableSet();
  set->Ranges.assign(ranges.begin(), ranges.end());
  ranges.clear();  // gives the code sets back
  if (ranges.capacity() > kMaxKeptStack) std::vector<SuppressionRange>().swap(ranges);
  return set;
}

}  // namespace phpq::inspect
