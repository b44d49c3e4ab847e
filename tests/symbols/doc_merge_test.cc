/*
 * Checks, table by table, which type text results when a doc comment's type meets a native one,
 * and how a return type and the deprecation fields are filled when both a doc block and attributes
 * could supply them. The merge cases share one scope and one set of local names, set up before the
 * loop. The return type case changes one attributes object between two calls to show which source
 * wins.
 */
#include "symbols/doc_merge.h"

#include <gtest/gtest.h>

#include <string>

#include "phpdoc/parse_doc_comment.h"
#include "symbols/decl_typing.h"
#include "types/type_text.h"

namespace phpq::symbols {
namespace {

TEST(MergeDocTypeTest, NativeWinsUnlessTheDocRefinesIt) {
  StringMapLease imports = TakeStringMap();
  NameSetLease locals = TakeNameSet();
  // TKey, being in this set, wins over the native int, while Bar, which is not in it, loses to
  // \Foo.
  AddName(locals.get(), "TKey");
  AddName(locals.get(), "TValue");
  DeclScope scope;
  scope.class_imports = imports.get();
  // The doc int[]|null refines ?array but leaves array as it is, since null would widen the native
  // type.
  struct Case {
    std::string native, doc, want;
  } cases[] = {
      {"array", "list<int>", "int[]"},
      {"array", "string", "array"},
      {"?array", "int[]|null", "null|int[]"},
      {"array", "int[]|null", "array"},
      {"\\Collection", "Collection<int, Item>", "\\Collection<int, Item>"},
      {"\\Collection", "Collection<int>", "\\Collection<int>"},
      {"\\Foo", "Bar", "\\Foo"},
      {"array", "array<TKey, TValue>", "array<TKey, TValue>"},
      {"int", "TKey", "TKey"},
      {"", "Foo", "Foo"},
      {"array", "", "array"},
      {"mixed", "Foo", "Foo"},
      {"mixed", "mixed", "mixed"},
      {"iterable", "iterable<int>", "iterable<int>"},
      {"?iterable", "int[]", "int[]"},
      {"?\\Foo", "Foo<int>|null", "Foo<int>|null"},
  };
  for (const Case& c : cases) {
    // An empty doc string stands for no doc type, so a default Type is passed instead of parsed
    // text.
    types::Type doc = c.doc.empty() ? types::Type() : types::ParseTypeText(c.doc);
    EXPECT_EQ(MergeDocType(c.native, doc, scope, locals.get()), c.want)
        << c.native << " / " << c.doc;
  }
}

TEST(MergeDocTypeTest, ArrayLikeTypes) {
  EXPECT_TRUE(IsArrayLikeDocType(types::ParseTypeText("non-empty-array<int>"), false));
  EXPECT_FALSE(IsArrayLikeDocType(types::ParseTypeText("array{}"), false));
  // The second argument says whether a null member is tolerated; a string member fails even with
  // true.
  EXPECT_TRUE(IsArrayLikeDocType(types::ParseTypeText("?int[]"), true));
  EXPECT_FALSE(IsArrayLikeDocType(types::ParseTypeText("?int[]"), false));
  EXPECT_FALSE(IsArrayLikeDocType(types::ParseTypeText("int[]|string"), true));
}

TEST(DeclTypingTest, ReturnTypeAndDeprecationSources) {
  DeclScope scope;
  phpdoc::DocBlock doc = phpdoc::ParseDocComment("/** @return list<int> */");
  StubAttributes attrs;
  ReturnTyping r = TypeReturn(nullptr, doc, attrs, scope, nullptr);
  EXPECT_EQ(r.return_type, "int[]");
  EXPECT_TRUE(r.from_docblock);
  // With a shape set, the attribute outranks the doc block's list<int>, and from_docblock turns
  // false.
  attrs.array_shape = "array{a: int}";
  r = TypeReturn(nullptr, doc, attrs, scope, nullptr);
  EXPECT_EQ(r.return_type, "array{a: int}");
  EXPECT_FALSE(r.from_docblock);
  EXPECT_EQ(r.array_shape, "array{a: int}");

  phpdoc::DocBlock empty;
  StubAttributes deprecated;
  deprecated.deprecated_since = "8.1";
  deprecated.deprecated_reason = "use x";
  // Last available in 7.4 becomes removed in 8.0, whichever deprecation source is asked for.
  deprecated.available_to = "7.4";
  struct Case {
    DeprecationSource source;
    std::string in;
    bool from_attribute;
  } cases[] = {
      {DeprecationSource::kFull, "8.1", true},
      {DeprecationSource::kClass, "8.1", false},
      {DeprecationSource::kDocBlockOnly, "", false},
  };
  for (const Case& c : cases) {
    Symbol s;
    ApplyVersionFields(empty, deprecated, c.source, s);
    EXPECT_EQ(s.deprecated_in(), c.in);
    EXPECT_EQ(s.deprecated_from_attribute, c.from_attribute);
    EXPECT_EQ(s.removed_in(), "8.0");
  }
}

}  // namespace
}  // namespace phpq::symbols
