/*
 * Finds words in raw document text by growing a range outwards from a byte offset until a byte of
 * another class stops it. IdentifierSpanAt is the base on which IdentifierAt and IsCallAt build,
 * and IsCallAt also reads the word in front through KeywordBefore. Offsets are bytes throughout;
 * WordRangeAt alone converts its result to UTF-16 columns.
 */
#include "lsp/identifiers.h"

#include "lsp/text_positions.h"

namespace phpq::lsp {
namespace {

bool IsAsciiWord(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// Every byte of a multi-byte UTF-8 character is 0x80 or above, so a byte-wise scan never stops
// inside one.
bool IsWordByte(unsigned char c) { return IsAsciiWord(c) || c >= 0x80; }
bool IsIdentifierByte(unsigned char c) { return IsWordByte(c) || c == '\\'; }

// The cast matters where char is signed, since bytes from 0x80 would compare as negative. The
// caller keeps i within the text.
unsigned char At(std::string_view text, int64_t i) {
  return static_cast<unsigned char>(text[static_cast<size_t>(i)]);
}

}  // namespace

// In "foo(" offset 3 is the parenthesis, so the scan steps back and gives 0 to 3. An offset equal
// to the text size finds nothing, even right after a name.
IdentifierSpan IdentifierSpanAt(std::string_view text, int64_t offset) {
  const auto size = static_cast<int64_t>(text.size());
  if (offset < 0 || offset >= size) return {};
  if (At(text, offset) == '$' && offset + 1 < size && IsIdentifierByte(At(text, offset + 1))) {
    ++offset;
  }
  const unsigned char c = At(text, offset);
  if (c < 0x80 && !IsIdentifierByte(c)) {
    if (offset == 0 || !IsIdentifierByte(At(text, offset - 1))) return {};
    --offset;
  }
  int64_t start = offset;
  int64_t end = offset;
  while (start > 0 && IsIdentifierByte(At(text, start - 1))) --start;
  while (end < size && IsIdentifierByte(At(text, end))) ++end;
  return {start, end, true};
}

std::string IdentifierAt(std::string_view text, int64_t offset) {
  const IdentifierSpan span = IdentifierSpanAt(text, offset);
  if (!span.found) return {};
  return std::string(
      text.substr(static_cast<size_t>(span.start), static_cast<size_t>(span.end - span.start)));
}

bool IsCallAt(std::string_view text, int64_t offset) {
  const IdentifierSpan span = IdentifierSpanAt(text, offset);
  if (!span.found) return false;
  if (span.end >= static_cast<int64_t>(text.size()) || text[span.end] != '(') return false;
  // The span leaves out the $, so a call through a variable such as $foo() shows only in the byte
  // before it.
  if (span.start >= 1 && text[span.start - 1] == '$') return false;
  if (span.start >= 2) {
    const std::string_view before = text.substr(static_cast<size_t>(span.start - 2), 2);
    if (before == kObjectOperator || before == kStaticOperator) return false;
  }
  // This rules out declarations and instantiations: in "new Foo(" the parenthesis follows the
  // name, but the word before it is new.
  const std::string keyword = KeywordBefore(text, span.start);
  return keyword != "fn" && keyword != "function" && keyword != "new";
}

// With "new  Foo" and index 5, the two spaces are skipped and the result is "new". It is empty
// when no word byte comes before the white space.
std::string KeywordBefore(std::string_view text, int64_t index) {
  if (index > static_cast<int64_t>(text.size())) index = static_cast<int64_t>(text.size());
  int64_t end = index;
  while (end > 0) {
    const char c = text[end - 1];
    if (c != '\t' && c != '\n' && c != '\r' && c != ' ') break;
    --end;
  }
  int64_t start = end;
  while (start > 0 && IsAsciiWord(At(text, start - 1))) --start;
  std::string word(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word;
}

// Backslashes end the word here, so within App\Foo the range covers one segment. An offset outside
// the text gives an empty range at column 0.
Range WordRangeAt(std::string_view text, int64_t offset, int64_t line) {
  const auto size = static_cast<int64_t>(text.size());
  if (offset < 0 || offset >= size) return Range{{line, 0}, {line, 0}};
  int64_t start = offset;
  int64_t end = offset;
  while (start > 0 && IsWordByte(At(text, start - 1))) --start;
  while (end < size && IsWordByte(At(text, end))) ++end;
  return Range{{line, Utf16Column(text, start)}, {line, Utf16Column(text, end)}};
}

}  // namespace phpq::lsp
