/*
 * Cuts expression text into tokens by taking one token at the current offset until the text is
 * used up, then adding an empty end token. The first byte of a token chooses the branch, and
 * within a branch the longest form wins. Each branch consumes at least one byte, and a byte that
 * fits no rule becomes an Other token, so malformed input still ends the loop and leaves no gap
 * between tokens.
 */
#include "templates/scanner.h"

#include <array>

#include "templates/text_utils.h"
#include "templates/texts.h"

namespace phpq::templates {

namespace {

constexpr std::array<std::string_view, 17> kTwoCharOperators = {
    "!=", "%=", "&&", "*=", "+=", "-=", "->", "..", "/=",
    "::", "<=", "==", "=>", ">=", "??", "|>", "||",
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsTwoCharOperator(char a, char b) {
  for (std::string_view op : kTwoCharOperators) {
    if (op[0] == a && op[1] == b) return true;
  }
  return false;
}

bool IsOneCharOperator(char c) {
  switch (c) {
    case '!':
    case '%':
    case '*':
    case '+':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '?':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

bool IsPunctuation(char c) {
  switch (c) {
    case '(':
    case ')':
    case ',':
    case ':':
    case ';':
    case '[':
    case ']':
      return true;
    default:
      return false;
  }
}

// The end of the token that starts at i, and its kind.
size_t ScanOne(std::string_view text, size_t i, TemplateTokenKind* kind) {
  const size_t n = text.size();
  const char c = text[i];
  if (IsWordBreak(c)) {
    size_t j = i + 1;
    while (j < n && IsWordBreak(text[j])) ++j;
    *kind = TemplateTokenKind::kSpace;
    return j;
  }
  if (c == '@' && i + 1 < n && IsNameStart(text[i + 1])) {
    size_t j = i + 2;
    while (j < n && IsNameChar(text[j])) ++j;
    *kind = TemplateTokenKind::kAtName;
    return j;
  }
  if (c == '"' || c == '\'') {
    size_t j = i + 1;
    while (j < n) {
      // Skipping two bytes keeps an escaped quote from closing the literal. A backslash as the
      // last byte takes j one past n, which the clamp on return undoes. An unclosed literal runs
      // to the end of the text.
      if (text[j] == '\\') {
        j += 2;
        continue;
      }
      if (text[j] == c) {
        ++j;
        break;
      }
      ++j;
    }
    *kind = TemplateTokenKind::kString;
    return j > n ? n : j;
  }
  if (IsDigit(c)) {
    size_t j = i + 1;
    while (j < n && IsDigit(text[j])) ++j;
    // A dot joins the number only when a digit follows, so "1.5" is one token while "1..5" gives
    // "1", ".." and "5".
    if (j + 1 < n && text[j] == '.' && IsDigit(text[j + 1])) {
      j += 2;
      while (j < n && IsDigit(text[j])) ++j;
    }
    *kind = TemplateTokenKind::kNumber;
    return j;
  }
  if (IsNameStart(c)) {
    size_t j = i + 1;
    while (j < n && IsNameChar(text[j])) ++j;
    const size_t name_end = j;
    // Member steps are taken while a name start follows "." or "->", so "user.name->first" is one
    // token; in "user." the dot stays outside.
    while (true) {
      size_t step = 0;
      if (j + 1 < n && text[j] == '.' && IsNameStart(text[j + 1])) {
        step = 1;
      } else if (j + 2 < n && text[j] == '-' && text[j + 1] == '>' && IsNameStart(text[j + 2])) {
        step = 2;
      } else {
        break;
      }
      j += step + 1;
      while (j < n && IsNameChar(text[j])) ++j;
    }
    // A word is looked up as reserved only when no member step was taken.
    if (j > name_end) {
      *kind = TemplateTokenKind::kPath;
    } else if (IsReservedWord(text.substr(i, j - i))) {
      *kind = TemplateTokenKind::kReservedWord;
    } else {
      *kind = TemplateTokenKind::kIdentifier;
    }
    return j;
  }
  // Longer operators are tried before shorter ones; otherwise "==" would come out as two "="
  // tokens. The size tests come first so that no byte past the end is read.
  if (n - i >= kThreeCharOperator.size() &&
      text.substr(i, kThreeCharOperator.size()) == kThreeCharOperator) {
    *kind = TemplateTokenKind::kOperator;
    return i + kThreeCharOperator.size();
  }
  if (n - i >= 2 && IsTwoCharOperator(c, text[i + 1])) {
    *kind = TemplateTokenKind::kOperator;
    return i + 2;
  }
  if (IsOneCharOperator(c)) {
    *kind = TemplateTokenKind::kOperator;
  } else if (IsPunctuation(c)) {
    *kind = TemplateTokenKind::kPunctuation;
  } else {
    *kind = TemplateTokenKind::kOther;
  }
  return i + 1;
}

}  // namespace

std::string_view TemplateTokenKindName(TemplateTokenKind kind) {
  switch (kind) {
    case TemplateTokenKind::kOther:
      return "Other";
    case TemplateTokenKind::kEnd:
      return "End";
    case TemplateTokenKind::kSpace:
      return "Space";
    case TemplateTokenKind::kIdentifier:
      return "Identifier";
    case TemplateTokenKind::kPath:
      return "Path";
    case TemplateTokenKind::kReservedWord:
      return "ReservedWord";
    case TemplateTokenKind::kString:
      return "String";
    case TemplateTokenKind::kNumber:
      return "Number";
    case TemplateTokenKind::kOperator:
      return "Operator";
    case TemplateTokenKind::kPunctuation:
      return "Punctuation";
    case TemplateTokenKind::kAtName:
      return "AtName";
  }
  return "Other";
}

void ScanTemplateExpression(std::string_view text, std::vector<TemplateToken>* out) {
  out->clear();
  size_t i = 0;
  while (i < text.size()) {
    TemplateTokenKind kind;
    const size_t end = ScanOne(text, i, &kind);
    out->push_back(
        {kind, text.substr(i, end - i), static_cast<int64_t>(i), static_cast<int64_t>(end)});
    i = end;
  }
  // Taking substr at text.size() gives an empty view that still points into the text. Empty input
  // yields this token alone.
  out->push_back({TemplateTokenKind::kEnd, text.substr(text.size()),
                  static_cast<int64_t>(text.size()), static_cast<int64_t>(text.size())});
}

std::vector<TemplateToken> ScanTemplateExpression(std::string_view text) {
  std::vector<TemplateToken> tokens;
  ScanTemplateExpression(text, &tokens);
  return tokens;
}

}  // namespace phpq::templates
