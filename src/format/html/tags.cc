/*
 * Finds where tags, PHP blocks and raw content end, and turns the text of one tag into a token. A
 * caller takes the end from FindTagEnd, gives the cut text to ClassifyTag and, for an element with
 * raw content, goes on to FindClosingTag, which hands script content to a small JavaScript
 * scanner. No state is kept between calls. FindTagEnd and SkipPhpBlock return the index of the
 * last byte, not the one after it.
 */
#include "format/html/tags.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "format/html/element_tables.h"
#include "format/html/html_texts.h"
#include "types/intern.h"

namespace phpq::format::html {

namespace {

constexpr bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool EndsEndTagName(char c) { return IsTagBlank(c) || c == '>'; }
constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsWordByte(char c) { return IsAsciiLetter(c) || IsDigit(c) || c == '$' || c == '_'; }

bool NameAt(std::string_view text, int64_t at, std::string_view name) {
  // The length is compared first, so an offset at or past the end of the text gives false without
  // a read.
  return static_cast<int64_t>(text.size()) - at >= static_cast<int64_t>(name.size()) &&
         types::CompareFold(text, name, at, 0, name.size(), name.size()) == 0;
}

// The element name of a tag text from byte `from` on: up to a blank, "/" or
// ">", or a "{" or "<" after its first byte; never past `limit`.
std::string_view TagName(std::string_view tag, size_t from, size_t limit) {
  size_t i = from;
  for (; i < limit; ++i) {
    const char c = tag[i];
    if (IsTagBlank(c) || c == '/' || c == '>') break;
    // A template expression or PHP block ends the name in "<div{$attrs}>", which gives "div", but
    // in first place it is the name itself, as in "<{$tag}>".
    if (i > from && (c == '{' || c == '<')) break;
  }
  return tag.substr(from, i - from);
}

void SetLowerName(std::string_view name, std::string* out) {
  const std::string_view lower = types::LowerView(name, *out);
  // The lowered text may not lie in *out yet; copying it there lets the token own its name.
  if (lower.data() != out->data()) out->assign(lower);
}

// What came before a "/" in script content decides whether it can open a
// regular expression.
enum class ScriptKind : uint8_t {
  kOther,
  kCloseBrace,
  kCloseParen,
  kCloseBracket,
  kIncDec,
  kOperator,
  kString,
  kTemplate,
  kRegExp,
  kKeyword,
  kIdentifier,
  kNumber,
};

// After a value a "/" divides, as in "a / 2" or "f() / 2"; after an operator or a keyword it may
// open a regular expression, as in "return /x/". A true answer is only a permission: RegExpEnd
// must still find the closing "/".
bool RegExpMayFollow(ScriptKind k) {
  switch (k) {
    case ScriptKind::kCloseBrace:
    case ScriptKind::kCloseParen:
    case ScriptKind::kCloseBracket:
    case ScriptKind::kIncDec:
    case ScriptKind::kIdentifier:
    case ScriptKind::kNumber:
      return false;
    default:
      return true;
  }
}

// Just after the closing quote of the string or template literal opened at
// i, or the end of the text.
int64_t QuotedEnd(std::string_view text, int64_t i) {
  const int64_t n = static_cast<int64_t>(text.size());
  const char quote = text[i];
  for (int64_t j = i + 1; j < n; ++j) {
    if (text[j] == '\\') {
      // The escaped byte is skipped unread, so a backslash before a quote keeps the literal open.
      ++j;
    } else if (text[j] == quote) {
      return j + 1;
    }
  }
  // An unclosed literal takes the rest of the text, so the script scanner finds no end tag after
  // it.
  return n;
}

constexpr std::string_view kRegExpFlags = "gimdsuy";

// Just after the flags of the regular expression whose "/" is at i; -1 when
// a line feed or the end of the text comes before its closing "/".
int64_t RegExpEnd(std::string_view text, int64_t i) {
  const int64_t n = static_cast<int64_t>(text.size());
  bool in_class = false;
  for (int64_t j = i + 1; j < n; ++j) {
    const char c = text[j];
    if (c == '\n') return -1;
    if (c == '\\') {
      ++j;
    } else if (c == '[') {
      // Within brackets a "/" is an ordinary character: "/[/]/g" ends after the "g", not at the
      // second slash.
      in_class = true;
    } else if (c == ']') {
      in_class = false;
    } else if (c == '/' && !in_class) {
      ++j;
      while (j < n && kRegExpFlags.find(text[j]) != std::string_view::npos) ++j;
      return j;
    }
  }
  return -1;
}

}  // namespace

PhpBlockEnd SkipPhpBlock(std::string_view text, int64_t pos) {
  const int64_t n = PhpOpenTagLength(text, pos);
  // The two fields answer different questions: found false means that no PHP block starts here,
  // while found true with end -1 means one that runs to the end of the text. Callers have to test
  // found before they use end.
  if (n == 0) return {-1, false};
  const size_t close = text.find(kPhpCloseTag, static_cast<size_t>(pos + n));
  if (close == std::string_view::npos) return {-1, true};
  return {static_cast<int64_t>(close + kPhpCloseTag.size() - 1), true};
}

int64_t FindTagEnd(std::string_view text, int64_t pos) {
  const int64_t n = static_cast<int64_t>(text.size());
  if (pos < 0 || pos >= n) return -1;
  if (text.substr(pos, kCommentOpener.size()) == kCommentOpener) {
    // The search starts behind the opener, so its own dashes cannot serve as part of the closer:
    // "<!-->" alone is an unfinished comment.
    const size_t close = text.find(kCommentCloser, pos + kCommentOpener.size());
    if (close == std::string_view::npos) return -1;
    return static_cast<int64_t>(close + kCommentCloser.size() - 1);
  }
  char quote = 0;
  for (int64_t i = pos + 1; i < n; ++i) {
    const char c = text[i];
    // A PHP block is passed over inside quotes too: its own quotes and ">"
    // (as in "->") belong to PHP.
    if (c == '<' && i + 1 < n && text[i + 1] == '?') {
      const PhpBlockEnd block = SkipPhpBlock(text, i);
      if (block.found) {
        if (block.end < 0) return -1;
        // The loop's own step then moves to the byte after the block; quote is untouched, so a
        // value that holds PHP goes on as the same value.
        i = block.end;
        continue;
      }
    }
    // Only the quote that opened a value closes it, and a ">" inside does not count: <a title="x >
    // y"> ends at byte 16, not at byte 12.
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return -1;
}

int64_t LineAtOffset(std::string_view text, int64_t offset) {
  if (offset <= 0) return 1;
  // An offset past the end counts the line feeds of the whole text.
  const size_t end = std::min(static_cast<size_t>(offset), text.size());
  return 1 + std::count(text.begin(), text.begin() + end, '\n');
}

HtmlToken ClassifyTag(std::string_view tag, int64_t line, Delimiters delimiters) {
  HtmlToken t;
  t.Raw = tag;
  if (tag.starts_with(kCommentOpener)) {
    t.Kind = HtmlTokenKind::kComment;
    return t;
  }
  if (tag.size() >= 9 &&
      base::EqualsAsciiFold(tag.substr(1, kDoctypeKeyword.size()), kDoctypeKeyword)) {
    t.Kind = HtmlTokenKind::kDoctype;
    return t;
  }
  // Other declarations, such as "<![CDATA[", are treated as comments. The doctype also starts with
  // "<!", so its test has to come first.
  if (tag.size() >= 2 && tag[1] == '!') {
    t.Kind = HtmlTokenKind::kComment;
    return t;
  }
  if (tag.size() >= 2 && tag[1] == '/') {
    t.Kind = HtmlTokenKind::kEndTag;
    SetLowerName(TagName(tag, 2, tag.size()), &t.Name);
    return t;
  }
  t.Kind = HtmlTokenKind::kStartTag;
  SetLowerName(TagName(tag, 1, tag.empty() ? 0 : tag.size() - 1), &t.Name);
  // The slash may be followed by blanks, as in "<x / >". Callers look for raw content only after a
  // tag that is not self-closing, so this flag also decides whether the text behind the tag is
  // read as markup.
  t.SelfClosing = IsVoidElement(t.Name) ||
                  base::TrimRightBytes(tag.substr(0, tag.empty() ? 0 : tag.size() - 1), kTrimSet)
                      .ends_with('/');
  t.AfterName = SplitTagAttributes(tag, line, delimiters, &t.Attributes);
  return t;
}

int64_t FindClosingTag(std::string_view text, int64_t from, std::string_view name) {
  if (base::EqualsAsciiFold(name, kScriptName)) return FindScriptClosingTag(text, from, name);
  const int64_t n = static_cast<int64_t>(text.size());
  const int64_t len = static_cast<int64_t>(name.size());
  for (int64_t pos = std::max<int64_t>(from, 0); pos < n;) {
    const size_t open = text.find(kEndTagOpener, static_cast<size_t>(pos));
    if (open == std::string_view::npos) return -1;
    const int64_t after = static_cast<int64_t>(open + kEndTagOpener.size());
    // Moving on before the name is tested keeps the search from finding the same "</" again.
    pos = after;
    if (!NameAt(text, after, name)) continue;
    // A name that ends the text does not count.
    if (after + len < n && EndsEndTagName(text[after + len])) return static_cast<int64_t>(open);
    // The name went on, as "</stylesheet>" does when "style" is sought.
    pos = after + len;
  }
  return -1;
}

// Takes strings, comments, regular expressions, words and numbers as whole units, so an end tag
// inside a literal is never looked at. The variable kind holds the last unit that was neither
// blank nor comment, which is what tells a division from a regular expression. In x = "</script>";
// </script> the string is jumped over and the second end tag is returned.
int64_t FindScriptClosingTag(std::string_view text, int64_t from, std::string_view name) {
  const int64_t n = static_cast<int64_t>(text.size());
  const int64_t len = static_cast<int64_t>(name.size());
  ScriptKind kind = ScriptKind::kOther;
  for (int64_t i = std::max<int64_t>(from, 0); i < n;) {
    const char c = text[i];
    const char next = i + 1 < n ? text[i + 1] : '\0';
    // Unlike in FindClosingTag, a name that ends the text counts here.
    if (c == '<' && next == '/' && NameAt(text, i + 2, name) &&
        (i + 2 + len == n || EndsEndTagName(text[i + 2 + len]))) {
      return i;
    }
    if (IsTagBlank(c)) {
      ++i;
    } else if (c == '/' && next == '/') {
      const void* lf = std::memchr(text.data() + i, '\n', n - i);
      i = lf == nullptr ? n : static_cast<const char*>(lf) - text.data();
    } else if (c == '/' && next == '*') {
      const size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? n : static_cast<int64_t>(close + 2);
    } else if (c == '"' || c == '\'' || c == '`') {
      i = QuotedEnd(text, i);
      kind = c == '`' ? ScriptKind::kTemplate : ScriptKind::kString;
    } else if (IsAsciiLetter(c) || c == '$' || c == '_') {
      int64_t j = i + 1;
      while (j < n && IsWordByte(text[j])) ++j;
      kind =
          IsScriptKeyword(text.substr(i, j - i)) ? ScriptKind::kKeyword : ScriptKind::kIdentifier;
      i = j;
    } else if (IsDigit(c)) {
      // A number is a value: a "/" after it divides. Taking it as a possible
      // regular expression lets one end in a later string on a long
      // minified line, whose state then swallows the real end tag.
      int64_t j = i + 1;
      // Letters are taken along for forms such as "0xFF", "1e5" and "10n"; otherwise their tail
      // would be read as an identifier.
      while (j < n &&
             (IsAsciiLetter(text[j]) || IsDigit(text[j]) || text[j] == '.' || text[j] == '_')) {
        ++j;
      }
      kind = ScriptKind::kNumber;
      i = j;
    } else if ((c == '+' || c == '-') && next == c) {
      // In "i++ / 2" the slash divides, while after a single sign it may open a regular
      // expression, so the pair has to be tested first.
      kind = ScriptKind::kIncDec;
      i += 2;
    } else if (c == '+' || c == '-') {
      kind = ScriptKind::kOperator;
      ++i;
    } else if (c == ')' || c == ']' || c == '}') {
      kind = c == ')'   ? ScriptKind::kCloseParen
             : c == ']' ? ScriptKind::kCloseBracket
                        : ScriptKind::kCloseBrace;
      ++i;
    } else if (c == '/') {
      const int64_t end = RegExpMayFollow(kind) ? RegExpEnd(text, i) : -1;
      if (end > 0) {
        kind = ScriptKind::kRegExp;
        i = end;
      } else {
        // Without a closing "/" on the same line only this one byte is passed, and the rest of the
        // line is scanned as usual.
        kind = ScriptKind::kOperator;
        ++i;
      }
    } else {
      kind = ScriptKind::kOther;
      ++i;
    }
  }
  return -1;
}

bool IsScriptKeyword(std::string_view word) {
  static constexpr std::string_view kKeywords[] = {
      "if",      "do",      "in",       "of",       "for",      "new",       "try",
      "var",     "else",    "case",     "void",     "this",     "while",     "catch",
      "throw",   "class",   "break",    "const",    "yield",    "super",     "switch",
      "return",  "typeof",  "delete",   "import",   "export",   "static",    "default",
      "finally", "extends", "continue", "function", "debugger", "instanceof"};
  // The bounds are the lengths of "if" and "instanceof", so a longer keyword added to the list
  // needs a higher limit. Words not listed, such as null, count as identifiers and so as values.
  if (word.size() < 2 || word.size() > 10) return false;
  return std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords);
}

}  // namespace phpq::format::html
