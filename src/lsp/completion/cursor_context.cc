/*
 * Walks back from the cursor over the word, the operator, blanks and the receiver, and returns at
 * the first part that is missing, with the later fields left at their defaults.
 */
#include "lsp/completion/cursor_context.h"

namespace phpq::lsp::completion {
namespace {

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '\\';
}

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

CursorContext ScanCursorContext(std::string_view text, int64_t offset) {
  CursorContext out;
  out.word_start = offset;
  if (offset < 0 || offset > static_cast<int64_t>(text.size())) return out;
  int64_t start = offset;
  while (start > 0 && IsNameChar(text[start - 1])) --start;
  if (start > 0 && text[start - 1] == '$') --start;
  out.word.assign(text.substr(start, offset - start));
  out.word_start = start;
  if (start <= 1) return out;
  const std::string_view two = text.substr(start - 2, 2);
  if (two != kInstanceAccess && two != kStaticAccess) return out;
  out.op.assign(two);
  out.operator_start = start - 2;
  int64_t end = out.operator_start - 1;
  while (end >= 0 && IsBlankByte(text[end])) --end;
  out.receiver_end = end;
  if (end < 0) return out;
  const bool instance = out.op == kInstanceAccess;
  // The byte at end is taken whatever it is, so "foo()->" gives the receiver ")". A "$" joins only
  // before "->": "$this->" gives "$this", but "$a::" gives "a".
  int64_t first = end;
  while (first > 0 && (IsNameChar(text[first - 1]) || (instance && text[first - 1] == '$')))
    --first;
  out.receiver.assign(text.substr(first, end - first + 1));
  return out;
}

}  // namespace phpq::lsp::completion
