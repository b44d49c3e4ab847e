/*
 * Decides whether a type written in a doc comment contradicts the declared one. Both questions,
 * for parameters and for returns, first go through a shared step that tries to show that the doc
 * type fits, then reduces each side to one lower-case word and gives up on whatever a single word
 * can't express. Only what is left is compared by name and through the class hierarchy. An empty
 * word means "unknown" throughout, and unknown counts as no mismatch, so doubt leads to silence.
 * The order of arguments matters: the doc type comes first and may be narrower than the declared
 * type.
 */
#include "lsp/diagnostics/phpdoc_types.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "base/text.h"
#include "symbols/reference_collector.h"
#include "symbols/symbol_kind.h"
#include "types/type_text.h"

namespace phpq::lsp::diagnostics {
namespace {

// Doc words and the declared word each narrows.
constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kPseudoTypes = {{
    {"class-string", "string"},
    {"interface-string", "string"},
    {"trait-string", "string"},
    {"enum-string", "string"},
    {"callable-string", "string"},
    {"numeric-string", "string"},
    {"non-empty-string", "string"},
    {"literal-string", "string"},
    {"non-falsy-string", "string"},
    {"truthy-string", "string"},
    {"lowercase-string", "string"},
    {"non-empty-lowercase-string", "string"},
    {"uppercase-string", "string"},
    {"positive-int", "int"},
    {"non-negative-int", "int"},
    {"negative-int", "int"},
    {"non-positive-int", "int"},
    {"literal-int", "int"},
    {"int-mask", "int"},
    {"int-mask-of", "int"},
    {"literal-float", "float"},
    {"positive-float", "float"},
    {"negative-float", "float"},
    {"literal-bool", "bool"},
    {"literal-null", "null"},
    {"true", "bool"},
    {"false", "bool"},
    {"non-empty-array", "array"},
    {"non-empty-list", "array"},
    {"key-of", "array-key"},
}};

// If either side is reduced to one of these, no mismatch is reported. A doc type "list<int>"
// becomes "array" and so ends there.
constexpr std::array<std::string_view, 4> kNeverCompared = {"mixed", "array", "iterable",
                                                            "callable"};
// Together with the pseudo types, these words must not be resolved as class names.
constexpr std::array<std::string_view, 5> kKeptWords = {"object", "scalar", "numeric", "resource",
                                                        "array-key"};
constexpr std::string_view kMixedWord = "mixed";
constexpr std::string_view kAnyWord = "any";
constexpr std::string_view kNullWord = "null";
constexpr std::string_view kVoidWord = "void";
constexpr std::string_view kThisWord = "$this";
constexpr std::string_view kArrayKeyWord = "array-key";
constexpr std::string_view kIntWord = "int";
constexpr std::string_view kFloatWord = "float";
constexpr std::string_view kStringWord = "string";
// A normalised word holding one of these names several types.
constexpr std::string_view kCompositeChars = "|&<>{}(), ";
// A doc type holding one of these is not resolved into a structure.
constexpr std::string_view kStructuredExcluded = "<>{}()&";
// A text holding one of these is read as a type, never as a constant.
constexpr std::string_view kTypeSyntaxChars = "|&<>{}()?[]";
// Tested only after plain integers have been recognised and for values without quotes, so '1.5' in
// quotes remains a string.
constexpr std::string_view kFloatChars = ".eE";
constexpr std::string_view kConditionalMarker = " is ";
constexpr std::string_view kScope = "::";
// Doc types that read as plain arrays.
constexpr std::array<std::string_view, 2> kArrayPrefixes = {"list<", "array<"};
constexpr std::string_view kArrayWord = "array";

// Names of one question, compared without case, so that cycles end.
using Visited = std::set<std::string>;

std::string Lower(std::string_view text) { return base::AsciiLowerText(text); }

// Changes ASCII letters only; other bytes pass unchanged.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool EqualsFold(std::string_view a, std::string_view b) { return base::EqualsAsciiFold(a, b); }

bool HoldsAny(std::string_view text, std::string_view chars) {
  return text.find_first_of(chars) != std::string_view::npos;
}

// The declared word that a doc word narrows, or empty when the table has no entry for it.
// "positive-int" gives "int".
std::string_view PseudoBase(std::string_view word) {
  for (const auto& [doc, base] : kPseudoTypes) {
    if (doc == word) return base;
  }
  return {};
}

bool IsKeptWord(std::string_view word) {
  if (!PseudoBase(word).empty()) return true;
  for (std::string_view w : kKeptWords) {
    if (w == word) return true;
  }
  return false;
}

symbols::SymbolPtr LookupClass(const workspace::Workspace* workspace, std::string_view name) {
  if (workspace == nullptr || name.empty()) return nullptr;
  if (name.starts_with('\\')) name.remove_prefix(1);
  // One name can belong to symbols of several kinds, so the first class-like one is taken and the
  // others are skipped.
  for (const symbols::SymbolPtr& s : workspace->LookupSymbolCandidates(name)) {
    if (s != nullptr && symbols::IsClassLike(s->kind)) return s;
  }
  return nullptr;
}

int64_t SymbolOffset(const symbols::Symbol* symbol) {
  // Without a symbol or a position, names are resolved as if they stood at offset 0 of the file.
  return symbol != nullptr && symbol->pos ? symbol->pos->StartPos : 0;
}

std::string ResolveInFile(const ast::Node* root, const workspace::Workspace* workspace,
                          std::string_view name, const symbols::Symbol* symbol) {
  if (root == nullptr || workspace == nullptr) return {};
  // The const_cast is needed because Symbols() is called on a workspace that is not const. An
  // empty result is possible, and the callers then go on with the name as written.
  return symbols::ResolveClassNameAtOffset(
      root, &const_cast<workspace::Workspace*>(workspace)->Symbols(), name, SymbolOffset(symbol));
}

bool IsSubclassIn(const workspace::Workspace* workspace, std::string_view name,
                  std::string_view target, Visited* visited) {
  if (workspace == nullptr || name.empty() || target.empty()) return false;
  if (EqualsFold(name, target)) return true;
  // A name seen before ends this branch. That stops cyclic hierarchies from recursing forever and
  // keeps a shared ancestor from being searched twice.
  if (visited == nullptr || !visited->insert(Lower(name)).second) return false;
  const symbols::SymbolPtr r = LookupClass(workspace, name);
  if (r == nullptr) return false;
  // Parents, interfaces and used traits are followed alike, depth first, until one entry equals
  // the target.
  for (const auto* list : {&r->extends(), &r->implements(), &r->used_traits()}) {
    for (const std::string& entry : *list) {
      if (EqualsFold(entry, target) || IsSubclassIn(workspace, entry, target, visited)) return true;
    }
  }
  return false;
}

// Reduces a class name to the lower-case full name that comparisons use. The steps go from the
// most certain to the least: words bound to the owner, words that are no class, names written in
// full, and only then resolution in the file.
std::string NormaliseClassName(std::string_view name, const symbols::Symbol* symbol,
                               const workspace::Workspace* workspace, const ast::Node* root) {
  name = base::TrimAsciiSpace(name);
  if (name.starts_with('?')) name.remove_prefix(1);
  if (name.empty()) return {};
  const std::string n = NormaliseTypeWord(name);
  const bool has_owner = symbol != nullptr && !symbol->owner_fqcn.empty();
  // All three stand for the owner, so "@return $this" and a declared "self" in class A\B both
  // become "a\b". Outside a class the word itself is kept.
  if (n == kThisWord || n == "static" || n == "self") {
    return has_owner ? NormaliseTypeWord(symbol->owner_fqcn) : n;
  }
  if (n == "parent") {
    if (workspace != nullptr && has_owner) {
      const symbols::SymbolPtr owner = LookupClass(workspace, symbol->owner_fqcn);
      // The first entry is taken as the parent. Without a known owner or parent the word "parent"
      // stays.
      if (owner != nullptr && !owner->extends().empty())
        return NormaliseTypeWord(owner->extends()[0]);
    }
    return "parent";
  }
  // Must come before the resolution, which would otherwise treat "class-string" as the name of a
  // class.
  if (IsKeptWord(n)) return n;
  // A leading backslash already makes the name complete: "\Foo\Bar" gives "foo\bar" without any
  // lookup.
  if (name.starts_with('\\')) return NormaliseTypeWord(name.substr(1));
  // A name with an inner backslash may be complete though it lacks the leading one. If the
  // workspace knows it as such it is kept, because resolving "App\User" inside namespace App could
  // put the namespace in front a second time.
  if (workspace != nullptr && name.find('\\') != std::string_view::npos &&
      LookupClass(workspace, name) != nullptr) {
    return NormaliseTypeWord(name);
  }
  if (workspace != nullptr && root != nullptr) {
    const std::string r = ResolveInFile(root, workspace, name, symbol);
    if (!r.empty()) return NormaliseTypeWord(r);
    return name.find('\\') == std::string_view::npos ? n : NormaliseTypeWord(name);
  }
  return n;
}

std::string ConstantScalarType(const symbols::Symbol& constant) {
  // A stated type wins over the value, but only when it is one of the four scalar words; otherwise
  // the value is read.
  if (!constant.return_type.empty()) {
    const std::string w = NormaliseTypeWord(constant.return_type);
    if (w == kIntWord || w == "bool" || w == kFloatWord || w == kStringWord) return w;
  }
  const std::string_view value = base::TrimAsciiSpace(constant.value);
  if (value.empty()) return {};
  const std::string lower = Lower(value);
  if (lower == kNullWord) return {};
  if (lower == "true" || lower == "false") return "bool";
  std::string_view digits = value;
  if (digits.starts_with('-')) digits.remove_prefix(1);
  // Digits after an optional minus sign: "-5" leaves "5" and gives int, whereas "1.5" fails here
  // and is float further down.
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    return std::string(kIntWord);
  }
  const bool quoted = value.starts_with('"') || value.starts_with('\'');
  if (!quoted && HoldsAny(value, kFloatChars)) return std::string(kFloatWord);
  if (quoted) return std::string(kStringWord);
  // Any other value, such as an expression, has no type that can be told from its text.
  return {};
}

std::string ClassConstantType(std::string_view text, const symbols::Symbol* symbol,
                              const workspace::Workspace* workspace, const ast::Node* root) {
  if (workspace == nullptr) return {};
  // The caller must have made sure that the text holds "::", as this position is used unchecked.
  const size_t at = text.find(kScope);
  std::string cls(base::TrimAsciiSpace(text.substr(0, at)));
  const std::string_view constant = base::TrimAsciiSpace(text.substr(at + kScope.size()));
  if (cls.empty() || constant.empty()) return {};
  if (root != nullptr) {
    // If the name can't be resolved it is looked up as written.
    if (std::string r = ResolveInFile(root, workspace, cls, symbol); !r.empty()) cls = std::move(r);
  }
  if (cls.starts_with('\\')) cls.erase(0, 1);
  const symbols::SymbolList members = workspace->MembersByOwner(cls);
  if (members.empty()) return {};
  const bool prefix = constant.ends_with('*');
  // "STATUS_*" asks for each constant that starts with "STATUS_", and a lone "*" leaves an empty
  // prefix that fits them all. Both sides are in upper case, so case does not count.
  const std::string wanted = Upper(prefix ? constant.substr(0, constant.size() - 1) : constant);
  std::string common;
  bool matched = false;
  for (const symbols::SymbolPtr& m : members) {
    if (m == nullptr || m->kind != symbols::SymbolKind::kClassConst) continue;
    const std::string name = Upper(m->name);
    if (prefix ? !name.starts_with(wanted) : name != wanted) continue;
    const std::string t = ConstantScalarType(*m);
    // One constant of unknown type, or two of different types, make the whole answer unknown. With
    // A_X = 1 and A_Y = 'y', "A_*" gives int first, then meets string and returns empty.
    if (t.empty() || (matched && t != common)) return {};
    common = t;
    matched = true;
  }
  return matched ? common : std::string();
}

std::string NormaliseTypeRecord(const types::Type& t, std::string_view text,
                                const symbols::Symbol* symbol,
                                const workspace::Workspace* workspace, const ast::Node* root) {
  // `text` is the type as written, used where the record itself offers no name to go by.
  if (t.IsAbsent()) return NormaliseTypeWord(text);
  switch (t.Kind()) {
    case types::TypeKind::kSimple:
      return NormaliseTypeWord(t.As<types::SimpleType>()->name);
    case types::TypeKind::kTemplate:
      return NormaliseTypeWord(t.As<types::TemplateType>()->name);
    case types::TypeKind::kUnknown:
      return {};
    case types::TypeKind::kNullable:
      // Nullability is dropped, so "?int" and "int" become the same word.
      return NormaliseTypeRecord(t.As<types::NullableType>()->inner, text, symbol, workspace, root);
    case types::TypeKind::kClass:
      return NormaliseClassName(t.As<types::ClassType>()->fqcn, symbol, workspace, root);
    case types::TypeKind::kUnion:
      // The result keeps its "|", by which the later step recognises a composite and refrains from
      // comparing it.
      return NormaliseTypeWord(t.TypeString());
    case types::TypeKind::kArray:
    case types::TypeKind::kShape:
      return std::string(kArrayWord);
    case types::TypeKind::kCallable:
      return "callable";
    case types::TypeKind::kGeneric: {
      // Type arguments are dropped, so "Box<Item>" is compared as "Box". The two operators handled
      // first are no containers: one yields array keys, and the result of the other is not known
      // here.
      const types::Type& base = t.As<types::GenericType>()->base;
      const std::string g = Lower(base.TypeString());
      if (g == "key-of") return std::string(kArrayKeyWord);
      if (g == "value-of") return {};
      return NormaliseTypeRecord(base, text, symbol, workspace, root);
    }
    default:
      return NormaliseTypeWord(text);
  }
}

// Words that name no class: what a declared "object" does not cover.
bool NamesNoClass(std::string_view word) {
  // The pseudo types count as well, since each of them narrows a word that is not a class.
  static constexpr std::array<std::string_view, 16> kWords = {
      "int",      "float",    "string", "bool",   "null",    "void",  "array",     "iterable",
      "callable", "resource", "never",  "scalar", "numeric", "mixed", "array-key", "any"};
  return !PseudoBase(word).empty() || std::ranges::find(kWords, word) != kWords.end();
}

// Whether the doc word `a` is acceptable for the declared word `b`. The relation runs one way:
// "positive-int" suits a declared "int", but "int" does not suit "positive-int".
bool SpecialTypeEquivalent(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (a == kMixedWord || a == kAnyWord) return true;
  // A lone null in the doc is accepted for nearly every declared type, in keeping with nullability
  // being dropped elsewhere.
  if (a == kNullWord && b != kVoidWord && b != kMixedWord) return true;
  if (a == kThisWord && (b == "self" || b == "static")) return true;
  if (a == kArrayKeyWord && (b == kIntWord || b == kStringWord)) return true;
  // A class, or the current object, is narrower than a declared object.
  if (b == "object" && !NamesNoClass(a)) return true;
  // Cuts type arguments off, so "int-mask<1, 2>" is looked up as "int-mask" and suits a declared
  // "int".
  const size_t lt = a.find('<');
  const std::string_view cut = lt != std::string_view::npos && lt > 0 ? a.substr(0, lt) : a;
  const std::string_view base = PseudoBase(cut);
  return !base.empty() && base == b;
}

// Whether all parts of the doc type fit the declared word `w`, which is already normalised. False
// only means that this was not shown; it is no mismatch yet, and the caller goes on with the plain
// words.
bool TypeCovers(const types::Type& t, std::string_view w, const symbols::Symbol* symbol,
                const workspace::Workspace* workspace, const ast::Node* root, int depth) {
  // Type records of a written text nest only so deep; stop well before the stack does.
  if (t.IsAbsent() || depth > 64) return false;
  switch (t.Kind()) {
    case types::TypeKind::kSimple: {
      const std::string n =
          NormaliseDocType(t.As<types::SimpleType>()->name, symbol, workspace, root);
      return !n.empty() && (SpecialTypeEquivalent(n, w) || EqualsFold(n, w));
    }
    case types::TypeKind::kNullable:
      return TypeCovers(t.As<types::NullableType>()->inner, w, symbol, workspace, root, depth + 1);
    case types::TypeKind::kGeneric:
      return TypeCovers(t.As<types::GenericType>()->base, w, symbol, workspace, root, depth + 1);
    case types::TypeKind::kTemplate:
      // What a template stands for is unknown here, so it is taken to fit.
      return true;
    case types::TypeKind::kClass: {
      const std::string n =
          NormaliseDocType(t.As<types::ClassType>()->fqcn, symbol, workspace, root);
      if (n.empty()) return false;
      // Classes have one more way to fit than simple words: a doc class may be a subclass of the
      // declared one.
      return SpecialTypeEquivalent(n, w) || EqualsFold(n, w) || IsSubclassOf(workspace, n, w);
    }
    case types::TypeKind::kUnion:
      // A single member that does not fit is enough to fail. "int|positive-int" fits "int", while
      // "int|string" does not.
      for (const types::Type& m : t.As<types::UnionType>()->types) {
        if (!TypeCovers(m, w, symbol, workspace, root, depth + 1)) return false;
      }
      return true;
    case types::TypeKind::kIntersection:
      for (const types::Type& m : t.As<types::IntersectionType>()->types) {
        if (!TypeCovers(m, w, symbol, workspace, root, depth + 1)) return false;
      }
      return true;
    case types::TypeKind::kArray:
    case types::TypeKind::kShape:
      return w == kArrayWord;
    case types::TypeKind::kCallable:
      return w == "callable";
    default:
      return false;
  }
}

bool DocTypeCovers(std::string_view doc, std::string_view declared, const symbols::Symbol* symbol,
                   const workspace::Workspace* workspace, const ast::Node* root) {
  // Needs the workspace and the symbol to resolve names; without them nothing is claimed and the
  // plain comparison decides.
  if (workspace == nullptr || symbol == nullptr || doc.empty() || declared.empty()) return false;
  if (HoldsAny(doc, kStructuredExcluded)) return false;
  const types::Type t = types::ParseTypeText(doc);
  if (t.IsAbsent()) return false;
  // The declared side is reduced once, before the recursion. For "int|null" against "?int" it
  // becomes "int", which both members then fit.
  const std::string w = NormaliseDocType(declared, symbol, workspace, root);
  if (w.empty()) return false;
  return TypeCovers(t, w, symbol, workspace, root, 0);
}

bool IsConditionalType(std::string_view text) {
  const size_t marker = text.find(kConditionalMarker);
  const size_t question = text.find('?');
  // The order tells a condition from a nullable type: in "($a is string ? int : float)" the " is "
  // stands before the "?". Such a type depends on the call and can't be compared.
  return marker != std::string_view::npos && question != std::string_view::npos &&
         marker < question;
}

bool NeverCompared(std::string_view word) {
  for (std::string_view w : kNeverCompared) {
    if (w == word) return true;
  }
  return false;
}

// Steps shared by both questions; true when they decide "no mismatch",
// with the two words for the rest.
bool Settled(std::string_view doc, std::string_view declared, const symbols::Symbol* symbol,
             const workspace::Workspace* workspace, const ast::Node* root, std::string* a,
             std::string* b) {
  if (IsConditionalType(doc)) return true;
  // Must come before the reduction to words. A union is only a composite afterwards, but here its
  // members can still be tested one by one.
  if (DocTypeCovers(doc, declared, symbol, workspace, root)) return true;
  *a = NormaliseDocType(doc, symbol, workspace, root);
  *b = NormaliseDocType(declared, symbol, workspace, root);
  // Empty is unknown and a composite names several types, so neither can prove a contradiction. A
  // doc "int" for a declared "int|string" ends here. The two words are of use to the caller only
  // when the function returns false.
  if (a->empty() || b->empty() || HoldsAny(*a, kCompositeChars) || HoldsAny(*b, kCompositeChars) ||
      NeverCompared(*a) || NeverCompared(*b)) {
    return true;
  }
  return SpecialTypeEquivalent(*a, *b);
}

bool SameOrSubclass(std::string_view a, std::string_view b, const workspace::Workspace* workspace) {
  if (workspace == nullptr || a.empty() || b.empty()) return false;
  // The doc type may be narrower: a doc subclass for a declared parent fits, the parent for a
  // declared subclass does not.
  return EqualsFold(a, b) || IsSubclassOf(workspace, a, b);
}

bool OwnerClassSubtype(std::string_view a, std::string_view b, const symbols::Symbol* symbol,
                       const workspace::Workspace* workspace) {
  if (symbol == nullptr || symbol->owner_fqcn.empty() || a.empty() || b.empty()) return false;
  if (EqualsFold(a, b)) return true;
  // Covers the doc words that were turned into the owner, such as "$this". They fit when the owner
  // itself extends, implements or uses the declared type.
  if (EqualsFold(a, NormaliseTypeWord(symbol->owner_fqcn))) {
    return IsSubclassOf(workspace, symbol->owner_fqcn, b);
  }
  return false;
}

}  // namespace

std::string NormaliseTypeWord(std::string_view text) {
  text = base::TrimAsciiSpace(text);
  // The "?" has to go first, as in "?\Foo" it stands before the backslash; the result is "foo". At
  // most one of each is removed.
  if (text.starts_with('?')) text.remove_prefix(1);
  if (text.starts_with('\\')) text.remove_prefix(1);
  std::string w = Lower(text);
  // The long spellings are mapped to the declared words, so that "@param integer" agrees with
  // "int".
  if (w == "double") return std::string(kFloatWord);
  if (w == "boolean") return "bool";
  if (w == "integer") return std::string(kIntWord);
  return w;
}

std::string NormaliseDocType(std::string_view text, const symbols::Symbol* symbol,
                             const workspace::Workspace* workspace, const ast::Node* root) {
  text = base::TrimAsciiSpace(text);
  if (text.empty()) return {};
  const std::string lower = Lower(text);
  // Tested on the raw text before any parsing, so "list<int>" is simply "array" and its element
  // type plays no part.
  for (std::string_view prefix : kArrayPrefixes) {
    if (lower.starts_with(prefix)) return std::string(kArrayWord);
  }
  // Only a text with "::" and no type syntax is read as a constant. "Foo::A" is one, while
  // "Foo::A|Foo::B" is parsed as a type because of the "|".
  if (HoldsAny(text, kTypeSyntaxChars) || text.find(kScope) == std::string_view::npos) {
    return NormaliseTypeRecord(types::ParseTypeText(text), text, symbol, workspace, root);
  }
  return ClassConstantType(text, symbol, workspace, root);
}

bool IsSubclassOf(const workspace::Workspace* workspace, std::string_view name,
                  std::string_view target) {
  // Each question starts with a fresh set, because names left from an earlier one would cut its
  // branches short. Given a workspace, a class counts as a subclass of itself.
  Visited visited;
  return IsSubclassIn(workspace, name, target, &visited);
}

bool ParamTypeMismatch(std::string_view doc_type, std::string_view declared_type,
                       const symbols::Symbol* symbol, const workspace::Workspace* workspace,
                       const ast::Node* root) {
  std::string a, b;
  // Must run first, since it fills in `a` and `b`. For doc "string" and declared "int" it settles
  // nothing, no class links the two words, and the result is a mismatch.
  if (Settled(doc_type, declared_type, symbol, workspace, root, &a, &b)) return false;
  if (SameOrSubclass(a, b, workspace)) return false;
  return a != b;
}

bool ReturnTypeMismatch(std::string_view doc_type, std::string_view declared_type,
                        const symbols::Symbol* symbol, const workspace::Workspace* workspace,
                        const ast::Node* root) {
  std::string a, b;
  if (Settled(doc_type, declared_type, symbol, workspace, root, &a, &b)) return false;
  // The extra step that parameters lack: a method documented to return its own object may declare
  // one of the owner's parents or interfaces.
  if (OwnerClassSubtype(a, b, symbol, workspace)) return false;
  if (SameOrSubclass(a, b, workspace)) return false;
  return a != b;
}

}  // namespace phpq::lsp::diagnostics
