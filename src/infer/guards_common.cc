#include "infer/guards_common.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "ast/name_text.h"
#include "infer/guards_node_set.h"
#include "infer/termination.h"
#include "types/intern.h"

namespace phpq::infer::guards {

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Lower-case letters from the rarest in PHP code to the most common.
constexpr std::string_view kLettersByRarity = "zjqkxvwbygfhmdupclonisrate";

// The byte of a word whose occurrences memchr looks for: one that is no
// letter when the word has one (rarer, and of one case), else its rarest
// letter, so that fewer candidates stop the sweep.
size_t AnchorOf(std::string_view word) {
  for (size_t k = 0; k < word.size(); ++k) {
    if (word[k] < 'a' || word[k] > 'z') return k;
  }
  size_t best = 0;
  for (size_t k = 1; k < word.size(); ++k) {
    if (kLettersByRarity.find(word[k]) < kLettersByRarity.find(word[best])) best = k;
  }
  return best;
}

// Calls found(i, start) for each occurrence of words[i] in the folded
// text, candidates from the left, until it answers false. All words share
// the anchor byte `anchor_byte`, so one sweep of memchr serves them all.
template <typename Found>
void ForEachFolded(std::string_view text, std::span<const std::string_view> words, char anchor_byte,
                   Found found) {
  const char lower = anchor_byte;
  const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 32) : lower;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  auto next = [&](const char* from, char c) -> const char* {
    if (from >= end) return nullptr;
    return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
  };
  auto matches = [&](std::string_view word, size_t start) {
    if (start + word.size() > text.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
      if (FoldAscii(text[start + k]) != word[k]) return false;
    }
    return true;
  };
  // Fixed per word: worked out once, not at every candidate.
  constexpr size_t kMaxGroup = 8;
  std::array<size_t, kMaxGroup> anchors{};
  const size_t n = std::min(words.size(), kMaxGroup);
  for (size_t i = 0; i < n; ++i) anchors[i] = AnchorOf(words[i]);
  const char* lower_at = next(begin, lower);
  const char* upper_at = upper == lower ? nullptr : next(begin, upper);
  while (lower_at != nullptr || upper_at != nullptr) {
    const bool take_lower = upper_at == nullptr || (lower_at != nullptr && lower_at < upper_at);
    const char* at = take_lower ? lower_at : upper_at;
    const size_t offset = static_cast<size_t>(at - begin);
    for (size_t i = 0; i < n; ++i) {
      const size_t anchor = anchors[i];
      if (offset < anchor || !matches(words[i], offset - anchor)) continue;
      if (!found(i, offset - anchor)) return;
    }
    if (take_lower) {
      lower_at = next(at + 1, lower);
    } else {
      upper_at = next(at + 1, upper);
    }
  }
}

bool FoldedAt(std::string_view text, std::string_view word, size_t start) {
  if (start + word.size() > text.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (FoldAscii(text[start + k]) != word[k]) return false;
  }
  return true;
}

// Calls found(start) for each start of each (non-empty) word in the folded
// text, in no particular order. Sixteen places at a time, a place is a
// candidate anchor of a word when two of its bytes match there: the anchor
// and its last byte (its first when the anchor is the last), both cases of
// a letter. Words that agree on both bytes and their distance share one
// test (every `_exists` word, `isset` and `unset`...), so one pass over the
// text serves them all, where a memchr sweep per anchor byte stops at every
// `i` and `u`.
template <typename Found>
void ForEachFoldedStart(std::string_view text, std::span<const std::string_view> words,
                        Found found) {
#ifdef __SSE2__
  constexpr size_t kMaxWords = 8;
  struct Probe {
    char anchor = 0, other = 0;
    ptrdiff_t delta = 0;  // other's place minus the anchor's
    __m128i want_anchor, want_other, fold_other;
    bool fold_anchor = false;
    size_t n = 0;
    std::array<std::string_view, kMaxWords> words;
    std::array<size_t, kMaxWords> anchor_at;
  };
  std::array<Probe, kMaxWords> probes;
  size_t np = 0, nw = 0;
  ptrdiff_t lo = 0, hi = 0;  // the smallest and greatest delta, 0 included
  auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
  for (std::string_view w : words) {
    if (w.empty() || nw == kMaxWords) continue;
    ++nw;
    const size_t at = AnchorOf(w);
    const size_t other_at = at != w.size() - 1 ? w.size() - 1 : 0;
    const ptrdiff_t delta = static_cast<ptrdiff_t>(other_at) - static_cast<ptrdiff_t>(at);
    size_t k = 0;
    while (k < np && !(probes[k].anchor == w[at] && probes[k].other == w[other_at] &&
                       probes[k].delta == delta)) {
      ++k;
    }
    Probe& p = probes[k];
    if (k == np) {
      ++np;
      p.anchor = w[at];
      p.other = w[other_at];
      p.delta = delta;
      p.want_anchor = _mm_set1_epi8(p.anchor);
      p.fold_anchor = is_lower(p.anchor);
      p.want_other = _mm_set1_epi8(p.other);
      p.fold_other = _mm_set1_epi8(is_lower(p.other) ? 0x20 : 0);
      lo = std::min(lo, delta);
      hi = std::max(hi, delta);
    }
    p.words[p.n] = w;
    p.anchor_at[p.n] = at;
    ++p.n;
  }
  if (np == 0) return;
  // Each word's candidates at one anchor place.
  auto check = [&](const Probe& p, size_t place) {
    for (size_t j = 0; j < p.n; ++j) {
      if (place < p.anchor_at[j]) continue;
      const size_t start = place - p.anchor_at[j];
      if (FoldedAt(text, p.words[j], start)) found(start);
    }
  };
  auto check_all = [&](size_t place) {
    for (size_t k = 0; k < np; ++k) check(probes[k], place);
  };
  const char* const data = text.data();
  const size_t first = static_cast<size_t>(-lo);
  size_t place = 0;
  for (; place < first && place < text.size(); ++place) check_all(place);
  const __m128i fold = _mm_set1_epi8(0x20);
  for (; place + 16 + static_cast<size_t>(hi) <= text.size(); place += 16) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + place));
    const __m128i folded = _mm_or_si128(raw, fold);
    for (size_t k = 0; k < np; ++k) {
      const Probe& p = probes[k];
      const __m128i other = _mm_or_si128(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + place + p.delta)), p.fold_other);
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(p.fold_anchor ? folded : raw, p.want_anchor),
                        _mm_cmpeq_epi8(other, p.want_other))));
      for (; mask != 0; mask &= mask - 1) {
        check(p, place + static_cast<size_t>(__builtin_ctz(mask)));
      }
    }
  }
  for (; place < text.size(); ++place) check_all(place);
#else
  for (std::string_view w : words) {
    if (w.empty()) continue;
    ForEachFolded(text, std::span<const std::string_view>(&w, 1), w[AnchorOf(w)],
                  [&](size_t, size_t at) {
                    found(at);
                    return true;
                  });
  }
#endif
}

bool HasOddCaseLetter(std::string_view text) {
  for (std::string_view odd : {std::string_view("\xC4\xB0"), std::string_view("\xE2\x84\xAA")}) {
    for (size_t at = text.find(odd[0]); at != std::string_view::npos;
         at = text.find(odd[0], at + 1)) {
      if (text.substr(at).starts_with(odd)) return true;
    }
  }
  return false;
}

}  // namespace

bool ContainsFolded(std::string_view text, std::string_view word) {
  if (word.empty()) return false;
  bool seen = false;
  ForEachFolded(text, std::span<const std::string_view>(&word, 1), word[AnchorOf(word)],
                [&](size_t, size_t) {
                  seen = true;
                  return false;
                });
  return seen;
}

WordSpans::WordSpans(std::string_view text, std::span<const std::string_view> words,
                     std::vector<int32_t>* starts)
    : starts_(*starts) {
  starts_.clear();
  if (text.empty() || HasOddCaseLetter(text)) return;
  constexpr size_t kMaxWords = 8;
  if (words.size() > kMaxWords) return;  // every word everywhere: no shortcut
  everywhere_ = false;
  ForEachFoldedStart(text, words, [&](size_t at) { starts_.push_back(static_cast<int32_t>(at)); });
  std::sort(starts_.begin(), starts_.end());
}

bool WordSpans::AnyWithin(const ast::Node* node) const {
  if (everywhere_) return true;
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  if (p == nullptr) return true;
  auto it = std::lower_bound(starts_.begin(), starts_.end(), p->StartPos);
  return it != starts_.end() && *it <= p->EndPos;
}

const ast::Node* StripParens(const ast::Node* node) {
  while (const auto* p = ast::As<ast::ExprBrackets>(node)) node = p->Expr;
  return node;
}

std::string_view LiteralContent(const ast::ScalarString* literal) {
  std::string_view v = literal->Value;
  if (v.size() > 1 && (v.front() == '\'' || v.front() == '"')) v = v.substr(1, v.size() - 2);
  return v;
}

void AppendLower(std::string_view text, std::string* out) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      *out += types::LowerText(text);
      return;
    }
  }
  for (char c : text) out->push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
}

namespace {

const ast::NodeList* NameParts(const ast::Node* name) {
  if (const auto* n = ast::As<ast::NameName>(name)) return &n->Parts;
  if (const auto* n = ast::As<ast::NameFullyQualified>(name)) return &n->Parts;
  if (const auto* n = ast::As<ast::NameRelative>(name)) return &n->Parts;
  return nullptr;
}

}  // namespace

std::string_view LowerCalleeText(const ast::ExprFunctionCall* call) {
  // Both buffers stay with the thread: a warm walk allocates nothing.
  thread_local std::string text, lower;
  text.clear();
  const ast::Node* name = call->Function;
  if (const auto* id = ast::As<ast::Identifier>(name)) {
    text = id->Value;
  } else if (const ast::NodeList* parts = NameParts(name)) {
    // ast::NameText, into the reused buffer.
    bool first = true;
    for (const ast::Node* part : *parts) {
      const auto* p = ast::As<ast::NameNamePart>(part);
      if (p == nullptr) continue;
      if (!first) text += '\\';
      text += p->Value;
      first = false;
    }
    if (text.starts_with('\\')) text.erase(0, 1);
  }
  std::string_view view = text;
  if (view.starts_with('\\')) view.remove_prefix(1);
  lower.clear();
  AppendLower(view, &lower);
  return lower;
}

bool BodyAlwaysExits(const ast::Node* body) {
  bool exits = false;
  ForEachBodyStatement(body, [&](const ast::Node* s) { exits = exits || AlwaysExits(s); });
  return exits;
}

void StringSetReturner::operator()(containers::StringSet* set) const {
  containers::SmallStringSets().Put(std::unique_ptr<containers::StringSet>(set));
}

OwnedStringSet TakeOwnedStringSet() {
  return OwnedStringSet(containers::SmallStringSets().Get().release());
}

OwnedStringSet CopyOwnedStringSet(const containers::StringSet& from) {
  OwnedStringSet copy = TakeOwnedStringSet();
  from.CopyInto(copy.get());
  return copy;
}

// Idle sets of the thread, cleared. One whose table grew past
// kMaxKeptTable is freed instead, as is any beyond kMaxIdleSets.
std::vector<std::unique_ptr<SharedStringSet::Node>>& SharedStringSet::IdleSets() {
  thread_local std::vector<std::unique_ptr<Node>> idle = [] {
    std::vector<std::unique_ptr<Node>> v;
    v.reserve(kMaxIdleSets);  // a release never allocates
    return v;
  }();
  return idle;
}

SharedStringSet SharedStringSet::Take() {
  std::vector<std::unique_ptr<Node>>& idle = IdleSets();
  SharedStringSet out;
  if (!idle.empty()) {
    out.node_ = idle.back().release();
    idle.pop_back();
    out.node_->refs = 1;
  } else {
    out.node_ = new Node();
  }
  return out;
}

void SharedStringSet::Drop() {
  if (node_ == nullptr || --node_->refs > 0) return;
  std::unique_ptr<Node> node(std::exchange(node_, nullptr));
  std::vector<std::unique_ptr<Node>>& idle = IdleSets();
  if (node->set.TableLength() > kMaxKeptTable || idle.size() >= kMaxIdleSets) return;
  node->set.Reset();
  idle.push_back(std::move(node));
}

SharedStringSet TakeStringSet() { return SharedStringSet::Take(); }

SharedStringSet CopyStringSet(const containers::StringSet& from) {
  SharedStringSet copy = TakeStringSet();
  from.CopyInto(copy.get());
  return copy;
}

}  // namespace phpq::infer::guards

namespace phpq::infer {
namespace {

// Storage kept for reuse: a set whose table grew past kMaxKeptTable slots
// is freed instead (clearing it costs its whole table), as is any beyond
// kMaxIdleStorage.
constexpr size_t kMaxKeptTable = 4096;
constexpr size_t kMaxIdleStorage = 64;

std::vector<std::unique_ptr<GuardedNodes::Storage>>& IdleGuardedStorage() {
  thread_local std::vector<std::unique_ptr<GuardedNodes::Storage>> idle = [] {
    std::vector<std::unique_ptr<GuardedNodes::Storage>> v;
    v.reserve(kMaxIdleStorage);  // a release never allocates
    return v;
  }();
  return idle;
}

}  // namespace

GuardedNodes::GuardedNodes() {
  std::vector<std::unique_ptr<Storage>>& idle = IdleGuardedStorage();
  if (idle.empty()) {
    storage_ = new Storage();
  } else {
    storage_ = idle.back().release();
    idle.pop_back();
  }
}

GuardedNodes::~GuardedNodes() {
  std::unique_ptr<Storage> storage(storage_);
  std::vector<std::unique_ptr<Storage>>& idle = IdleGuardedStorage();
  if (storage->members.TableLength() > kMaxKeptTable || idle.size() >= kMaxIdleStorage) return;
  storage->members.Reset();
  storage->order.clear();
  idle.push_back(std::move(storage));
}

}  // namespace phpq::infer
