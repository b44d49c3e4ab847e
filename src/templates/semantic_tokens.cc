/*
 * Walks a template from left to right, finding comments, tags and prints, and turns their contents
 * into typed spans. Tags and prints go through the expression scanner; comments are searched line
 * by line for alias and declaration annotations, whose names and types are marked by a small
 * reader of their own. Marks are first gathered as byte offsets into the whole template, so a step
 * working on an inner piece must add that piece's offset. At the end they are sorted and converted
 * to lines and UTF-16 columns.
 */
#include "templates/semantic_tokens.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "templates/annotations.h"
#include "templates/line_cursor.h"
#include "templates/scanner.h"
#include "templates/text_utils.h"
#include "templates/texts.h"
#include "types/intern.h"

namespace phpq::templates {

namespace {

// The order must match the numbers of SemanticTokenType, since a span carries just the index:
// kMethod is 3 and "method" is entry 3.
constexpr std::array<std::string_view, 12> kLegend = {
    "keyword",  "type",          "variable", "method",   "parameter", "operator",
    "modifier", "typeParameter", "string",   "property", "macro",     "number",
};

using T = SemanticTokenType;

// A span by its bytes; positions are computed once all are made.
struct ByteSpan {
  int64_t offset;
  int64_t length;
  T kind;
};

// The result is a view into the argument, which TrimmedText relies on when it subtracts data
// pointers.
std::string_view TrimAsciiBlank(std::string_view text) {
  while (!text.empty() && IsWordBreak(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWordBreak(text.back())) text.remove_suffix(1);
  return text;
}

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

// The keyword's bytes at i, whatever follows them.
bool HasKeyword(std::string_view body, size_t i, std::string_view keyword) {
  // i must not be beyond the end of body, because the unsigned subtraction would wrap to a huge
  // count.
  return body.size() - i >= keyword.size() &&
         types::CompareFold(body, keyword, i, 0, keyword.size(), keyword.size()) == 0;
}

class Marker {
 public:
  explicit Marker(std::string_view text) : text_(text) {}

  std::vector<TemplateTokenSpan> Run() {
    size_t i = 0;
    while (i < text_.size()) {
      if (text_[i] == '{' && i + 1 < text_.size()) {
        const char next = text_[i + 1];
        std::string_view closer;
        if (next == '#') {
          closer = kCommentCloser;
        } else if (next == '%') {
          closer = kTagCloser;
        } else if (next == '{') {
          closer = kPrintCloser;
        }
        if (!closer.empty()) {
          const int64_t close = IndexFrom(text_, static_cast<int64_t>(i + 2), closer);
          // An opener without its closer ends the walk, so nothing after it is marked, while spans
          // made before it are kept.
          if (close < 0) break;
          const std::string_view inside = text_.substr(i + 2, static_cast<size_t>(close) - i - 2);
          if (next == '#') {
            MarkCommentAnnotations(inside, static_cast<int64_t>(i + 2));
          } else {
            // The closer is added before the tokens between the delimiters, so spans_ is not in
            // text order until Positions sorts it. A trim marker, as in "{{-", is part of the
            // inside and gets marked as an operator through the scanner.
            Add(static_cast<int64_t>(i), 2, T::kMacro);
            Add(close, 2, T::kMacro);
            MarkTemplateExpression(inside, static_cast<int64_t>(i + 2));
          }
          i = static_cast<size_t>(close) + 2;
          continue;
        }
      }
      ++i;
    }
    return Positions();
  }

 private:
  void Add(int64_t offset, int64_t length, T kind) { spans_.push_back({offset, length, kind}); }

  // Spans in text order have their line and column counted on from the
  // previous one, so the whole is one pass; text order is (line, column)
  // order, and the stable sorts keep the order of making for equal places.
  std::vector<TemplateTokenSpan> Positions() {
    std::stable_sort(spans_.begin(), spans_.end(),
                     [](const ByteSpan& a, const ByteSpan& b) { return a.offset < b.offset; });
    LineCursor cursor(text_);
    std::vector<TemplateTokenSpan> out;
    out.reserve(spans_.size());
    for (const ByteSpan& s : spans_) {
      const LineColumn at = cursor.Locate(s.offset);
      // Lengths are counted in UTF-16 units and not bytes: a quoted "é" takes four bytes in UTF-8
      // but three units.
      const int64_t length = base::Utf16Length(
          text_.substr(static_cast<size_t>(s.offset), static_cast<size_t>(s.length)));
      out.push_back({at.line, at.character, length, static_cast<uint32_t>(s.kind)});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const TemplateTokenSpan& a, const TemplateTokenSpan& b) {
                       return a.Line != b.Line ? a.Line < b.Line : a.Character < b.Character;
                     });
    return out;
  }

  void MarkTemplateExpression(std::string_view inner, int64_t offset) {
    ScanTemplateExpression(inner, &tokens_);
    // Remembers whether the last marked token was an operator starting with "|". Blanks skip the
    // update at the end of the loop and so don't reset it: in "name | upper", "name" is a variable
    // and "upper" a method.
    bool after_pipe = false;
    for (const TemplateToken& t : tokens_) {
      T kind;
      switch (t.Kind) {
        case TemplateTokenKind::kOther:
        case TemplateTokenKind::kEnd:
        case TemplateTokenKind::kSpace:
          continue;
        case TemplateTokenKind::kIdentifier:
        case TemplateTokenKind::kPath:
          kind = after_pipe ? T::kMethod : T::kVariable;
          break;
        case TemplateTokenKind::kReservedWord:
          kind = T::kKeyword;
          break;
        case TemplateTokenKind::kString:
          kind = T::kString;
          break;
        case TemplateTokenKind::kNumber:
          kind = T::kNumber;
          break;
        case TemplateTokenKind::kOperator:
        case TemplateTokenKind::kPunctuation:
          kind = T::kOperator;
          break;
        default:  // AtName
          kind = T::kMethod;
          break;
      }
      Add(offset + t.Start, static_cast<int64_t>(t.Text.size()), kind);
      after_pipe = t.Kind == TemplateTokenKind::kOperator && t.Text.front() == '|';
    }
  }

  void MarkCommentAnnotations(std::string_view body, int64_t offset) {
    size_t j = 0;
    while (j < body.size()) {
      if (body[j] == '\n') {
        ++j;
        continue;
      }
      while (j < body.size() && (body[j] == ' ' || body[j] == '\t')) ++j;
      if (j >= body.size()) break;
      std::string_view keyword;
      if (HasKeyword(body, j, kAliasKeyword)) {
        keyword = kAliasKeyword;
      } else if (HasKeyword(body, j, kDeclarationKeyword)) {
        keyword = kDeclarationKeyword;
      }
      // An annotation counts only at the start of a line, after spaces and tabs. Otherwise the
      // rest of the line is skipped; adding the keyword's size cannot overrun the body, because
      // HasKeyword has already compared that many bytes.
      if (keyword.empty() || !AnnotationKeywordAt(body, j, keyword)) {
        if (!keyword.empty()) j += keyword.size();
        while (j < body.size() && body[j] != '\n') ++j;
        continue;
      }
      size_t start = j + keyword.size();
      while (start < body.size() && (body[start] == ' ' || body[start] == '\t')) ++start;
      const size_t end = AnnotationTextEnd(body, start);
      Annotation a{body, offset, j, start, end};
      if (keyword == kAliasKeyword) {
        MarkTypeAlias(a);
      } else {
        MarkTypeDeclaration(a);
      }
      j = end;
    }
  }

  struct Annotation {
    std::string_view body;
    int64_t offset;  // of the body in the template
    size_t keyword;  // index in the body
    size_t start;
    size_t end;
  };

  // The trimmed annotation text and its template offset.
  struct Trimmed {
    std::string_view text;
    int64_t at;
  };

  static Trimmed TrimmedText(const Annotation& a) {
    const std::string_view raw = a.body.substr(a.start, a.end - a.start);
    const std::string_view text = TrimAsciiBlank(raw);
    // The pointer difference is the number of blanks trimmed in front. With offset 10, start 6 and
    // two leading blanks, the result is 10 + 6 + 2 = 18.
    return {text, a.offset + static_cast<int64_t>(a.start) + (text.data() - raw.data())};
  }

  // Marks the first occurrence of piece in the trimmed text.
  void MarkFirst(const Trimmed& t, std::string_view piece, T kind) {
    const size_t at = t.text.find(piece);
    if (at != std::string_view::npos) {
      Add(t.at + static_cast<int64_t>(at), static_cast<int64_t>(piece.size()), kind);
    }
  }

  void MarkTypeAlias(const Annotation& a) {
    const Trimmed t = TrimmedText(a);
    if (t.text.empty()) return;
    Add(a.offset + static_cast<int64_t>(a.keyword), static_cast<int64_t>(kAliasKeyword.size()),
        T::kKeyword);
    // Marking depends on what is there: without "=", or without a type behind it, the keyword
    // alone is marked.
    const size_t sign = FindAnnotationSeparator(t.text, '=');
    if (sign == std::string_view::npos) return;
    const std::string_view head = TrimAsciiBlank(t.text.substr(0, sign));
    const std::string_view type = TrimAsciiBlank(t.text.substr(sign + 1));
    if (type.empty()) return;
    Add(t.at + static_cast<int64_t>(sign), 1, T::kOperator);
    // For the head "Pair<A, B>", lt is 4 and gt is 9, so the name is "Pair" and the pieces between
    // are "A" and "B". Without "<", lt is npos and substr takes the whole head as the name.
    const size_t lt = head.find('<');
    const std::string_view name = TrimAsciiBlank(head.substr(0, lt));
    if (IsAsciiIdentifier(name)) MarkFirst(t, name, T::kType);
    if (lt != std::string_view::npos) {
      const size_t gt = head.rfind('>');
      if (gt != std::string_view::npos && gt > lt) {
        for (std::string_view p : SplitComma(head.substr(lt + 1, gt - lt - 1))) {
          p = TrimAsciiBlank(p);
          if (IsAsciiIdentifier(p)) MarkFirst(t, p, T::kTypeParameter);
        }
        const int64_t head_at = t.at + (head.data() - t.text.data());
        Add(head_at + static_cast<int64_t>(lt), 1, T::kOperator);
        Add(head_at + static_cast<int64_t>(head.find('>', lt + 1)), 1, T::kOperator);
      }
    }
    MarkTypeExpression(type, t, sign + 1);
  }

  void MarkTypeDeclaration(const Annotation& a) {
    const Trimmed t = TrimmedText(a);
    if (t.text.empty()) return;
    Add(a.offset + static_cast<int64_t>(a.keyword),
        static_cast<int64_t>(kDeclarationKeyword.size()), T::kKeyword);
    const size_t colon = FindAnnotationSeparator(t.text, ':');
    // Without a colon the whole text is read as names and no type is marked.
    std::string_view names = t.text;
    std::string_view type;
    if (colon != std::string_view::npos) {
      Add(t.at + static_cast<int64_t>(colon), 1, T::kOperator);
      names = TrimAsciiBlank(t.text.substr(0, colon));
      type = TrimAsciiBlank(t.text.substr(colon + 1));
    }
    MarkDeclaredNames(names, t);
    // A non-empty type means a colon was found, so colon + 1 cannot wrap from npos.
    if (!type.empty()) MarkTypeExpression(type, t, colon + 1);
  }

  void MarkDeclaredNames(std::string_view names, const Trimmed& t) {
    if (names.empty()) return;
    const int64_t names_at = t.at + (names.data() - t.text.data());
    for (size_t k = 0; k < names.size(); ++k) {
      if (names[k] == ',') Add(names_at + static_cast<int64_t>(k), 1, T::kOperator);
    }
    for (std::string_view p : SplitComma(names)) {
      p = TrimAsciiBlank(p);
      // The dollar sign is left out of the span: "$user" is marked over the four bytes of "user".
      if (!p.empty() && p.front() == '$') p.remove_prefix(1);
      if (IsAsciiIdentifier(p)) MarkFirst(t, p, T::kVariable);
    }
  }

  void MarkTypeExpression(std::string_view type, const Trimmed& t, size_t search_start) {
    // The search begins behind the separator so that equal text in front is passed over: in "T =
    // T" it starts at 3 and finds the type at 4.
    const size_t found = t.text.find(type, search_start);
    if (found == std::string_view::npos) return;
    const int64_t base_at = t.at + static_cast<int64_t>(found);
    // Holds the open brackets, innermost last. Openers past 16 levels are not stored, which keeps
    // stack[depth - 1] within the array.
    std::array<char, 16> stack{};
    size_t depth = 0;
    size_t k = 0;
    while (k < type.size()) {
      const char c = type[k];
      // A quoted literal is passed over without a span, so brackets and colons in it have no
      // effect. An escape can move k past the end; the loop tests allow for that.
      if (c == '"' || c == '\'') {
        ++k;
        while (k < type.size()) {
          if (type[k] == '\\') {
            k += 2;
            continue;
          }
          if (type[k] == c) {
            ++k;
            break;
          }
          ++k;
        }
        continue;
      }
      if (IsNameStart(c) || c == '\\') {
        const size_t start = k;
        while (k < type.size() && (IsNameChar(type[k]) || type[k] == '\\')) ++k;
        T kind = T::kType;
        // A name directly inside "{" or "[" is a property when one colon follows, blanks allowed:
        // in "array{id: int}", "id" is a property, "array" and "int" are types. A double colon, as
        // in "Foo::BAR", does not count.
        if (depth > 0 && (stack[depth - 1] == '{' || stack[depth - 1] == '[')) {
          size_t n = k;
          while (n < type.size() && IsWordBreak(type[n])) ++n;
          if (n < type.size() && type[n] == ':' && !(n + 1 < type.size() && type[n + 1] == ':')) {
            kind = T::kProperty;
          }
        }
        Add(base_at + static_cast<int64_t>(start), static_cast<int64_t>(k - start), kind);
        continue;
      }
      switch (c) {
        case '(':
        case '<':
        case '[':
        case '{':
          Add(base_at + static_cast<int64_t>(k), 1, T::kOperator);
          if (depth < stack.size()) stack[depth++] = c;
          break;
        case ')':
        case '>':
        case ']':
        case '}':
          Add(base_at + static_cast<int64_t>(k), 1, T::kOperator);
          if (depth > 0) --depth;
          break;
        case '&':
        case ',':
        case ':':
        case '=':
        case '|':
          Add(base_at + static_cast<int64_t>(k), 1, T::kOperator);
          break;
        default:
          break;
      }
      ++k;
    }
  }

  std::string_view text_;
  std::vector<ByteSpan> spans_;
  // Kept between expressions so that its storage is reused; the scanner clears it before each
  // fill.
  std::vector<TemplateToken> tokens_;
};

}  // namespace

std::span<const std::string_view> SemanticTokenLegend() { return kLegend; }

std::vector<TemplateTokenSpan> TemplateSemanticTokens(std::string_view text) {
  return Marker(text).Run();
}

}  // namespace phpq::templates
