// Every doc type text of a real code base reads, prints and reads back to an
// equal type with an equal hash, except where the printing rules drop
// structure on purpose (listed in PrintDropsStructure).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "doc_type_texts.h"
#include "types/fixed_texts.h"
#include "types/type.h"
#include "types/type_text.h"
#include "types/union.h"

namespace phpq::types {
namespace {

bool CallableWithReturn(const Type& t) {
  const auto* c = t.As<CallableType>();
  return c != nullptr && !c->ret.IsAbsent();
}

bool HoldsMixed(const Type& t) {
  const Type& u = t.Is(TypeKind::kNullable) ? t.As<NullableType>()->inner : t;
  const auto* un = u.As<UnionType>();
  if (un == nullptr) return false;
  for (const Type& m : un->types)
    if (IsSimple(m, "mixed") || m.Is(TypeKind::kUnknown)) return true;
  return false;
}

bool PrintDropsStructure(const Type& t);

bool AnyDrops(const std::vector<Type>& types) {
  for (const Type& m : types)
    if (PrintDropsStructure(m)) return true;
  return false;
}

// Members are printed without parentheses: an intersection inside a union,
// a callable's return followed by more members and a leading "?" all read
// back grouped differently.
bool MembersRegroup(const std::vector<Type>& types, bool in_union) {
  for (size_t i = 0; i < types.size(); ++i) {
    if (in_union && types[i].Is(TypeKind::kIntersection)) return true;
    if (i + 1 < types.size() && CallableWithReturn(types[i])) return true;
    if (i == 0 && types[i].Is(TypeKind::kNullable)) return true;
  }
  return false;
}

// True when the printed text of t, read back, is by the printing rules
// another type: names only the predeclared value carries (literal-string),
// members printed without parentheses, arrays of generics, of unions with
// mixed, of callables or of nullables, generic arrays and lists other than
// array<K, V>, and shape keys or positional field types holding a colon.
bool PrintDropsStructure(const Type& t) {
  if (t.IsAbsent()) return false;
  switch (t.Kind()) {
    case TypeKind::kSimple: {
      const std::string& name = t.As<SimpleType>()->name;
      return !IsSimple(ParseTypeText(name), name);
    }
    case TypeKind::kUnion: {
      const auto& types = t.As<UnionType>()->types;
      return MembersRegroup(types, true) || AnyDrops(types);
    }
    case TypeKind::kIntersection: {
      const auto& types = t.As<IntersectionType>()->types;
      return MembersRegroup(types, false) || AnyDrops(types);
    }
    case TypeKind::kNullable:
      return PrintDropsStructure(t.As<NullableType>()->inner);
    case TypeKind::kArray: {
      const Type& e = t.As<ArrayType>()->elem;
      if (e.IsAbsent()) return false;
      const Type& u = e.Is(TypeKind::kNullable) ? e.As<NullableType>()->inner : e;
      return e.Is(TypeKind::kNullable) || u.Is(TypeKind::kGeneric) || HoldsMixed(u) ||
             CallableWithReturn(u) || PrintDropsStructure(e);
    }
    case TypeKind::kGeneric: {
      const auto* g = t.As<GenericType>();
      const std::string base = g->base.TypeString();
      std::string lower;
      for (char c : base) lower.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (g->args.empty() || lower == texts::kListBase1 || lower == texts::kListBase2 ||
          (lower == texts::kUntypedArray && g->args.size() != 2))
        return true;
      return PrintDropsStructure(g->base) || AnyDrops(g->args);
    }
    case TypeKind::kCallable: {
      const auto* c = t.As<CallableType>();
      return PrintDropsStructure(c->ret) || AnyDrops(c->params);
    }
    case TypeKind::kShape: {
      const auto& fields = t.As<ShapeType>()->fields;
      for (size_t i = 0; i < fields.size(); ++i) {
        const ShapeField& f = fields[i];
        if (f.key.find_first_of(":'\"") != std::string::npos) return true;
        if (IndexTopLevel(f.type.TypeString(), ':') >= 0) return true;
        if (PrintDropsStructure(f.type)) return true;
      }
      return false;
    }
    default:
      return false;
  }
}

TEST(DocTypeTextsTest, ExtractsTagTypes) {
  const char* src = R"(<?php
/**
 * @param int|string $a
 * @param array{
 *   a: int,
 *   b?: list<string>
 * } $b
 * @return callable(int): void the callback
 * @psalm-var Foo<A, B> $c
 * @var  ?Foo
 * @throws Bar
 * email@param x
 */
/* @param NotADoc $x */
)";
  const std::vector<std::string> want = {"int|string", "array{    a: int,    b?: list<string>  }",
                                         "callable(int): void", "Foo<A, B>", "?Foo"};
  EXPECT_EQ(testing::DocTypeTexts(src), want);
}

TEST(CorpusRoundTripTest, DebianPhpDocTypes) {
  std::vector<std::string> texts = testing::DocTypeTextsUnder("/usr/share/php");
  for (std::string& t : testing::DocTypeTextsUnder("/usr/share/wordpress"))
    texts.push_back(std::move(t));
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  ASSERT_GT(texts.size(), 1000u);
  size_t exact = 0, dropped = 0;
  for (const std::string& text : texts) {
    const Type t = ParseTypeText(text);
    ASSERT_FALSE(t.IsAbsent()) << text;
    const std::string printed = t.TypeString();
    ASSERT_FALSE(printed.empty()) << text;
    // Normalising is idempotent.
    const Type normal = NormalizeType(t);
    const Type twice = NormalizeType(normal);
    EXPECT_TRUE(TypeEqual(normal, twice) && normal.Hash() == twice.Hash())
        << "text: " << text << "\nnormalised: " << normal.TypeString()
        << "\nagain: " << twice.TypeString();
    const Type back = ParseTypeText(printed);
    if (TypeEqual(t, back) && t.Hash() == back.Hash()) {
      ++exact;
      continue;
    }
    ++dropped;
    EXPECT_TRUE(PrintDropsStructure(t))
        << "text: " << text << "\nprinted: " << printed << "\nread back: " << back.TypeString();
  }
  std::printf(
      "%zu distinct doc type texts: %zu read back equal, %zu lose structure by the "
      "printing rules\n",
      texts.size(), exact, dropped);
}

}  // namespace
}  // namespace phpq::types
