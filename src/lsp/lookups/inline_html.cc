#include "lsp/lookups/inline_html.h"

#include "base/pool.h"
#include "lexer/lexer.h"
#include "lexer/token.h"
#include "lsp/lookups/symbol_texts.h"

namespace phpq::lsp::lookups {
namespace {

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

bool IsOpenBuffer(const LookupEnv& env, const std::string& path, std::string_view text) {
  const Text open = env.documents->OpenText(path);
  return open != nullptr && open->data() == text.data() && open->size() == text.size();
}

bool InRanges(const std::vector<OffsetRange>& ranges, int64_t offset) {
  for (const OffsetRange& r : ranges) {
    if (offset < r.start) return false;
    if (offset < r.end) return true;
  }
  return false;
}

}  // namespace

void CollectInlineHTMLRanges(std::string_view text, std::vector<OffsetRange>& out) {
  if (text.empty()) return;
  lexer::Lexer lex;
  lex.Reset(text, 0, true, false, nullptr);
  auto add = [&](const lexer::Token* t) {
    if (t->ID == lexer::T_INLINE_HTML) out.push_back({t->Pos.StartPos, t->Pos.EndPos});
  };
  for (lexer::Token* t = lex.Lex(); t->ID != 0; t = lex.Lex()) {
    add(t);
    for (const lexer::Token* f : t->FreeFloating) add(f);
  }
}

bool IsInInlineHTML(const LookupEnv& env, const std::string& path, std::string_view text,
                    int64_t offset) {
  if (text.empty() || offset < 0 || offset >= static_cast<int64_t>(text.size())) return false;
  if (env.documents == nullptr || path.empty() || !IsOpenBuffer(env, path, text))
    return IsInlineHTMLAt(text, offset);
  const auto cached = env.documents->GetTokenRanges(path);
  if (cached.hit && cached.value != nullptr) return InRanges(*cached.value, offset);
  // The buffer may have been replaced since: then this text is a copy.
  if (!IsOpenBuffer(env, path, text)) return IsInlineHTMLAt(text, offset);
  auto ranges = RangeLists().Take();
  CollectInlineHTMLRanges(text, *ranges);
  const bool inside = InRanges(*ranges, offset);
  // The store is written only through its own lock; the lookups hold it
  // read-only otherwise.
  const_cast<DocumentStore*>(env.documents)->PutTokenRanges(path, cached.version, *ranges);
  return inside;
}

}  // namespace phpq::lsp::lookups
