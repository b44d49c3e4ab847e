/*
 * Produces the encoded semantic tokens of a PHP text in three steps whose order matters: collect
 * in byte units, convert to UTF-16, encode as differences. Collection joins a line scan for doc
 * comments with a lexer pass for comment markers, and also fills the line-start table that
 * conversion needs to find each token's bytes. Conversion rewrites the tokens in place, so it must
 * run just once per collected list. The working buffers belong to the thread and are reused by its
 * next call.
 */
#include "lsp/assist/semantic_tokens.h"

#include <algorithm>

#include "base/text.h"
#include "base/utf8.h"
#include "lexer/lexer.h"
#include "templates/semantic_tokens.h"
#include "workspace/todo_scanner.h"

namespace phpq::lsp::assist {
namespace {

// The line holding a byte offset.
int64_t LineOfOffset(const std::vector<int64_t>& line_starts, int64_t offset) {
  const auto it = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
  return static_cast<int64_t>(it - line_starts.begin()) - 1;
}

void MarkerTokensOf(std::vector<SemanticToken>* tokens, const lexer::Token* token,
                    const std::vector<int64_t>& line_starts) {
  if (token == nullptr || token->GetPosition() == nullptr) return;
  if (token->ID != lexer::T_COMMENT && token->ID != lexer::T_DOC_COMMENT) return;
  for (const workspace::TodoHit& hit : workspace::ScanCommentTodos(token, token->ID)) {
    if (hit.marker_end <= hit.start || hit.start < 0) continue;
    // The line comes from the offset, so that it always agrees with the
    // line-start table, whatever the lexer counts as a line break.
    const int64_t line = LineOfOffset(line_starts, hit.start);
    if (line < 0) continue;
    tokens->push_back({line, hit.start - line_starts[static_cast<size_t>(line)],
                       hit.marker_end - hit.start,
                       static_cast<uint32_t>(templates::SemanticTokenType::kKeyword)});
  }
}

template <class T>
void Release(std::vector<T>& buffer) {
  buffer.clear();
  // clear() keeps the capacity, so only the swap with an empty vector gives memory back; one huge
  // document would otherwise hold it for as long as the thread lives.
  if (buffer.capacity() > kMaxKeptBufferElements) std::vector<T>().swap(buffer);
}

}  // namespace

void CollectCommentMarkerTokens(std::vector<SemanticToken>* tokens, std::string_view text,
                                const std::vector<int64_t>& line_starts, int php_version) {
  if (!workspace::MayHoldTodos(text)) return;
  lexer::Lexer lex;
  lex.Reset(text, php_version, true, false, nullptr);
  for (const lexer::Token* t = lex.Lex(); t != nullptr; t = lex.Lex()) {
    MarkerTokensOf(tokens, t, line_starts);
    // Comments can also hang on a neighbouring token as free-floating ones. The end token (ID 0)
    // is examined before the loop stops, so comments attached to it are still read.
    for (const lexer::Token* f : t->FreeFloating) MarkerTokensOf(tokens, f, line_starts);
    if (t->ID == 0) break;
  }
}

void CollectPHPSemanticTokens(std::string_view text, int php_version,
                              std::vector<SemanticToken>* tokens,
                              std::vector<int64_t>* line_starts) {
  line_starts->assign(1, 0);
  bool in_doc_comment = false;
  size_t start = 0;
  int64_t line = 0;
  while (true) {
    const size_t lf = text.find('\n', start);
    const size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view row = text.substr(start, end - start);
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    const std::string_view trimmed = base::TrimAsciiSpace(row);
    if (in_doc_comment || trimmed.find("/**") != std::string_view::npos) {
      in_doc_comment = false;
      if (!row.empty()) TokenizeDocLine(tokens, line, row);
      in_doc_comment = trimmed.find("*/") == std::string_view::npos;
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
    ++line;
    line_starts->push_back(static_cast<int64_t>(start));
  }
  // Needs the complete line-start table, so it runs after the loop. Its tokens are appended behind
  // the doc tokens, which is why the sort comes last.
  CollectCommentMarkerTokens(tokens, text, *line_starts, php_version);
  std::sort(tokens->begin(), tokens->end(), LessSemanticToken);
}

void ConvertToUtf16(std::string_view text, const std::vector<int64_t>& line_starts,
                    std::vector<SemanticToken>* tokens) {
  const int64_t size = static_cast<int64_t>(text.size());
  for (SemanticToken& t : *tokens) {
    if (t.line < 0 || t.line >= static_cast<int64_t>(line_starts.size())) continue;
    const int64_t line_start = line_starts[static_cast<size_t>(t.line)];
    // Clamping keeps the slices within the text when a token reaches past its end.
    const int64_t from = std::clamp<int64_t>(line_start + t.start_char, 0, size);
    const int64_t to = std::clamp<int64_t>(from + t.length, from, size);
    const std::string_view before =
        text.substr(static_cast<size_t>(line_start), static_cast<size_t>(from - line_start));
    const std::string_view own =
        text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    // Both slices were cut by byte positions before either field is overwritten. In the row "é
    // @var" the tag starts at byte 3, but at UTF-16 unit 2.
    t.start_char = base::Utf16Length(before);
    t.length = base::Utf16Length(own);
  }
}

void EncodeSemanticTokens(std::vector<SemanticToken>* tokens, std::vector<uint32_t>* out) {
  // The collection pass hands them over sorted already.
  if (!std::is_sorted(tokens->begin(), tokens->end(), LessSemanticToken)) {
    std::sort(tokens->begin(), tokens->end(), LessSemanticToken);
  }
  int64_t prev_line = 0;
  int64_t prev_start = 0;
  bool first = true;
  out->reserve(out->size() + tokens->size() * 5);
  for (const SemanticToken& t : *tokens) {
    out->push_back(static_cast<uint32_t>(t.line - prev_line));
    out->push_back(static_cast<uint32_t>(!first && t.line == prev_line ? t.start_char - prev_start
                                                                       : t.start_char));
    out->push_back(static_cast<uint32_t>(t.length));
    out->push_back(t.token_type);
    // The fifth integer is the modifier set, left empty for all tokens.
    out->push_back(0);
    prev_line = t.line;
    prev_start = t.start_char;
    first = false;
  }
}

std::vector<uint32_t> ComputePHPSemanticTokens(std::string_view text, int php_version) {
  thread_local std::vector<SemanticToken> tokens;
  thread_local std::vector<int64_t> line_starts;
  thread_local std::vector<uint32_t> data;
  tokens.clear();
  data.clear();
  CollectPHPSemanticTokens(text, php_version, &tokens, &line_starts);
  ConvertToUtf16(text, line_starts, &tokens);
  EncodeSemanticTokens(&tokens, &data);
  // Copied rather than moved, so that the thread's buffer keeps its capacity for the next call.
  std::vector<uint32_t> answer(data.begin(), data.end());
  Release(tokens);
  Release(line_starts);
  Release(data);
  return answer;
}

}  // namespace phpq::lsp::assist
