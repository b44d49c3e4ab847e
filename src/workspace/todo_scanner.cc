#include "workspace/todo_scanner.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "ast/child_slots.h"
#include "ast/walk.h"
#include "base/text.h"
#include "types/intern.h"

namespace phpq::workspace {
namespace {

// A marker word followed by one of these is part of a longer token
// (`TODO::class`, `todo://host`), not a marker.
constexpr std::string_view kContinuations[] = {"::", ":/"};
// In a doc comment this word right after "@" is the doc tag, not a task.
constexpr std::string_view kDocTagMarker = "DEPRECATED";
// Characters that may stand before a marker on its line.
constexpr std::string_view kMarkerLeaders = "\"#'(*+-<>@[{`";
// Characters that may follow a marker word.
constexpr std::string_view kMarkerFollowers = "!(),:;<>?[]{}";
constexpr std::string_view kBlanksAndCr = " \t\r";
constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

std::string TodoKey(int32_t start, int32_t line, std::string_view marker) {
  return std::to_string(start) + ":" + std::to_string(line) + ":" + std::string(marker);
}

// The unit separator cannot stand in a single-line message.
std::string DedupText(std::string_view key, std::string_view priority, std::string_view message) {
  std::string out(key);
  out += '\x1f';
  out += priority;
  out += '\x1f';
  out += types::LowerText(base::TrimAsciiSpace(message));
  return out;
}

struct StrippedLine {
  size_t offset = 0;
  size_t length = 0;
};

StrippedLine StripCommentLine(std::string_view line) {
  const StrippedLine none{line.size(), 0};
  size_t i = 0;
  while (i < line.size() && base::IsBlank(line[i])) ++i;
  std::string_view at = line.substr(i);
  size_t start = i;
  if (at.size() >= 3 && at.starts_with("/**")) {
    start = i + 3;
  } else if (at.starts_with("/*") || at.starts_with("//")) {
    start = i + 2;
  } else if (at.starts_with("#")) {
    start = i + 1;
  } else if (at.starts_with("*/")) {
    return none;
  }
  while (start < line.size() && base::IsBlank(line[start])) ++start;
  if (start < line.size() && line[start] == '*') {
    if (start + 1 < line.size() && line[start + 1] == '/') return none;
    ++start;
    while (start < line.size() && base::IsBlank(line[start])) ++start;
  }
  std::string_view rest = base::TrimRightBytes(line.substr(start), kBlanksAndCr);
  if (rest.size() >= 2 && rest.ends_with("*/")) {
    rest = base::TrimRightBytes(rest.substr(0, rest.size() - 2), kBlanksAndCr);
  }
  return {start, rest.size()};
}

bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' || c == 0xAA ||
         c == 0xB5 || c == 0xBA || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
         c >= 0xF8;
}

bool EqualsFoldAscii(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    char c = text[k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[k]) return false;
  }
  return true;
}

bool EndsWord(std::string_view after) {
  for (std::string_view c : kContinuations) {
    if (after.starts_with(c)) return false;
  }
  if (after.empty() || base::IsAsciiSpace(after[0])) return true;
  if (kMarkerFollowers.find(after[0]) != std::string_view::npos) return true;
  return after[0] == '.' && base::TrimAsciiSpace(after.substr(1)).empty();
}

struct ParsedLine {
  std::string_view marker;
  std::string priority;
  std::string message;
  size_t index = 0;
};

bool IsLeader(char c) {
  return base::IsAsciiSpace(c) || kMarkerLeaders.find(c) != std::string_view::npos;
}

bool ParseTodoLine(std::string_view content, bool is_doc, ParsedLine* out) {
  // Only leaders may stand before a marker, so the search ends at the first
  // byte that is none.
  for (size_t i = 0; i < content.size(); ++i) {
    const char first = content[i] >= 'a' && content[i] <= 'z'
                           ? static_cast<char>(content[i] - 'a' + 'A')
                           : content[i];
    for (std::string_view word : kTodoMarkerWords) {
      if (word[0] != first || content.size() - i < word.size()) continue;
      if (!EqualsFoldAscii(content.substr(i, word.size()), word)) continue;
      if (!EndsWord(content.substr(i + word.size()))) continue;
      if (is_doc && word == kDocTagMarker && i > 0 && content[i - 1] == '@') continue;
      std::string_view rest = base::TrimLeftBytes(content.substr(i + word.size()), kAsciiSpace);
      std::string priority;
      if (rest.starts_with("(")) {
        const size_t close = rest.find(')');
        if (close != std::string_view::npos && close >= 2) {
          priority = NormalizePriority(rest.substr(1, close - 1));
          if (!priority.empty()) rest = rest.substr(close + 1);
        }
      }
      if (priority.empty() && rest.starts_with(":")) {
        std::string_view after = base::TrimLeftBytes(rest.substr(1), kAsciiSpace);
        size_t n = 0;
        while (n < after.size() && IsWordByte(static_cast<unsigned char>(after[n]))) ++n;
        priority = NormalizePriority(after.substr(0, n));
        if (!priority.empty()) rest = after.substr(n);
      }
      rest = base::TrimLeftBytes(rest, " \t\n\v\f\r:-");
      out->marker = word;
      out->priority = std::move(priority);
      out->message = std::string(base::TrimAsciiSpace(rest));
      out->index = i;
      return true;
    }
    if (!IsLeader(content[i])) return false;
  }
  return false;
}

// Class-likes rank 1, functions 2, methods 3; 0 is no candidate.
int ContextRank(symbols::SymbolKind kind) {
  if (symbols::IsClassLike(kind)) return 1;
  if (kind == symbols::SymbolKind::kFunction) return 2;
  if (kind == symbols::SymbolKind::kMethod) return 3;
  return 0;
}

std::string_view ShortName(std::string_view name) {
  const size_t slash = name.rfind('\\');
  if (slash == std::string_view::npos || slash + 1 == name.size()) return name;
  return name.substr(slash + 1);
}

std::string ContextLabel(const symbols::Symbol& s) {
  if (s.kind == symbols::SymbolKind::kFunction) return s.name + "()";
  if (s.kind == symbols::SymbolKind::kMethod) {
    const std::string_view owner =
        ShortName(s.owner_fqcn.empty() ? s.name.str() : s.owner_fqcn.str());
    return std::string(owner) + "::" + s.name + "()";
  }
  return s.name.empty() ? std::string(ShortName(s.fqcn)) : s.name.str();
}

void ScanComment(const lexer::Token* token, std::span<const symbols::SymbolPtr> symbols,
                 std::set<std::string>& seen, std::vector<TodoItem>& out) {
  for (TodoHit& hit : ScanCommentTodos(token, token->ID)) {
    TodoItem item;
    item.key = TodoKey(hit.start, hit.line, hit.marker);
    if (!seen.insert(DedupText(item.key, hit.priority, hit.message)).second) continue;
    item.context = FindTodoContext(symbols, hit.line);
    item.marker = std::move(hit.marker);
    item.message = std::move(hit.message);
    item.priority = std::move(hit.priority);
    item.position = {hit.line, hit.line, hit.start, hit.content_end};
    out.push_back(std::move(item));
  }
}

}  // namespace

std::string NormalizePriority(std::string_view text) {
  const std::string word = types::LowerText(base::TrimAsciiSpace(text));
  if (word == "critical" || word == "crit" || word == "urgent" || word == "blocker") {
    return "critical";
  }
  if (word == "high") return "high";
  if (word == "medium" || word == "med" || word == "normal") return "medium";
  if (word == "low" || word == "minor") return "low";
  return {};
}

std::vector<TodoHit> ScanCommentTodos(const lexer::Token* token, lexer::ID kind) {
  std::vector<TodoHit> hits;
  if (token == nullptr || token->GetPosition() == nullptr || token->Value.empty()) return hits;
  const lexer::Position& pos = *token->GetPosition();
  const std::string_view text = token->Value;
  const bool is_doc = kind == lexer::T_DOC_COMMENT;
  size_t line_start = 0;
  for (int32_t k = 0;; ++k) {
    const size_t lf = text.find('\n', line_start);
    const size_t line_end = lf == std::string_view::npos ? text.size() : lf;
    const std::string_view line = text.substr(line_start, line_end - line_start);
    const StrippedLine stripped = StripCommentLine(line);
    ParsedLine parsed;
    if (ParseTodoLine(line.substr(stripped.offset, stripped.length), is_doc, &parsed)) {
      const int32_t base =
          pos.StartPos + static_cast<int32_t>(line_start) + static_cast<int32_t>(stripped.offset);
      TodoHit hit;
      hit.marker = std::string(parsed.marker);
      hit.priority = std::move(parsed.priority);
      hit.message = std::move(parsed.message);
      hit.line = pos.StartLine + k;
      hit.start = base + static_cast<int32_t>(parsed.index);
      hit.marker_end = hit.start + static_cast<int32_t>(parsed.marker.size());
      const int32_t content_end = base + static_cast<int32_t>(stripped.length);
      hit.content_end = content_end > hit.start ? content_end : hit.marker_end;
      hits.push_back(std::move(hit));
    }
    if (lf == std::string_view::npos) break;
    line_start = lf + 1;
  }
  return hits;
}

std::string FindTodoContext(std::span<const symbols::SymbolPtr> symbols, int32_t line) {
  const symbols::Symbol* best = nullptr;
  int64_t best_distance = 0;
  int best_rank = 0;
  auto consider = [&](const symbols::Symbol& s, int64_t distance, int rank) {
    if (best == nullptr || distance < best_distance ||
        (distance == best_distance && rank > best_rank)) {
      best = &s;
      best_distance = distance;
      best_rank = rank;
    }
  };
  for (const auto& s : symbols) {
    if (s == nullptr || !s->pos) continue;
    const int rank = ContextRank(s->kind);
    if (rank == 0 || s->pos->StartLine > line || line > s->pos->EndLine) continue;
    consider(*s, static_cast<int64_t>(s->pos->EndLine) - s->pos->StartLine, rank);
  }
  if (best == nullptr) {
    for (const auto& s : symbols) {
      if (s == nullptr || !s->pos) continue;
      const int rank = ContextRank(s->kind);
      const int64_t below = static_cast<int64_t>(s->pos->StartLine) - line;
      if (rank == 0 || below < 0 || below > 5) continue;
      consider(*s, below, rank);
    }
  }
  return best == nullptr ? std::string() : ContextLabel(*best);
}

void ForEachCommentToken(const ast::Node* root, ast::FunctionRef<void(const lexer::Token*)> fn) {
  // Explicit stacks: every comment must be reached, however deep the tree.
  std::vector<const ast::Node*> nodes;
  std::vector<const lexer::Token*> tokens;
  auto visit_token = [&](const lexer::Token* t) {
    if (t == nullptr) return;
    if (t->FreeFloating.size() == 0) {
      if (t->ID == lexer::T_COMMENT || t->ID == lexer::T_DOC_COMMENT) fn(t);
      return;
    }
    tokens.push_back(t);
    while (!tokens.empty()) {
      const lexer::Token* top = tokens.back();
      tokens.pop_back();
      if (top->ID == lexer::T_COMMENT || top->ID == lexer::T_DOC_COMMENT) fn(top);
      for (uint32_t i = top->FreeFloating.size(); i > 0; --i) {
        if (const lexer::Token* ff = top->FreeFloating[i - 1]) tokens.push_back(ff);
      }
    }
  };
  if (root != nullptr) nodes.push_back(root);
  while (!nodes.empty()) {
    const ast::Node* n = nodes.back();
    nodes.pop_back();
    const ast::FieldLayout& layout = ast::ChildFieldLayout(n->node_type);
    for (uint32_t offset : layout.TokenOffsets) visit_token(ast::TokenAt(n, offset));
    for (uint32_t offset : layout.TokenListOffsets) {
      for (const lexer::Token* t : ast::TokenListAt(n, offset)) visit_token(t);
    }
    const size_t first = nodes.size();
    ast::ForEachChildInline(n, [&](ast::Node* c) { nodes.push_back(c); });
    std::reverse(nodes.begin() + static_cast<std::ptrdiff_t>(first), nodes.end());
  }
}

namespace {

// Whether the bytes after a marker word may end it as EndsWord does on the
// word's stripped comment line. That line is cut before trailing blanks and a
// closing "*/", so a blank or a '*' may stand where the line ends.
bool MayEndMarker(std::string_view after) {
  if (after.empty()) return true;
  for (std::string_view c : kContinuations) {
    if (after.starts_with(c)) return false;
  }
  const char c = after[0];
  return base::IsAsciiSpace(c) || c == '*' || c == '.' ||
         kMarkerFollowers.find(c) != std::string_view::npos;
}

// Whether only bytes that a comment line may hold before a marker (blanks,
// leaders, the opener's bytes) stand between a line start or a comment
// opener and `at`: a marker word inside a sentence is none. Long runs are
// taken as they are.
bool OnlyLeadersBefore(std::string_view text, size_t at) {
  static constexpr auto kLineHead = [] {
    std::array<bool, 256> t{};
    for (char c : kAsciiSpace) t[static_cast<unsigned char>(c)] = true;
    for (char c : kMarkerLeaders) t[static_cast<unsigned char>(c)] = true;
    t['/'] = true;
    return t;
  }();
  constexpr size_t kMaxRun = 256;
  for (size_t k = at, n = 0; k > 0 && n < kMaxRun; --k, ++n) {
    const char c = text[k - 1];
    // A line start, or a byte of an opener: "//", "/*" and "#".
    if (c == '\n' || c == '\r' || c == '/' || c == '#') return true;
    if (!kLineHead[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

// Whether a marker word starts at `at` after a byte a marker may follow,
// with what the line check (ParseTodoLine) needs before and after it.
bool MarkerWordAt(std::string_view text, size_t at) {
  // A marker starts a stripped comment line or follows a leader, so the byte
  // before it is a blank, a leader or the end of a comment opener.
  static constexpr auto kBefore = [] {
    std::array<bool, 256> t{};
    for (char c : kAsciiSpace) t[static_cast<unsigned char>(c)] = true;
    for (char c : kMarkerLeaders) t[static_cast<unsigned char>(c)] = true;
    for (char c : std::string_view("/*#")) t[static_cast<unsigned char>(c)] = true;
    return t;
  }();
  // The marker word that a letter starts, in either case, as its index plus
  // one; 0 for a byte that starts none. No two marker words share their
  // first letter, so a byte starts at most one of them.
  static constexpr auto kWordOf = [] {
    std::array<uint8_t, 256> t{};
    for (size_t i = 0; i < kTodoMarkerWords.size(); ++i) {
      const std::string_view word = kTodoMarkerWords[i];
      t[static_cast<unsigned char>(word[0])] = static_cast<uint8_t>(i + 1);
      t[static_cast<unsigned char>(word[0] - 'A' + 'a')] = static_cast<uint8_t>(i + 1);
    }
    return t;
  }();
  static_assert([] {
    for (size_t i = 0; i < kTodoMarkerWords.size(); ++i) {
      for (size_t k = 0; k < i; ++k) {
        if (kTodoMarkerWords[i][0] == kTodoMarkerWords[k][0]) return false;
      }
    }
    return true;
  }());
  const uint8_t index = kWordOf[static_cast<unsigned char>(text[at])];
  if (index == 0) return false;
  if (!kBefore[static_cast<unsigned char>(text[at - 1])]) return false;
  const std::string_view word = kTodoMarkerWords[index - 1];
  const std::string_view rest = text.substr(at);
  return rest.size() >= word.size() && EqualsFoldAscii(rest.substr(0, word.size()), word) &&
         MayEndMarker(rest.substr(word.size())) && OnlyLeadersBefore(text, at);
}

// Whether a marker word starts anywhere in [from, to) (from >= 1), as
// MarkerWordAt at each offset finds. Comment bytes run to many kilobytes, so
// the offsets where one could start are picked out sixteen at a time first:
// a first letter of a marker word, in either case, after a byte that is no
// letter, digit or byte from 128 up (every byte a marker may follow is such).
bool AnyMarkerWordIn(std::string_view text, size_t from, size_t to) {
  size_t at = from;
#ifdef __SSE2__
  const char* base = text.data();
  const __m128i case_bit = _mm_set1_epi8(0x20);
  for (; to - at >= 16; at += 16) {
    const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
    const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at - 1));
    // Setting bit 5 folds the case of a letter and maps no other byte onto
    // one.
    const __m128i folded = _mm_or_si128(cur, case_bit);
    __m128i first = _mm_setzero_si128();
#pragma GCC unroll 8
    for (std::string_view word : kTodoMarkerWords) {
      first = _mm_or_si128(first, _mm_cmpeq_epi8(folded, _mm_set1_epi8(word[0] | 0x20)));
    }
    const __m128i prev_folded = _mm_or_si128(prev, case_bit);
    const __m128i letter =
        _mm_cmplt_epi8(_mm_add_epi8(prev_folded, _mm_set1_epi8(static_cast<char>(128 - 'a'))),
                       _mm_set1_epi8(static_cast<char>(-128 + 26)));
    const __m128i digit =
        _mm_cmplt_epi8(_mm_add_epi8(prev, _mm_set1_epi8(static_cast<char>(128 - '0'))),
                       _mm_set1_epi8(static_cast<char>(-128 + 10)));
    const __m128i high = _mm_cmplt_epi8(prev, _mm_setzero_si128());
    const __m128i word_byte = _mm_or_si128(_mm_or_si128(letter, digit), high);
    unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(word_byte, first)));
    for (; m != 0; m &= m - 1) {
      if (MarkerWordAt(text, at + static_cast<size_t>(__builtin_ctz(m)))) return true;
    }
  }
#endif
  for (; at < to; ++at) {
    if (MarkerWordAt(text, at)) return true;
  }
  return false;
}

}  // namespace

bool MayHoldTodos(std::string_view text) {
  // Only the bytes a comment can cover are read: every comment starts at a
  // "#", "//" or "/*" and ends by the next line break or the next "*/". The
  // ranges are taken from every such opener, strings' included, so they
  // cover every comment whatever the lexer made of the text; each byte is
  // read once however the ranges overlap, and the searches for the next
  // line break and "*/" are kept, so the whole stays linear.
  const size_t n = text.size();
  constexpr size_t kNone = std::string_view::npos;
  size_t covered = 0;                    // bytes below this were read, or lie in no range so far
  size_t next_hash = 0, next_slash = 0;  // valid while not below `from`
  bool hash_known = false, slash_known = false;
  size_t next_break = 0, next_close = 0;
  bool break_known = false, close_known = false;
  for (size_t from = 0; from < n;) {
    if (!hash_known || (next_hash != kNone && next_hash < from)) {
      next_hash = text.find('#', from);
      hash_known = true;
    }
    if (!slash_known || (next_slash != kNone && next_slash < from)) {
      next_slash = text.find('/', from);
      slash_known = true;
    }
    const size_t open = std::min(next_hash, next_slash);
    if (open == kNone) break;
    from = open + 1;
    size_t end;
    if (text[open] == '#' || (open + 1 < n && text[open + 1] == '/')) {
      if (!break_known || (next_break != kNone && next_break < open)) {
        next_break = text.find('\n', open);
        break_known = true;
      }
      end = next_break == kNone ? n : next_break;
    } else if (open + 1 < n && text[open + 1] == '*') {
      if (!close_known || (next_close != kNone && next_close < open + 2)) {
        next_close = text.find("*/", open + 2);
        close_known = true;
      }
      // An unclosed "/*" opens no comment.
      if (next_close == kNone) continue;
      end = next_close + 2;
    } else {
      continue;
    }
    // The opener's own first byte is never a marker's.
    const size_t first = std::max(open + 1, covered);
    if (first < end && AnyMarkerWordIn(text, first, end)) return true;
    covered = std::max(covered, end);
  }
  return false;
}

namespace {

// Whether the line check may find a marker in a comment's bytes, as
// MayHoldTodos asks of a file's comment ranges: false only when no marker
// word stands after a byte a marker may follow. A comment starts with its
// opener, which no marker word starts with; bytes that do not are left to
// the line check.
bool CommentMayHoldTodos(std::string_view comment) {
  if (comment.empty()) return false;
  if (comment[0] != '/' && comment[0] != '#') return true;
  return AnyMarkerWordIn(comment, 1, comment.size());
}

// The items of the tree's comments; with `checked`, a comment is read line
// by line only where CommentMayHoldTodos finds it may hold one.
std::vector<TodoItem> ScanCommentsOf(const ast::Node* root,
                                     std::span<const symbols::SymbolPtr> symbols, bool checked) {
  std::vector<TodoItem> items;
  std::set<std::string> seen;
  // Only class-likes, functions and methods can be an item's context: each
  // item looks among those alone, not among every Symbol of the file (a
  // file of thousands of global assignments has as many).
  std::vector<symbols::SymbolPtr> contexts;
  for (const symbols::SymbolPtr& s : symbols) {
    if (s != nullptr && s->pos && ContextRank(s->kind) != 0) contexts.push_back(s);
  }
  ForEachCommentToken(root, [&](const lexer::Token* t) {
    if (!checked || CommentMayHoldTodos(t->Value)) ScanComment(t, contexts, seen, items);
  });
  std::sort(items.begin(), items.end(), [](const TodoItem& a, const TodoItem& b) {
    if (a.position.StartPos != b.position.StartPos) {
      return a.position.StartPos < b.position.StartPos;
    }
    if (a.marker != b.marker) return a.marker < b.marker;
    return a.message < b.message;
  });
  return items;
}

}  // namespace

std::vector<TodoItem> ScanTreeTodos(const ast::Node* root,
                                    std::span<const symbols::SymbolPtr> symbols) {
  return ScanCommentsOf(root, symbols, /*checked=*/false);
}

std::vector<TodoItem> ScanTodos(const ast::Node* root, std::string_view text,
                                std::span<const symbols::SymbolPtr> symbols) {
  // Most files hold no marker word at all: their trees are not walked. In
  // the others most comments hold none either: they are not read line by
  // line.
  if (!MayHoldTodos(text)) return {};
  return ScanCommentsOf(root, symbols, /*checked=*/true);
}

}  // namespace phpq::workspace
