/*
 * Cuts the text of start tags into attribute tokens and answers questions about single attributes.
 * One scanner does the cutting for all callers; it asks the construct finder where PHP blocks,
 * template tags and template comments end, so blanks and quotes inside them do not split a token.
 * Callers supply a callback and turn the reported offsets into views or attribute records. The
 * lookup by name parses each token into name and value, and the script check is built on that
 * lookup. Returned views point into the caller's text, or for names possibly into a caller's
 * buffer, which must outlive them.
 */
#include "format/html/attributes.h"

#include <algorithm>

#include "base/text.h"
#include "format/html/html_texts.h"
#include "types/intern.h"

namespace phpq::format::html {

namespace {

constexpr bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int64_t CountLineFeeds(std::string_view text, int64_t from, int64_t to) {
  return std::count(text.begin() + from, text.begin() + to, '\n');
}

// The end of a PHP block whose open tag (of length n) is at pos: just after
// its close tag, or the end of the text.
int64_t PhpBlockEnd(std::string_view text, int64_t pos, int64_t n) {
  // The search starts behind the open tag and ignores PHP strings and comments: the first close
  // tag ends the block.
  const size_t close = text.find(kPhpCloseTag, static_cast<size_t>(pos + n));
  if (close == std::string_view::npos) return static_cast<int64_t>(text.size());
  return static_cast<int64_t>(close + kPhpCloseTag.size());
}

// The element name at the start of a tag's inner text: up to a blank, "/" or
// ">", or a "{" or "<" after its first byte.
size_t NameLength(std::string_view inner) {
  size_t i = 0;
  for (; i < inner.size(); ++i) {
    const char c = inner[i];
    if (IsTagBlank(c) || c == '/' || c == '>') break;
    // A construct glued to the name starts the attribute text instead: "a{{x}}" has the name "a"
    // and leaves "{{x}}".
    if (i > 0 && (c == '{' || c == '<')) break;
  }
  return i;
}

// The attribute scan shared by both splitters: emit(start, end, line) for
// each token in order. Quoted parts honour backslashes; a PHP block is kept
// whole inside quotes too, as its quotes are PHP's and may not match up.
template <class Emit>
void ScanTokens(std::string_view text, Delimiters delimiters, int64_t line, Emit emit) {
  // open is the start of the token being read, or -1 between tokens. For class="a b" id=x the
  // callback gets 0 to 11 and 12 to 16, ends exclusive: the blank inside the quotes does not end
  // the first token.
  const int64_t n = static_cast<int64_t>(text.size());
  int64_t open = -1;
  int64_t open_line = 0;
  char quote = 0;
  for (int64_t i = 0; i < n;) {
    const char c = text[i];
    if (quote != 0) {
      // Skips the escaped byte too, so an escaped quote does not close the value; a line feed
      // skipped this way must still be counted.
      if (c == '\\' && i + 1 < n) {
        if (text[i + 1] == '\n') ++line;
        i += 2;
      } else if (c == quote) {
        quote = 0;
        ++i;
      } else if (const int64_t tag = c == '<' ? PhpOpenTagLength(text, i) : 0; tag > 0) {
        // In title="<?= f("x") ?>" the inner quotes would otherwise close the value early. Other
        // constructs get no such treatment inside quotes.
        const int64_t end = PhpBlockEnd(text, i, tag);
        line += CountLineFeeds(text, i, end);
        i = end;
      } else {
        if (c == '\n') ++line;
        ++i;
      }
      continue;
    }
    // Outside quotes a construct is a token of its own even without blanks around it: a{{x}}b
    // gives "a", "{{x}}" and "b". The pending token must be emitted first to keep text order.
    if (const int64_t end = EmbeddedConstructEnd(text, i, delimiters); end > i) {
      if (open >= 0) emit(open, i, open_line);
      open = -1;
      emit(i, end, line);
      // Counted after the emit, so the token carries the line it starts on.
      line += CountLineFeeds(text, i, end);
      i = end;
      continue;
    }
    if (IsTagBlank(c)) {
      if (open >= 0) emit(open, i, open_line);
      open = -1;
      if (c == '\n') ++line;
      ++i;
      continue;
    }
    if (open < 0) {
      open = i;
      // Remembered now because a quoted value may span lines before the token is emitted.
      open_line = line;
    }
    if (c == '"' || c == '\'') quote = c;
    ++i;
  }
  // Also ends a token whose quote was never closed; it then runs to the end of the text.
  if (open >= 0) emit(open, n, open_line);
}

// Beyond the marker just the third byte is examined, so this is a looser test than
// PhpOpenTagLength.
bool IsPhpToken(std::string_view token) {
  if (!token.starts_with(kCodeMarker)) return false;
  if (token.size() == 2) return true;
  const char c = token[2];
  return c == 'p' || c == 'P' || c == '=';
}

}  // namespace

int64_t PhpOpenTagLength(std::string_view text, int64_t pos) {
  const int64_t n = static_cast<int64_t>(text.size());
  if (pos < 0 || n - pos < 2 || text[pos] != '<' || text[pos + 1] != '?') return 0;
  if (pos + 2 < n && text[pos + 2] == '=') return 3;
  const int64_t name = static_cast<int64_t>(kPhpLongTagName.size());
  if (n - pos - 2 < name) return 0;
  if (!base::EqualsAsciiFold(text.substr(pos + 2, name), kPhpLongTagName)) return 0;
  // The name must end here: "<?phpx" is no open tag. The blank itself is not part of the returned
  // length.
  if (pos + 2 + name < n && !IsTagBlank(text[pos + 2 + name])) return 0;
  return 2 + name;
}

// Tries PHP first, then the delimiters in the given order, then template comments. The first
// opener that fits decides, even if its closer is missing, so an earlier entry hides a later one
// with the same beginning.
int64_t EmbeddedConstructEnd(std::string_view text, int64_t pos, Delimiters delimiters) {
  const int64_t n = static_cast<int64_t>(text.size());
  if (pos < 0 || pos >= n) return -1;
  if (const int64_t tag = PhpOpenTagLength(text, pos); tag > 0) return PhpBlockEnd(text, pos, tag);
  for (const tplblocks::DelimiterEntry& d : delimiters) {
    // An empty opener would match at any position.
    if (d.Opener.empty() || text.substr(pos, d.Opener.size()) != d.Opener) continue;
    int64_t i = pos + static_cast<int64_t>(d.Opener.size());
    if (d.Marker != 0 && i < n && static_cast<uint8_t>(text[i]) == d.Marker) ++i;
    // With opener "{{" and closer "}}", "{{{x}}}" has a third brace at 2; the closer is found at
    // 4, giving end 6, and the extra brace moves it to 7.
    const bool triple = d.AllowTriple && i < n && text[i] == d.Opener.back();
    if (triple) ++i;
    // An empty closer would be found at once, so it is treated as a missing one and the construct
    // runs to the end of the text.
    const size_t close = d.Closer.empty() ? std::string_view::npos : text.find(d.Closer, i);
    if (close == std::string_view::npos) return n;
    int64_t end = static_cast<int64_t>(close + d.Closer.size());
    // A triple tag ends with a triple closer; stopping one byte short would
    // leave its last brace as an attribute of its own.
    if (triple && end < n && text[end] == d.Closer.back()) ++end;
    return end;
  }
  if (text.substr(pos, tplblocks::kCommentOpener.size()) == tplblocks::kCommentOpener &&
      (pos == 0 || text[pos - 1] != '{')) {
    const size_t close = text.find(tplblocks::kCommentCloser, pos + 2);
    if (close == std::string_view::npos) return n;
    return static_cast<int64_t>(close + tplblocks::kCommentCloser.size());
  }
  return -1;
}

// Judges by the token's beginning: an attribute such as class="{{x}}" is not dynamic, although its
// value holds template code.
bool IsDynamicAttribute(std::string_view token) {
  if (token.size() < 2) return false;
  return IsPhpToken(token) ||
         base::StartsWithAny(token, {tplblocks::kOutputOpener, tplblocks::kCommentOpener,
                                     tplblocks::kStatementOpener});
}

std::string_view SplitTagAttributes(std::string_view tag, int64_t first_line, Delimiters delimiters,
                                    std::vector<HtmlAttr>* attrs) {
  // Cleared before the checks, so a rejected tag leaves an empty list and no attributes of an
  // earlier call.
  attrs->clear();
  if (tag.size() <= 2 || tag.front() != '<' || tag.back() != '>') return {};
  std::string_view inner = tag.substr(1, tag.size() - 2);
  if (inner.empty() || inner[0] == '/' || inner[0] == '!' || inner[0] == '?') return {};
  inner = base::TrimRightBytes(inner, kTrimSet);
  if (inner.ends_with('/'))
    inner = base::TrimRightBytes(inner.substr(0, inner.size() - 1), kTrimSet);
  const size_t name = NameLength(inner);
  if (name == 0) return {};
  const std::string_view after = inner.substr(name);
  ScanTokens(after, delimiters, std::max<int64_t>(first_line, 1),
             [&](int64_t start, int64_t end, int64_t line) {
               HtmlAttr& a = attrs->emplace_back();
               a.Raw = after.substr(start, end - start);
               a.IsPhp = IsPhpToken(a.Raw);
               a.IsDynamic = IsDynamicAttribute(a.Raw);
               a.Line = line;
             });
  return after;
}

std::vector<std::string_view> SplitAttributeTokens(std::string_view text, Delimiters delimiters) {
  std::vector<std::string_view> tokens;
  // Trimmed before scanning, so the views are cut from the trimmed text; the line number passed
  // below is a dummy the callback ignores.
  text = base::TrimAsciiSpace(text);
  ScanTokens(text, delimiters, 1, [&](int64_t start, int64_t end, int64_t) {
    tokens.push_back(text.substr(start, end - start));
  });
  return tokens;
}

// Splitting at the first "=" leaves later ones in the value: Href="a=b" gives the name "href" and
// the value "a=b". A token without a name, such as "=x", yields empty parts. The name may be a
// view of the buffer, so use it before the next call with the same buffer.
AttributeParts ParseAttributeToken(std::string_view token, std::string* name_buf) {
  token = base::TrimAsciiSpace(token);
  if (token.empty() || token.starts_with(kCodeMarker)) return {};
  const size_t eq = token.find('=');
  if (eq == std::string_view::npos) return {types::LowerView(token, *name_buf), {}, false};
  const std::string_view name = base::TrimAsciiSpace(token.substr(0, eq));
  if (name.empty()) return {};
  std::string_view value = base::TrimAsciiSpace(token.substr(eq + 1));
  // The length check keeps a lone quote character from counting as both opening and closing quote.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return {types::LowerView(name, *name_buf), value, true};
}

std::optional<std::string_view> GetTagAttribute(std::string_view tag, std::string_view name) {
  // Separate from the buffer used for token names below, since both names are alive during the
  // comparison.
  std::string wanted_buf;
  const std::string_view wanted = types::LowerView(base::TrimAsciiSpace(name), wanted_buf);
  // An empty name would match the lone "=" tokens.
  if (wanted.empty()) return std::nullopt;
  tag = base::TrimAsciiSpace(tag);
  if (tag.size() <= 2 || tag.front() != '<' || tag.back() != '>') return std::nullopt;
  std::string_view inner = base::TrimAsciiSpace(tag.substr(1, tag.size() - 2));
  // End tags, comments, declarations and processing instructions hold no
  // attributes.
  if (inner.empty() || inner[0] == '/' || inner[0] == '!' || inner[0] == '?') return std::nullopt;
  if (inner.ends_with('/')) inner = base::TrimAsciiSpace(inner.substr(0, inner.size() - 1));
  const size_t blank = inner.find_first_of(" \t\n\r");
  // Without a blank there is just an element name, as in "<br/>".
  if (blank == std::string_view::npos) return std::nullopt;
  std::string name_buf;
  std::optional<std::string_view> found;
  const std::string_view rest = base::TrimAsciiSpace(inner.substr(blank));
  // No delimiters are passed, yet PHP blocks and template comments still stay whole, as their
  // detection does not depend on the list.
  ScanTokens(rest, {}, 1, [&](int64_t start, int64_t end, int64_t) {
    // The scan cannot be stopped early, so later tokens are skipped here and the first of
    // duplicate attributes wins.
    if (found) return;
    const AttributeParts p = ParseAttributeToken(rest.substr(start, end - start), &name_buf);
    if (!p.name.empty() && p.name == wanted) found = p.value;
  });
  return found;
}

// A type attribute settles the answer alone; language is consulted when type is absent. A tag with
// neither, or with an empty value in the one consulted, counts as JavaScript.
bool IsJavaScriptScriptTag(std::string_view tag) {
  std::string buf;
  if (std::optional<std::string_view> type = GetTagAttribute(tag, kTypeAttribute)) {
    std::string_view v = types::LowerView(base::TrimAsciiSpace(*type), buf);
    // Parameters are cut off: "text/javascript; charset=utf-8" is compared as "text/javascript".
    if (const size_t semi = v.find(';'); semi != std::string_view::npos) {
      v = base::TrimAsciiSpace(v.substr(0, semi));
    }
    if (v.empty() || v == "module" || v == "text/javascript" || v == "application/javascript") {
      return true;
    }
    return std::find(std::begin(kFurtherJavaScriptTypes), std::end(kFurtherJavaScriptTypes), v) !=
           std::end(kFurtherJavaScriptTypes);
  }
  std::optional<std::string_view> language = GetTagAttribute(tag, kLanguageAttribute);
  if (!language) return true;
  const std::string_view v = types::LowerView(base::TrimAsciiSpace(*language), buf);
  return v.empty() || std::find(std::begin(kJavaScriptLanguages), std::end(kJavaScriptLanguages),
                                v) != std::end(kJavaScriptLanguages);
}

}  // namespace phpq::format::html
