#include "types/intern.h"

#include <algorithm>
#include <deque>
#include <string>

#include "base/utf8.h"
#include "containers/intern_table.h"
#include "types/text_builder.h"

namespace phpq::types {

using base::DecodeRune;
using base::LowerRune;
namespace {

// A text and its stored lower form; both point into the shard's arena.
struct Lowered {
  std::string_view text;
  std::string_view lower;
};

// Entries are made in a deque, which never moves them, and their bytes in
// an arena, which is never freed.
template <typename E>
struct Entries {
  using Entry = E;
  struct Store {
    containers::TextArena arena;
    std::deque<E> entries;
  };
  static std::string_view Key(const E& e) { return e.text; }
};

constexpr size_t kShards = 32;
// A project's index and its type graphs intern some 30,000 to 50,000 texts:
// the shards start at a size that holds them, not grown on the way.
// Lowered texts are far fewer (some hundreds on WordPress): their shards
// start small and grow fourfold.
using InternedTable = containers::InternTable<containers::PrefixedTexts, kShards, 2048>;
using LoweredTable = containers::InternTable<Entries<Lowered>, kShards, 128, 2>;

// Leaked on purpose: interned views must outlive every static destructor.
InternedTable& InternedTexts() {
  static auto* table = new InternedTable();
  return *table;
}
LoweredTable& LoweredTexts() {
  static auto* table = new LoweredTable();
  return *table;
}

bool HasAsciiCapital(std::string_view s) {
  for (char c : s)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

// The stored lower form of text, or a new entry made by make_value.
template <typename MakeValue>
std::string_view LookupOrStore(std::string_view text, MakeValue make_value) {
  LoweredTable& table = LoweredTexts();
  const uint64_t hash = containers::TextHash(text);
  if (const Lowered* found = table.Find(text, hash)) return found->lower;
  // Lower outside the lock; a racing store of the same text wins or loses
  // with an equal value.
  const std::string value = make_value();
  using Store = Entries<Lowered>::Store;
  return table
      .Insert(text, hash,
              [&](Store& store) {
                const std::string_view key = store.arena.Copy(text);
                const std::string_view lower = value == text ? key : store.arena.Copy(value);
                return &store.entries.emplace_back(Lowered{key, lower});
              })
      ->lower;
}

template <typename Byte>
int CompareFoldImpl(const Byte* a, size_t a_size, std::string_view b, size_t a_start,
                    size_t b_start, size_t a_count, size_t b_count) {
  if (a_start > a_size) a_start = a_size;
  if (b_start > b.size()) b_start = b.size();
  a_count = std::min(a_count, a_size - a_start);
  b_count = std::min(b_count, b.size() - b_start);
  const std::string_view ra(reinterpret_cast<const char*>(a) + a_start, a_count);
  const std::string_view rb = b.substr(b_start, b_count);
  size_t i = 0, j = 0;
  while (i < ra.size() && j < rb.size()) {
    const unsigned char ca = static_cast<unsigned char>(ra[i]);
    const unsigned char cb = static_cast<unsigned char>(rb[j]);
    if (ca < 0x80 && cb < 0x80) {
      const unsigned char la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
      const unsigned char lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
      if (la != lb) return la < lb ? -1 : 1;
      ++i, ++j;
      continue;
    }
    size_t la, lb;
    const char32_t ra_cp = LowerRune(DecodeRune(ra.substr(i), &la));
    const char32_t rb_cp = LowerRune(DecodeRune(rb.substr(j), &lb));
    if (ra_cp != rb_cp) return ra_cp < rb_cp ? -1 : 1;
    i += la, j += lb;
  }
  if (i < ra.size()) return 1;
  if (j < rb.size()) return -1;
  return 0;
}

}  // namespace

std::string LowerText(std::string_view text) {
  // A builder of its own: the shared pool's lock, taken twice per call from
  // every indexing thread, cost more than the one allocation it saved.
  TextBuilder builder(text.size());
  builder.WriteLower(text);
  return std::move(builder.Str());
}

std::string_view InternLower(std::string_view text, bool keep_if_lower) {
  if (text.empty()) return {};
  if (HasAsciiCapital(text)) {
    return LookupOrStore(text, [&] { return LowerText(text); });
  }
  if (keep_if_lower) return text;
  return LookupOrStore(text, [&] { return std::string(text); });
}

std::string_view LowerView(std::string_view text, std::string& buf) {
  if (!HasAsciiCapital(text)) return text;
  // Lowered in place, so a caller's reused buffer keeps its room.
  buf.clear();
  buf.reserve(text.size());
  AppendLower(buf, text);
  return buf;
}

std::string_view InternBytes(std::string_view bytes) {
  if (bytes.empty()) return {};
  const uint64_t hash = containers::TextHash(bytes);
  // This thread's recent answers by hash: the same few names come again and
  // again, and a hit takes no lock shared with the other threads.
  thread_local containers::RecentEntries<char, 512> recent;
  using containers::PrefixedTexts;
  if (const char* found = recent.Get(hash); found != nullptr) {
    const std::string_view text = PrefixedTexts::Key(*found);
    if (text == bytes) return text;
  }
  const char* found = InternedTexts().FindOrInsert(
      bytes, hash, [&](containers::TextArena& arena) { return PrefixedTexts::Add(arena, bytes); });
  recent.Put(hash, found);
  return PrefixedTexts::Key(*found);
}

std::string_view InternBytes(std::span<const uint8_t> bytes) {
  return InternBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

size_t InternedCount() { return LoweredTexts().Count() + InternedTexts().Count(); }

int CompareFold(std::string_view a, std::string_view b, size_t a_start, size_t b_start,
                size_t a_count, size_t b_count) {
  return CompareFoldImpl(a.data(), a.size(), b, a_start, b_start, a_count, b_count);
}

int CompareFoldBytes(std::span<const uint8_t> a, std::string_view b, size_t a_start, size_t b_start,
                     size_t a_count, size_t b_count) {
  return CompareFoldImpl(a.data(), a.size(), b, a_start, b_start, a_count, b_count);
}

}  // namespace phpq::types
