#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "infer/symbol_source.h"
#include "types/type.h"

namespace phpq::infer {

// The classes one hierarchy search has been through, with the member name
// each was searched for: user hierarchies may extend themselves or use
// traits in a circle. Holds its symbols, so the entries stay valid. The
// first few entries live inside the set.
class HierarchyVisit {
 public:
  HierarchyVisit() = default;
  HierarchyVisit(const HierarchyVisit&) = delete;
  HierarchyVisit& operator=(const HierarchyVisit&) = delete;
  // False when this class was searched for this member already.
  bool Insert(const SymbolPtr& class_symbol, std::string_view member);

 private:
  struct Entry {
    SymbolPtr symbol;
    std::string member;  // lower case
  };
  static constexpr size_t kInline = 8;
  std::array<Entry, kInline> inline_;
  size_t size_ = 0;
  std::vector<Entry> more_;
};

// The classes one walk up a hierarchy has been through, by their interned
// lower-case names; the first few live inside the set.
class ClassNameVisit {
 public:
  ClassNameVisit() = default;
  ClassNameVisit(const ClassNameVisit&) = delete;
  ClassNameVisit& operator=(const ClassNameVisit&) = delete;
  // False when the class was there already.
  bool Insert(const symbols::Symbol& class_symbol);

 private:
  static constexpr size_t kInline = 8;
  std::array<std::string_view, kInline> inline_;
  size_t size_ = 0;
  std::vector<std::string_view> more_;
};

// Whether an `insteadof` rule of the class excludes `trait` for `method`
// (`B::hello insteadof A` excludes A for hello).
bool InsteadofExcludes(const symbols::Symbol& cls, std::string_view trait, std::string_view method);

// A method of the class or of what it inherits, as PHP takes it: the class's
// own, then its traits (aliases first, then each used trait unless an
// `insteadof` rule excludes it for this method), then the parent, the
// @mixin classes and the interfaces. A doc-comment declaration (@method,
// @property) or an abstract trait method answers only when no real
// declaration is found. Null when none has it or source is null.
SymbolPtr FindMethodInHierarchy(std::string_view class_name, std::string_view method,
                                const SymbolSource* source);
SymbolPtr FindMethodInHierarchy(std::string_view class_name, std::string_view method,
                                const SymbolSource* source, HierarchyVisit& visited);
// A property (with or without its "$"): own, traits, parent, mixins.
SymbolPtr FindPropertyInHierarchy(std::string_view class_name, std::string_view property,
                                  const SymbolSource* source);
// A class constant: own, traits, parent, interfaces.
SymbolPtr FindClassConstantInHierarchy(std::string_view class_name, std::string_view constant,
                                       const SymbolSource* source);

// The class is the target or inherits from it through extends, implements,
// used traits or @mixin.
bool IsSameOrDescendant(std::string_view class_name, std::string_view target,
                        const SymbolSource* source);
// What `instanceof` tests: the class is the target or extends or implements
// it, directly or further up; traits and @mixin classes do not count.
bool IsSubclassOf(std::string_view class_name, std::string_view target, const SymbolSource* source);

// The class a type names: a class, a nullable or generic of one, or the one
// member of a union left beside null, false and unknown; empty otherwise.
std::string ClassNameOfType(const types::Type& type);

// A property's get-hook type, else a symbol's return or declared type,
// resolved where the symbol was declared; Unknown without either.
types::Type DeclaredTypeOf(const symbols::Symbol& symbol, const SymbolSource* source);

}  // namespace phpq::infer
