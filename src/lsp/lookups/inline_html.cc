/*
 * Tells whether a byte offset lies outside the PHP tags by lexing the text into a list of
 * inline-HTML ranges and searching that list. For the store's own buffer, IsInInlineHTML asks a
 * per-version cache first; on a miss it lexes into a pooled list, answers from that list and
 * offers a copy to the cache under the version it read before lexing. Text that is not the store's
 * buffer goes to a one-off test and is not stored.
 */
#include "lsp/lookups/inline_html.h"

#include "base/pool.h"
#include "lexer/lexer.h"
#include "lexer/token.h"
#include "lsp/document_paths.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/versioned_cache.h"

namespace phpq::lsp::lookups {
namespace {

// The second callback empties a returned list and reports whether its capacity is still at most
// 4096 ranges, which bounds the memory a reused list can hold on to. The pool is allocated once
// and not deleted, so it stays usable during shutdown.
base::Pool<std::vector<OffsetRange>>& RangeLists() {
  static auto* pool = new base::Pool<std::vector<OffsetRange>>(
      [] { return std::make_unique<std::vector<OffsetRange>>(); },
      [](std::vector<OffsetRange>& list) {
        list.clear();
        return list.capacity() <= 4096;
      },
      64);
  return *pool;
}

VersionedCache<std::vector<OffsetRange>>& TokenRangeCache() {
  static auto* cache = new VersionedCache<std::vector<OffsetRange>>(
      CachePolicy{.drop_on_close = true, .drop_on_reanalysis = true});
  return *cache;
}

// Only open documents have a key.
std::string OpenKeyOf(const DocumentStore& documents, std::string_view uri) {
  if (uri.empty()) return {};
  return documents.DocumentKey(UriToPath(uri));
}

// Compares address and length, not contents, so the test costs the same for any size. An equal
// copy elsewhere in memory gives false.
bool IsOpenBuffer(const LookupEnv& env, const std::string& path, std::string_view text) {
  const Text open = env.documents->OpenText(path);
  return open != nullptr && open->data() == text.data() && open->size() == text.size();
}

// Needs ranges in ascending order without overlap, because it gives up at the first range that
// starts past the offset. With {0,6} and {20,30}, offset 6 fails the first range, is below 20 and
// returns false; offset 20 returns true.
bool InRanges(const std::vector<OffsetRange>& ranges, int64_t offset) {
  for (const OffsetRange& r : ranges) {
    if (offset < r.start) return false;
    if (offset < r.end) return true;
  }
  return false;
}

}  // namespace

CacheLookup<std::shared_ptr<const std::vector<OffsetRange>>> GetTokenRanges(
    const DocumentStore& documents, std::string_view uri) {
  CacheLookup<std::shared_ptr<const std::vector<OffsetRange>>> out;
  const std::string key = OpenKeyOf(documents, uri);
  if (key.empty()) return out;
  // The version is filled in on a miss too: the caller passes it back to PutTokenRanges after
  // lexing.
  out.version = documents.VersionOf(key);
  out.value = TokenRangeCache().Get(documents, key, out.version);
  out.hit = out.value != nullptr;
  return out;
}

void PutTokenRanges(const DocumentStore& documents, std::string_view uri, uint64_t version,
                    std::vector<OffsetRange> ranges) {
  const std::string key = OpenKeyOf(documents, uri);
  // If the document changed while the ranges were computed, its version has moved on and the
  // outdated ranges are dropped.
  if (key.empty() || version != documents.VersionOf(key)) return;
  TokenRangeCache().Put(
      documents, key,
      {version, std::make_shared<const std::vector<OffsetRange>>(std::move(ranges))});
}

void CollectInlineHTMLRanges(std::string_view text, std::vector<OffsetRange>& out) {
  if (text.empty()) return;
  lexer::Lexer lex;
  lex.Reset(text, 0, true, false, nullptr);
  auto add = [&](const lexer::Token* t) {
    if (t->ID == lexer::T_INLINE_HTML) out.push_back({t->Pos.StartPos, t->Pos.EndPos});
  };
  // A token with ID 0 ends the text. Inline HTML is looked for both in the token itself and among
  // the free-floating tokens attached to it.
  for (lexer::Token* t = lex.Lex(); t->ID != 0; t = lex.Lex()) {
    add(t);
    for (const lexer::Token* f : t->FreeFloating) add(f);
  }
}

bool IsInInlineHTML(const LookupEnv& env, const std::string& path, std::string_view text,
                    int64_t offset) {
  // An offset equal to the text size is past the last byte and counts as outside.
  if (text.empty() || offset < 0 || offset >= static_cast<int64_t>(text.size())) return false;
  if (env.documents == nullptr || path.empty() || !IsOpenBuffer(env, path, text))
    return IsInlineHTMLAt(text, offset);
  const auto cached = GetTokenRanges(*env.documents, path);
  if (cached.hit && cached.value != nullptr) return InRanges(*cached.value, offset);
  // The buffer may have been replaced since: then this text is a copy.
  if (!IsOpenBuffer(env, path, text)) return IsInlineHTMLAt(text, offset);
  auto ranges = RangeLists().Take();
  CollectInlineHTMLRanges(text, *ranges);
  const bool inside = InRanges(*ranges, offset);
  // The list is passed by value, so the cache gets its own copy and the pooled list can be reused.
  PutTokenRanges(*env.documents, path, cached.version, *ranges);
  return inside;
}

}  // namespace phpq::lsp::lookups
