/*
 * Each question is settled by stepping a position towards the start of the text with BackOver and
 * looking at the byte that stops it. The list scanners first drop the half-typed name at the
 * cursor, then walk over the finished names to the keyword or bracket that opens the list.
 * ImportLineSpan relies on InClassLikeBody to tell an import from a trait use, and that in turn
 * asks DeclarationKeywordBefore what kind of header stands before an open brace. The functions
 * share no state, so they can be called in any order.
 */
#include "lsp/navigation/completion_context.h"

#include <array>

#include "base/text.h"

namespace phpq::lsp::navigation {
namespace {

constexpr std::string_view kUseKeyword = "use";
constexpr std::string_view kFunctionKeyword = "function";
constexpr std::string_view kConstKeyword = "const";
constexpr std::string_view kStaticKeyword = "static";
constexpr std::string_view kGlobalKeyword = "global";
constexpr std::string_view kCatchKeyword = "catch";

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameByte(char c) { return IsLetter(c) || (c >= '0' && c <= '9'); }
bool IsQualifiedByte(char c) { return IsNameByte(c) || c == '\\'; }

// Positions below are "cursor" positions: p counts the bytes before it, so
// text[p - 1] is the byte just before and p == 0 is the start.
int64_t Clamp(std::string_view text, int64_t offset) {
  if (offset < 0) return 0;
  return std::min<int64_t>(offset, static_cast<int64_t>(text.size()));
}
char At(std::string_view text, int64_t i) { return text[static_cast<size_t>(i)]; }

// Checks p > 0 before reading the byte, so p == 0 ends the run without a read. A result equal to
// the p passed in means that no byte matched, which callers use to detect an empty word.
template <class Pred>
int64_t BackOver(std::string_view text, int64_t p, Pred pred) {
  while (p > 0 && pred(At(text, p - 1))) --p;
  return p;
}

// The bytes [p - n, p) equal `word` exactly.
bool EndsWithAt(std::string_view text, int64_t p, std::string_view word) {
  // The length test comes first, since a negative p - n would turn into a huge size_t and make
  // substr throw.
  const auto n = static_cast<int64_t>(word.size());
  return p >= n && text.substr(static_cast<size_t>(p - n), word.size()) == word;
}

std::string Lower(std::string_view text, int64_t from, int64_t to) {
  return base::AsciiLowerText(
      text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

}  // namespace

// For "return  " with offset 8, the two spaces are skipped back to 6 and the letters back to 0,
// giving ("return", 0).
std::pair<std::string, int64_t> WordBeforeOffset(std::string_view text, int64_t offset) {
  if (offset <= 0 || offset > static_cast<int64_t>(text.size())) return {std::string(), 0};
  const int64_t end = BackOver(text, offset, IsWhite);
  if (end == 0) return {std::string(), 0};
  const int64_t start = BackOver(text, end, IsLetter);
  if (start == end) return {std::string(), end};
  // The name of a variable is no keyword.
  if (start > 0 && At(text, start - 1) == '$') return {std::string(), end};
  return {Lower(text, start, end), start};
}

// For "use App\Mo" with offset 10, the name begins at q = 4 and the span is [4, 10).
std::optional<ScanSpan> ImportLineSpan(std::string_view text, int64_t offset) {
  if (offset < 0 || offset > static_cast<int64_t>(text.size())) return std::nullopt;
  const int64_t line_start = BackOver(text, offset, [](char c) { return c != '\n'; });
  int64_t p = line_start;
  while (p < offset && base::IsBlank(At(text, p))) ++p;
  if (offset - p < 3 || !base::EqualsAsciiFold(text.substr(static_cast<size_t>(p), 3), kUseKeyword))
    return std::nullopt;
  const int64_t after = p + 3;
  // Rejects a longer word that merely begins with the keyword, such as `user`.
  if (after < static_cast<int64_t>(text.size()) && IsQualifiedByte(At(text, after)))
    return std::nullopt;
  // Asked from the start of the line, so braces on the line itself play no part. A `use` inside a
  // class body names traits.
  if (InClassLikeBody(text, line_start)) return std::nullopt;
  int64_t q = after;
  while (q < offset && base::IsBlank(At(text, q))) ++q;
  int64_t w = q;
  while (w < offset && IsLetter(At(text, w))) ++w;
  // An empty word has to be kept out of the test below, because every string starts with the empty
  // one. With "use f" the word "f" may still grow into `function`, so there is no span yet.
  if (w > q) {
    const std::string word = Lower(text, q, w);
    if (kFunctionKeyword.starts_with(word) || kConstKeyword.starts_with(word)) return std::nullopt;
  }
  for (int64_t i = q; i < offset; ++i) {
    const char c = At(text, i);
    if (c == '(' || c == ')' || c == ',' || c == '{' || c == '}') return std::nullopt;
  }
  // With the cursor directly after `use`, BackOver would run over the keyword itself to 0. The
  // maximum with q keeps the span at the empty [3, 3).
  const int64_t start = std::max(BackOver(text, offset, IsQualifiedByte), q);
  return ScanSpan{start, offset};
}

// Counts closed blocks in depth, so the first `{` met at depth 0 is the one that encloses the
// offset. In "class A { function f() { } " the method's braces cancel out, and the next `{` is
// headed by `class A`.
bool InClassLikeBody(std::string_view text, int64_t offset) {
  int64_t p = Clamp(text, offset);
  int depth = 0;
  while (p > 0) {
    const char c = At(text, p - 1);
    --p;
    if (c == '"' || c == '\'') {
      // Back to the opening quote, escaped quotes stepped over.
      bool found = false;
      while (p > 0) {
        const char d = At(text, p - 1);
        --p;
        if (d == c && !(p > 0 && At(text, p - 1) == '\\')) {
          found = true;
          break;
        }
      }
      if (!found) return false;
      continue;
    }
    if (c == '}') {
      ++depth;
    } else if (c == '{') {
      if (depth > 0) {
        --depth;
        continue;
      }
      const int64_t k = BackOver(text, p, IsWhite);
      // A brace after `)` opens a function or control block. A function with a return type, `f():
      // int {`, gets past this test, but the keyword search then stops at the colon and returns
      // empty, so the answer is still false.
      if (k == 0 || At(text, k - 1) == ')') return false;
      const std::string keyword = DeclarationKeywordBefore(text, k);
      return keyword == "class" || keyword == "trait" || keyword == "enum";
    }
  }
  return false;
}

// Walks back word by word over names, commas and backslashes: for `class A extends B` it passes B,
// extends and A before it returns "class". Each turn consumes at least one name byte, so the loop
// ends.
std::string DeclarationKeywordBefore(std::string_view text, int64_t offset) {
  int64_t p = Clamp(text, offset);
  while (true) {
    p = BackOver(text, p, [](char c) { return IsWhite(c) || c == ',' || c == '\\'; });
    if (p == 0 || !IsNameByte(At(text, p - 1))) return {};
    const int64_t start = BackOver(text, p, IsNameByte);
    std::string word = Lower(text, start, p);
    if (word == "enum" || word == "class" || word == "trait" || word == "function" ||
        word == "interface")
      return word;
    p = start;
  }
}

std::string KeywordBeforeNameList(std::string_view text, int64_t offset) {
  int64_t p = BackOver(text, Clamp(text, offset), IsQualifiedByte);
  p = BackOver(text, p, IsWhite);
  if (p == 0 || At(text, p - 1) != ',') return {};
  // Each turn steps over a comma and the name before it. In `implements A, B, ` the word before A
  // is preceded by no comma, so it is taken as the opening word.
  while (true) {
    // At a comma.
    p = BackOver(text, p - 1, IsWhite);
    if (p == 0) return {};
    if (IsQualifiedByte(At(text, p - 1))) {
      p = BackOver(text, p, IsQualifiedByte);
      p = BackOver(text, p, IsWhite);
      if (p == 0) return {};
    }
    const char c = At(text, p - 1);
    if (c == ',') continue;
    if (!IsNameByte(c)) return {};
    const int64_t start = BackOver(text, p, IsQualifiedByte);
    return Lower(text, start, p);
  }
}

bool IsExceptionClauseStart(std::string_view text, int64_t offset) {
  int64_t p = BackOver(text, Clamp(text, offset), IsQualifiedByte);
  p = BackOver(text, p, IsWhite);
  // The parenthesis must directly precede the name being typed, so a later type in `catch (A | B`
  // does not count.
  if (p == 0 || At(text, p - 1) != '(') return false;
  p = BackOver(text, p - 1, IsWhite);
  const int64_t start = BackOver(text, p, IsQualifiedByte);
  return start < p && Lower(text, start, p) == kCatchKeyword;
}

// For "function ($x) use ($a" with offset 21, the scan passes `use` at 14, matches the parameter
// list back to 9 and returns 0, the start of `function`.
int64_t ClosureUseListStart(std::string_view text, int64_t offset) {
  int64_t p = BackOver(text, Clamp(text, offset), IsQualifiedByte);
  if (p > 0 && At(text, p - 1) == '$') --p;
  while (true) {
    p = BackOver(text, p, [](char c) { return IsWhite(c) || c == '&' || c == ','; });
    const int64_t start = BackOver(text, p, IsQualifiedByte);
    if (start < p && start > 0 && At(text, start - 1) == '$') {
      p = start - 1;
      continue;
    }
    break;
  }
  if (p == 0 || At(text, p - 1) != '(') return -1;
  p = BackOver(text, p - 1, base::IsBlank);
  if (!EndsWithAt(text, p, kUseKeyword)) return -1;
  p -= 3;
  // Guards against a longer name that ends in the same three letters.
  if (p > 0 && IsQualifiedByte(At(text, p - 1))) return -1;
  p = BackOver(text, p, IsWhite);
  if (p == 0 || At(text, p - 1) != ')') return -1;
  // Back to the matching open parenthesis.
  int depth = 0;
  while (p > 0) {
    const char c = At(text, p - 1);
    --p;
    if (c == ')') {
      ++depth;
    } else if (c == '(') {
      if (--depth == 0) break;
    }
  }
  // The text ran out before the parameter list's opening parenthesis was found.
  if (depth != 0) return -1;
  p = BackOver(text, p, base::IsBlank);
  // A closure that returns by reference has `&` between the keyword and its parameters.
  if (p > 0 && At(text, p - 1) == '&') p = BackOver(text, p - 1, base::IsBlank);
  if (!EndsWithAt(text, p, kFunctionKeyword)) return -1;
  int64_t start = p - static_cast<int64_t>(kFunctionKeyword.size());
  const int64_t before = BackOver(text, start, IsWhite);
  if (EndsWithAt(text, before, kStaticKeyword)) {
    const int64_t s = before - static_cast<int64_t>(kStaticKeyword.size());
    // `static` moves the start back only as a whole word, not as the tail of a longer name.
    if (s == 0 || !IsQualifiedByte(At(text, s - 1))) start = s;
  }
  return start;
}

// In `global $a, $b` the loop steps back over both variables and the comma, and stops at the
// keyword, which has no `$` before it.
bool InGlobalVariableList(std::string_view text, int64_t offset) {
  int64_t p = BackOver(text, Clamp(text, offset), IsQualifiedByte);
  if (p > 0 && At(text, p - 1) == '$') --p;
  while (true) {
    p = BackOver(text, p, [](char c) { return IsWhite(c) || c == ','; });
    const int64_t start = BackOver(text, p, IsQualifiedByte);
    if (start < p && start > 0 && At(text, start - 1) == '$') {
      p = start - 1;
      continue;
    }
    break;
  }
  const auto n = static_cast<int64_t>(kGlobalKeyword.size());
  if (p < n || !EndsWithAt(text, p, kGlobalKeyword)) return false;
  // The byte before the keyword must not extend it, so a name such as `my_global` is refused.
  if (p > n) {
    const char c = At(text, p - n - 1);
    if (IsNameByte(c) || c == '\\') return false;
  }
  return true;
}

}  // namespace phpq::lsp::navigation
