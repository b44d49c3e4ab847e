/*
 * Finds type declarations and type aliases in the comments of a template and turns them into
 * records with a display label. A tag walk supplies each comment body with its line; the body is
 * searched for a keyword at the start of a line's text, the extent of the annotation is measured,
 * and the trimmed text goes to the parser for its kind. Malformed annotations are skipped without
 * a report, so the result holds only entries with valid names.
 */
#include "templates/annotations.h"

#include <algorithm>
#include <functional>

#include "base/utf8.h"
#include "templates/tag_walk.h"
#include "templates/text_utils.h"
#include "templates/texts.h"
#include "types/intern.h"

namespace phpq::templates {

namespace {

int64_t CountLineFeeds(std::string_view text) {
  return static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
}

using AnnotationFn = std::function<void(std::string_view text, int64_t line)>;

// Reads one comment body for annotations of `keyword`; `line` is the line of
// its first byte.
void ReadBody(std::string_view body, int64_t line, std::string_view keyword,
              const AnnotationFn& fn) {
  size_t j = 0;
  while (j < body.size()) {
    if (body[j] == '\n') {
      ++line;
      ++j;
      continue;
    }
    while (j < body.size() && (body[j] == ' ' || body[j] == '\t')) ++j;
    if (j >= body.size()) break;
    // Only the first word of a line is tested. When it is not the keyword, the rest of the line is
    // skipped, so a keyword in the middle of a sentence is ignored.
    if (!AnnotationKeywordAt(body, j, keyword)) {
      while (j < body.size() && body[j] != '\n') ++j;
      continue;
    }
    size_t start = j + keyword.size();
    while (start < body.size() && (body[start] == ' ' || body[start] == '\t')) ++start;
    const size_t end = AnnotationTextEnd(body, start);
    const std::string_view text = body.substr(start, end - start);
    fn(base::TrimSpace(text), line);
    // The annotation was reported with the line of its keyword. Its text may run over several
    // lines, and their line feeds must be added here because j jumps past them.
    line += CountLineFeeds(text);
    j = end;
  }
}

// The comment scan: every comment body with the line of its first byte;
// tags and prints are skipped whole, an unclosed construct ends the scan.
void ScanComments(std::string_view text, std::string_view keyword, const AnnotationFn& fn) {
  WalkTags(text, [&](const TagVisit& v) {
    // Visits of kind '#' are the comments; their bodies come with the line on which they begin.
    if (v.kind == '#') ReadBody(v.body, v.line, keyword, fn);
  });
}

// Yields one piece more than there are commas, so "a,,b" gives an empty middle piece and empty
// text gives one empty piece. Callers trim the pieces and deal with empty ones.
std::vector<std::string_view> SplitComma(std::string_view text) {
  std::vector<std::string_view> out;
  size_t from = 0;
  while (true) {
    const size_t comma = text.find(',', from);
    out.push_back(
        text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (comma == std::string_view::npos) return out;
    from = comma + 1;
  }
}

void ParseDeclaration(std::string_view text, int64_t line, std::vector<TypeDeclaration>* out) {
  const size_t colon = FindAnnotationSeparator(text, ':');
  std::string_view names = text;
  std::string_view type;
  if (colon != std::string_view::npos) {
    names = base::TrimSpace(text.substr(0, colon));
    type = base::TrimSpace(text.substr(colon + 1));
  } else {
    names = base::TrimSpace(text);
  }
  // One type serves all names before the colon: "$a, $b: int" gives two declarations of type int
  // on the same line. A piece that is no identifier is skipped without affecting the others, and
  // without a colon the type stays empty.
  for (std::string_view piece : SplitComma(names)) {
    piece = base::TrimSpace(piece);
    if (!piece.empty() && piece.front() == '$') piece.remove_prefix(1);
    if (!IsAsciiIdentifier(piece)) continue;
    TypeDeclaration d;
    d.Name = piece;
    d.Type = type;
    d.Line = line;
    d.Label = std::string(kDeclarationLabelPrefix) + d.Name;
    if (!d.Type.empty()) d.Label += std::string(kDeclarationTypeSeparator) + d.Type;
    out->push_back(std::move(d));
  }
}

void ParseAlias(std::string_view text, int64_t line, std::string_view path,
                std::vector<TypeAlias>* out) {
  const size_t sign = FindAnnotationSeparator(text, '=');
  if (sign == std::string_view::npos) return;
  const std::string_view head = base::TrimSpace(text.substr(0, sign));
  const std::string_view type = base::TrimSpace(text.substr(sign + 1));
  if (type.empty()) return;
  TypeAlias a;
  const size_t lt = head.find('<');
  if (lt != std::string_view::npos) {
    const std::string_view name = base::TrimSpace(head.substr(0, lt));
    const size_t gt = head.rfind('>');
    if (!IsAsciiIdentifier(name) || gt == std::string_view::npos || gt < lt) return;
    // For the head "Pair<K, V>", lt is 4 and gt is 9, so the four characters "K, V" are split into
    // two parameters. An empty piece is passed over, but an invalid one rejects the whole alias,
    // unlike a bad name in a declaration.
    for (std::string_view piece : SplitComma(head.substr(lt + 1, gt - lt - 1))) {
      piece = base::TrimSpace(piece);
      if (piece.empty()) continue;
      if (!IsAsciiIdentifier(piece)) return;
      a.Params.emplace_back(piece);
    }
    a.Name = name;
  } else {
    if (!IsAsciiIdentifier(head)) return;
    a.Name = head;
  }
  a.Type = type;
  a.Line = line;
  a.File = path;
  a.Label = std::string(kAliasLabelPrefix) + a.Name;
  if (!a.Params.empty()) {
    a.Label += '<';
    for (size_t i = 0; i < a.Params.size(); ++i) {
      if (i > 0) a.Label += kAliasParamSeparator;
      a.Label += a.Params[i];
    }
    a.Label += '>';
  }
  a.Label += std::string(kAliasTypeSeparator) + a.Type;
  out->push_back(std::move(a));
}

}  // namespace

bool IsAsciiIdentifier(std::string_view text) {
  if (text.empty() || !IsNameStart(text.front())) return false;
  return std::all_of(text.begin() + 1, text.end(), IsNameChar);
}

bool AnnotationKeywordAt(std::string_view body, size_t i, std::string_view keyword) {
  if (i > body.size() || body.size() - i < keyword.size()) return false;
  if (types::CompareFold(body, keyword, i, 0, keyword.size(), keyword.size()) != 0) return false;
  const size_t after = i + keyword.size();
  // The keyword must end at a word break or at the end of the body, so a longer word that begins
  // with it does not match.
  return after == body.size() || IsWordBreak(body[after]);
}

// Signs inside brackets belong to the type and are passed over: in "T<K=V> = int" the result is 7,
// not 3. A closing bracket without an opener leaves the depth at 0.
size_t FindAnnotationSeparator(std::string_view text, char sign) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<' || c == '[' || c == '{') {
      ++depth;
    } else if (c == '>' || c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (c == sign && depth == 0) {
      // Skipping the second character as well keeps either half of "==" from being taken for the
      // sign.
      if (sign == '=' && i + 1 < text.size() && text[i + 1] == '=') {
        ++i;
        continue;
      }
      return i;
    }
  }
  return std::string_view::npos;
}

size_t AnnotationTextEnd(std::string_view body, size_t start) {
  int64_t depth = 0;
  bool separator_seen = false;
  for (size_t i = start; i < body.size(); ++i) {
    const char c = body[i];
    switch (c) {
      case '(':
      case '<':
      case '[':
      case '{':
        ++depth;
        break;
      case ')':
      case '>':
      case ']':
      case '}':
        --depth;
        break;
      case ':':
        if (depth == 0) separator_seen = true;
        break;
      case '=':
        if (depth == 0 && !separator_seen && !(i + 1 < body.size() && body[i + 1] == '=')) {
          separator_seen = true;
        }
        break;
      case '\n': {
        // A line feed can end the annotation only outside brackets and after a separator. Until
        // then the text runs on, so a type such as a shape may be spread over several lines.
        if (depth > 0 || !separator_seen) break;
        size_t k = i + 1;
        while (k < body.size() && (body[k] == ' ' || body[k] == '\t')) ++k;
        // Even then the next line must be the end of the body, or start with '@' or "//"; any
        // other text continues the type. The returned index is that of the line feed, which the
        // caller then counts itself.
        if (k >= body.size() || body[k] == '@' ||
            (body[k] == '/' && k + 1 < body.size() && body[k + 1] == '/')) {
          return i;
        }
        break;
      }
      default:
        break;
    }
  }
  return body.size();
}

std::vector<TypeDeclaration> ScanTypeDeclarations(std::string_view text) {
  std::vector<TypeDeclaration> out;
  ScanComments(text, kDeclarationKeyword, [&](std::string_view annotation, int64_t line) {
    ParseDeclaration(annotation, line, &out);
  });
  return out;
}

std::vector<TypeAlias> ScanTypeAliases(std::string_view text, std::string_view path) {
  std::vector<TypeAlias> out;
  ScanComments(text, kAliasKeyword, [&](std::string_view annotation, int64_t line) {
    ParseAlias(annotation, line, path, &out);
  });
  return out;
}

}  // namespace phpq::templates
