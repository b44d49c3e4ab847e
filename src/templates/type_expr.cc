/*
 * Reads a type text into one record in a single forward pass. UnionLevel collects operands joined
 * by one operator, Primary picks the form of an operand by its first character, and what stands
 * inside brackets is cut out as text by counting nesting depth. The methods share one cursor that
 * never moves back, and an unclosed form simply ends with the input. TypeExprText goes the other
 * way, from record to text.
 */
#include "templates/type_expr.h"

#include <algorithm>

#include "base/utf8.h"
#include "templates/text_utils.h"

namespace phpq::templates {

namespace {

// Depth counting does not tell bracket kinds apart: a closer of one kind also ends an opener of
// another.
bool IsOpen(char c) { return c == '(' || c == '<' || c == '[' || c == '{'; }
bool IsClose(char c) { return c == ')' || c == '>' || c == ']' || c == '}'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Trimmed(std::string_view text) { return std::string(base::TrimSpace(text)); }

class TypeExprParser {
 public:
  explicit TypeExprParser(std::string_view text) : text_(text) {}

  // The first operator decides the kind, and a different one ends the loop: "A | B & C" gives the
  // union of A and B. A lone operand is returned as it is.
  TypeExpr UnionLevel() {
    TypeExpr first = Primary();
    SkipSpace();
    if (AtEnd() || (Peek() != '|' && Peek() != '&')) return first;
    const char op = Peek();
    std::vector<std::string> members{TypeExprText(first)};
    while (!AtEnd() && Peek() == op) {
      ++pos_;
      SkipSpace();
      members.push_back(TypeExprText(Primary()));
      SkipSpace();
    }
    TypeExpr out;
    if (op == '|') {
      out.Kind = TypeExprKind::kUnion;
      out.Union = std::move(members);
    } else {
      out.Kind = TypeExprKind::kIntersection;
      out.Intersection = std::move(members);
    }
    return out;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Has no bounds check, so AtEnd must be tested first.
  char Peek() const { return text_[pos_]; }
  void SkipSpace() {
    while (!AtEnd() && IsWordBreak(Peek())) ++pos_;
  }

  TypeExpr Primary() {
    SkipSpace();
    TypeExpr out;
    if (AtEnd()) return out;
    const char c = Peek();
    if (c == '"' || c == '\'') {
      const size_t start = pos_++;
      while (!AtEnd()) {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // literal. The min keeps the cursor from passing the end when the text stops at the
        // backslash.
        if (Peek() == '\\') {
          pos_ = std::min(pos_ + 2, text_.size());
          continue;
        }
        if (Peek() == c) {
          ++pos_;
          break;
        }
        ++pos_;
      }
      out.Kind = TypeExprKind::kLiteral;
      out.Literal = text_.substr(start, pos_ - start);
      return out;
    }
    if (IsDigit(c)) {
      const size_t start = pos_;
      while (!AtEnd() && (IsDigit(Peek()) || Peek() == '.')) ++pos_;
      out.Kind = TypeExprKind::kLiteral;
      out.Literal = text_.substr(start, pos_ - start);
      return out;
    }
    if (IsNameStart(c)) return Identifier();
    if (c == '[' || c == '{') {
      const size_t start = pos_++;
      out.Kind = c == '[' ? TypeExprKind::kList : TypeExprKind::kShape;
      Entries(c == '[' ? ']' : '}', &out.Entries);
      out.Source = text_.substr(start, pos_ - start);
      // "[User]" gets the Elem User, while "[A, B]" and "[a: int]" leave it empty.
      if (out.Kind == TypeExprKind::kList && out.Entries.size() == 1 &&
          out.Entries[0].Key.empty()) {
        out.Elem = out.Entries[0].Value;
      }
      return out;
    }
    // No form matched, so the rest of the text, operators included, becomes the name, and
    // UnionLevel finds nothing left to read.
    out.Name = Trimmed(text_.substr(pos_));
    pos_ = text_.size();
    return out;
  }

  TypeExpr Identifier() {
    TypeExpr out;
    const size_t start = pos_;
    while (!AtEnd() && IsNameChar(Peek())) ++pos_;
    out.Name = text_.substr(start, pos_ - start);
    SkipSpace();
    if (!AtEnd() && Peek() == '<') {
      out.Kind = TypeExprKind::kGeneric;
      Arguments(&out.Args);
    }
    return out;
  }

  // The cursor stands on "<".
  void Arguments(std::vector<std::string>* args) {
    ++pos_;
    while (true) {
      SkipSpace();
      if (AtEnd()) return;
      if (Peek() == '>') {
        ++pos_;
        return;
      }
      const size_t start = pos_;
      int depth = 0;
      while (!AtEnd()) {
        const char c = Peek();
        // Tested before closers are counted, since the ">" that ends this list has no opener
        // inside it. "<array<int, string>, bool>" gives "array<int, string>" and "bool".
        if (depth == 0 && (c == ',' || c == '>')) break;
        if (IsOpen(c)) {
          ++depth;
        } else if (IsClose(c) && depth > 0) {
          --depth;
        }
        ++pos_;
      }
      std::string arg = Trimmed(text_.substr(start, pos_ - start));
      if (!arg.empty()) args->push_back(std::move(arg));
      if (AtEnd()) return;
      const bool more = Peek() == ',';
      ++pos_;
      if (!more) return;
    }
  }

  // Scans on to a stop at depth 0: `closer`, "," or, when `colon`, ":".
  void ScanEntryPart(char closer, bool colon) {
    int depth = 0;
    while (!AtEnd()) {
      const char c = Peek();
      if (depth == 0 && (c == closer || c == ',' || (colon && c == ':'))) return;
      // A closer at depth 0 that is not the stop is plain text; a depth below 0 would hide the
      // stops that follow.
      if (IsOpen(c)) {
        ++depth;
      } else if (IsClose(c) && depth > 0) {
        --depth;
      }
      ++pos_;
    }
  }

  // The cursor stands after the opener.
  void Entries(char closer, std::vector<ShapeEntry>* entries) {
    while (true) {
      SkipSpace();
      if (AtEnd()) return;
      if (Peek() == closer) {
        ++pos_;
        return;
      }
      const size_t start = pos_;
      // Only the first colon splits an entry: "a: b: c" gives the key a and the value "b: c".
      ScanEntryPart(closer, true);
      if (!AtEnd() && Peek() == ':') {
        std::string_view key = base::TrimSpace(text_.substr(start, pos_ - start));
        // The length test keeps a lone quote from counting as both ends of a pair.
        if (key.size() >= 2 && (key.front() == '"' || key.front() == '\'') &&
            key.back() == key.front()) {
          key = key.substr(1, key.size() - 2);
        }
        const size_t value_start = ++pos_;
        ScanEntryPart(closer, false);
        // A key with nothing after its colon is kept with an empty value, while a blank entry
        // without a key is dropped.
        entries->push_back(
            {std::string(key), Trimmed(text_.substr(value_start, pos_ - value_start))});
      } else {
        std::string value = Trimmed(text_.substr(start, pos_ - start));
        if (!value.empty()) entries->push_back({std::string(), std::move(value)});
      }
      if (AtEnd()) return;
      // The scan stopped on a comma or on the closer. Either is stepped over, but only a comma
      // leads to another entry.
      const bool more = Peek() == ',';
      ++pos_;
      if (!more) return;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::string_view TypeExprKindName(TypeExprKind kind) {
  switch (kind) {
    case TypeExprKind::kName:
      return "Name";
    case TypeExprKind::kShape:
      return "Shape";
    case TypeExprKind::kList:
      return "List";
    case TypeExprKind::kGeneric:
      return "Generic";
    case TypeExprKind::kUnion:
      return "Union";
    case TypeExprKind::kIntersection:
      return "Intersection";
    case TypeExprKind::kLiteral:
      return "Literal";
  }
  return "Name";
}

TypeExpr ParseTypeExpr(std::string_view text) {
  const std::string_view trimmed = base::TrimSpace(text);
  if (trimmed.empty()) return {};
  TypeExpr out = TypeExprParser(trimmed).UnionLevel();
  // Replaces the Source that a bracket form set for itself, so that it covers the whole text, for
  // example all members of a union.
  out.Source = trimmed;
  return out;
}

std::string TypeExprText(const TypeExpr& expr) {
  switch (expr.Kind) {
    case TypeExprKind::kName:
      return expr.Name;
    case TypeExprKind::kLiteral:
      return expr.Literal;
    default:
      // A generic read as a union member has no Source yet, so its bare name stands for it.
      return expr.Source.empty() ? expr.Name : expr.Source;
  }
}

}  // namespace phpq::templates
