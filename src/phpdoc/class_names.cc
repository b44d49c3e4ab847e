/*
 * Decides whether a name found in a doc type can stand for a class, and walks a parsed type to
 * gather such names in reading order. The walk hands each class reference, cut before any "::", to
 * the name check, which trims it, asks the caller's skip function and then rules out type words,
 * "$this", constants and literals. Calls share only the word tables, which are built at compile
 * time, so nothing has to be set up first.
 */
#include "phpdoc/class_names.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/text.h"
#include "phpdoc/doc_text.h"
#include "types/intern.h"

namespace phpq::phpdoc {
namespace {

// Sorted, for binary search.
constexpr std::array<std::string_view, 62> kTypeWords = [] {
  // The array size and the number of words have to agree. More words than the size do not compile;
  // with fewer, the leftover entries would be empty views, which sort to the front and turn an
  // empty name into a type word. New words go in lower case, since lookups compare bytes with a
  // lower-cased name.
  std::array<std::string_view, 62> words = {"self",
                                            "static",
                                            "parent",
                                            "void",
                                            "never",
                                            "never-return",
                                            "mixed",
                                            "unknown",
                                            "int",
                                            "integer",
                                            "float",
                                            "double",
                                            "real",
                                            "bool",
                                            "boolean",
                                            "string",
                                            "array",
                                            "object",
                                            "callable",
                                            "closure",
                                            "iterable",
                                            "null",
                                            "true",
                                            "false",
                                            "scalar",
                                            "numeric",
                                            "resource",
                                            "open-resource",
                                            "closed-resource",
                                            "array-key",
                                            "key-of",
                                            "value-of",
                                            "class-string",
                                            "interface-string",
                                            "trait-string",
                                            "enum-string",
                                            "callable-string",
                                            "numeric-string",
                                            "non-empty-string",
                                            "literal-string",
                                            "non-falsy-string",
                                            "truthy-string",
                                            "lowercase-string",
                                            "non-empty-lowercase-string",
                                            "uppercase-string",
                                            "literal-int",
                                            "literal-float",
                                            "literal-bool",
                                            "literal-null",
                                            "positive-int",
                                            "negative-int",
                                            "non-negative-int",
                                            "non-positive-int",
                                            "int-mask",
                                            "int-mask-of",
                                            "positive-float",
                                            "negative-float",
                                            "list",
                                            "non-empty-list",
                                            "non-empty-array",
                                            "truthy",
                                            "falsy"};
  // Sorting here leaves the list above free to be grouped by meaning; binary_search is not
  // reliable on an unsorted range.
  std::sort(words.begin(), words.end());
  return words;
}();

// Compared as written, without case folding: this list stops "this" but not "This".
constexpr std::string_view kNotClassWords[] = {"$this", "this"};
constexpr std::string_view kConstSeparator = "::";
// A number with one of these is a floating-point literal.
constexpr std::string_view kFloatMarks = ".eE";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal integer or floating-point literal, "_" digit separators removed.
bool IsNumberLiteral(std::string_view text) {
  std::string s;
  // Underscores are dropped wherever they stand, so "1_000" is scanned as "1000".
  for (char c : text) {
    if (c != '_') s.push_back(c);
  }
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  // Counts digits on both sides of the point together, so ".5" and "5." pass while "." and "-"
  // fail the zero check below.
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  bool is_float = false;
  if (i < s.size() && s[i] == '.') {
    is_float = true;
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    is_float = true;
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t exp = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exp;
    // An exponent needs a digit of its own: "1e5" and "1e-5" pass, "1e" and "1e+" do not.
    if (exp == 0) return false;
  }
  // Leftover text means the name merely begins like a number: "12abc" stops at index 2 of 5.
  if (i != s.size()) return false;
  return !is_float || s.find_first_of(kFloatMarks) != std::string::npos;
}

bool IsQuoted(std::string_view text) {
  // The length check keeps a lone quote from matching itself as both ends. What stands between the
  // ends is not looked at.
  return text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
         text.back() == text.front();
}

}  // namespace

bool IsTypeKeyword(std::string_view name) {
  name = base::TrimAsciiSpace(name);
  // A name without upper-case ASCII letters and without bytes from 0x80 up can be searched as it
  // is, which saves building a string. "Int" or a name with non-ASCII letters goes through
  // LowerText instead.
  bool plain = std::none_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
  });
  // Not interned: doc texts are outside input and the intern tables are never emptied.
  if (plain) return std::binary_search(kTypeWords.begin(), kTypeWords.end(), name);
  std::string lower = types::LowerText(name);
  return std::binary_search(kTypeWords.begin(), kTypeWords.end(), std::string_view(lower));
}

bool IsClassLikeName(std::string_view name, const SkipNames& skip) {
  name = base::TrimAsciiSpace(name);
  if (name.empty()) return false;
  // The function object is tested first because calling an empty std::function throws. The
  // callback sees the trimmed name in its original case.
  if (skip && skip(name)) return false;
  // Case does not matter here, so "Closure" is refused just like "closure".
  if (IsTypeKeyword(name)) return false;
  for (auto word : kNotClassWords) {
    if (name == word) return false;
  }
  if (name.find(kConstSeparator) != std::string_view::npos) return false;
  return !IsQuoted(name) && !IsNumberLiteral(name);
}

// The stack holds pointers into `type`, so the type has to stay alive and unchanged during the
// walk, while the names are copied out. Names are only appended; what the vector already holds is
// left alone.
void CollectClassNames(std::vector<std::string>& names, const types::Type& type,
                       const SkipNames& skip) {
  // An explicit stack in walk order keeps deeply nested types off the call
  // stack.
  std::vector<const types::Type*> stack;
  // The last element goes in first, so that the first one is popped first: for A|B|C the pushes
  // are C, B, A and the names come out as A, B, C.
  auto push_reversed = [&](const std::vector<types::Type>& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) stack.push_back(&*it);
  };
  stack.push_back(&type);
  while (!stack.empty()) {
    // This refers to the type itself and not to the stack slot, so it stays valid after the pop
    // and while later pushes move the vector's storage.
    const types::Type& t = *stack.back();
    stack.pop_back();
    // Parts of a type can be absent; they are dropped before their kind is asked for.
    if (!t) continue;
    switch (t.Kind()) {
      case types::TypeKind::kClass: {
        std::string_view fqcn = t.As<types::ClassType>()->fqcn;
        // "Foo::BAR" yields "Foo", which the check would refuse if the constant part were still
        // there. Without a separator find gives npos and substr keeps the whole name.
        std::string_view head = fqcn.substr(0, fqcn.find(kConstSeparator));
        if (IsClassLikeName(head, skip)) names.emplace_back(head);
        break;
      }
      case types::TypeKind::kGeneric: {
        const auto* g = t.As<types::GenericType>();
        push_reversed(g->args);
        // The base is pushed last and so comes off first: Map<K, V> gives Map, K, V.
        stack.push_back(&g->base);
        break;
      }
      case types::TypeKind::kUnion:
        push_reversed(t.As<types::UnionType>()->types);
        break;
      case types::TypeKind::kIntersection:
        push_reversed(t.As<types::IntersectionType>()->types);
        break;
      case types::TypeKind::kShape: {
        const auto& fields = t.As<types::ShapeType>()->fields;
        for (auto it = fields.rbegin(); it != fields.rend(); ++it) stack.push_back(&it->type);
        break;
      }
      case types::TypeKind::kCallable: {
        const auto* c = t.As<types::CallableType>();
        // The return type lies below the parameters: callable(A, B): C gives A, B, C.
        stack.push_back(&c->ret);
        push_reversed(c->params);
        break;
      }
      case types::TypeKind::kNullable:
        stack.push_back(&t.As<types::NullableType>()->inner);
        break;
      case types::TypeKind::kArray:
        stack.push_back(&t.As<types::ArrayType>()->elem);
        break;
      // Kinds without a case of their own add no name and are not descended into.
      default:
        break;
    }
  }
}

}  // namespace phpq::phpdoc
