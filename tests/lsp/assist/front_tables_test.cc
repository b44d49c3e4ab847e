/*
 * Checks the fixed tables behind labels, language constructs, doc types and superglobals, and then
 * the rules for choosing one class-like symbol among several candidates. The table tests call
 * plain functions and compare their answers, with unknown names giving an empty string or null.
 * The lookup tests build shared symbols with Sym() and pass them in through small lambdas that
 * stand for the workspace, the index and a file's own declarations. Results are compared as
 * pointers, so two symbols with equal names still count as different answers.
 */
#include "lsp/assist/front_tables.h"

#include <gtest/gtest.h>

#include "lsp/assist/class_lookup.h"
#include "types/type.h"

namespace phpq::lsp::assist {
namespace {

TEST(FrontTablesTest, LabelsConstructsAndTypeNames) {
  // Only a count of 1 takes the singular; 0 takes the plural like 3 does.
  EXPECT_EQ(CountLabel("overridecount", 1), "1 override");
  EXPECT_EQ(CountLabel("overridecount", 3), "3 overrides");
  EXPECT_EQ(CountLabel("overridecount", 0), "0 overrides");
  EXPECT_EQ(CountLabel("subclasses", 1), "1 subclass");
  // An unknown relation gives a label with empty text, so the caller can read its fields without a
  // check first.
  EXPECT_EQ(RelationCountLabelOf("nosuch").singular, "");
  EXPECT_TRUE(IsTestFunctionName("describe"));
  EXPECT_FALSE(IsTestFunctionName("Test"));

  // The name is matched without regard to case and after one leading backslash is dropped, so
  // \ECHO finds echo. An ordinary function such as strlen has no entry.
  ASSERT_NE(FindLanguageConstructDoc("\\ECHO"), nullptr);
  EXPECT_EQ(FindLanguageConstructDoc("\\ECHO")->signature, "echo ...$values");
  EXPECT_EQ(FindLanguageConstructDoc("\\\\echo"), nullptr);  // one backslash only
  EXPECT_EQ(FindLanguageConstructDoc("strlen"), nullptr);
  EXPECT_EQ(FindLanguageConstructDoc("die")->return_type, "never");

  // Type arguments are cut off before the lookup, so "non-empty-string<foo>" answers like
  // "non-empty-string". A name that is already a base type, such as "string", gives an empty
  // answer.
  EXPECT_EQ(DocTypeBaseType("non-empty-string"), "string");
  EXPECT_EQ(DocTypeBaseType("non-empty-string<foo>"), "string");
  EXPECT_EQ(DocTypeBaseType("key-of<T>"), "array-key");
  EXPECT_EQ(DocTypeBaseType("string"), "");
  EXPECT_TRUE(IsGeneralTypeName("iterable"));
  EXPECT_FALSE(IsGeneralTypeName("object"));
}

TEST(FrontTablesTest, DocHtmlPatternsAndTheEmptyList) {
  // Case matters for the paragraph tag but not for bold: "<P>" stays as it is while "<B>" becomes
  // "**". Two bold parts side by side leave four asterisks in a row.
  EXPECT_EQ(ReplaceDocHtml("<p>a</p><P>b</P><ul><li>x</li></ul><em>e</em><b>B</b><B>C</B>"),
            "a\n<P>b</P>\n- x\n_e_**B****C**");
  // One pass: a replacement's output is not scanned again.
  EXPECT_EQ(ReplaceDocHtml("<<p>p>"), "<p>");

  std::string ref;
  // The capture starts after both blanks and ends before the brace, so ref holds the bare name.
  EXPECT_TRUE(RE2::PartialMatch("see {@see  Foo::bar()} here", SeeTagPattern(), &ref));
  EXPECT_EQ(ref, "Foo::bar()");
  // Either brace may be missing, and letter case is ignored.
  for (const char* text : {"{@inheritDoc}", "@INHERITDOC", "{@inheritdoc", "x @inheritdoc} y"}) {
    EXPECT_TRUE(RE2::PartialMatch(text, InheritDocPattern())) << text;
  }
  EXPECT_FALSE(RE2::PartialMatch("@inherit", InheritDocPattern()));
}

TEST(FrontTablesTest, ServerSuperglobalShape) {
  const types::Type* shape = SuperglobalShape("_SERVER");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(SuperglobalShape("_GET"), nullptr);
  const auto* record = shape->As<types::ShapeType>();
  ASSERT_NE(record, nullptr);
  EXPECT_FALSE(record->unsealed);
  // The size has to be right before fields[39] is read below. The first and last keys pin the
  // order of the table.
  ASSERT_EQ(record->fields.size(), 40u);
  EXPECT_EQ(record->fields[0].key, "PHP_SELF");
  EXPECT_EQ(record->fields[39].key, "ORIG_PATH_INFO");
  for (const auto& f : record->fields) EXPECT_TRUE(f.optional) << f.key;
}

symbols::SymbolPtr Sym(symbols::SymbolKind kind, std::string fqcn) {
  symbols::Symbol s;
  s.kind = kind;
  s.fqcn = std::move(fqcn);
  // Reads s.fqcn and not the parameter, which the line above has moved from.
  s.name = s.fqcn;
  return symbols::Share(std::move(s));
}

TEST(ClassLookupTest, ClassLikeWinsOverAliases) {
  using K = symbols::SymbolKind;
  const auto alias = Sym(K::kClassAlias, "A\\Foo");
  const auto alias2 = Sym(K::kClassAlias, "A\\Foo");
  const auto klass = Sym(K::kClass, "A\\Foo");
  const auto function = Sym(K::kFunction, "A\\Foo");
  // A null entry among the candidates is skipped, and the class wins wherever it stands. With
  // aliases alone the first one is taken, and a function is no candidate at all.
  EXPECT_EQ(PickClassLike({alias, nullptr, klass}), klass);
  EXPECT_EQ(PickClassLike({klass, alias}), klass);
  EXPECT_EQ(PickClassLike({alias, alias2}), alias);
  EXPECT_EQ(PickClassLike({function}), nullptr);

  // For an unknown name the lambda leaves *out untouched, which stands for "nothing found".
  const CandidateLookup workspace = [&](std::string_view name, symbols::SymbolList* out) {
    if (name == "A\\Foo") *out = {alias, klass};
  };
  EXPECT_EQ(FindClassLike(workspace, "A\\Foo"), klass);
  EXPECT_EQ(FindClassLike(workspace, ""), nullptr);
  EXPECT_EQ(FindClassLike(nullptr, "A\\Foo"), nullptr);
  EXPECT_EQ(FindClassLikeInIndex(
                [&](std::string_view) {
                  return symbols::SymbolList{function, alias};
                },
                "A\\Foo"),
            alias);

  // Not indexed yet: the file's own declarations, the name's case ignored.
  const auto local = Sym(K::kInterface, "B\\Bar");
  const SymbolSource file = [&](std::string_view path) {
    return path == "/p/b.php" ? symbols::SymbolList{function, local} : symbols::SymbolList{};
  };
  // The workspace does not know this name, so the file's declarations decide. Without a path there
  // is nothing to fall back on.
  EXPECT_EQ(FindClassLikeInFile(workspace, file, "b\\BAR", "/p/b.php"), local);
  EXPECT_EQ(FindClassLikeInFile(workspace, file, "b\\BAR", ""), nullptr);
  // The workspace is asked first: it knows A\Foo, so its class is the answer although the file
  // lists a function of that name.
  EXPECT_EQ(FindClassLikeInFile(workspace, file, "A\\Foo", "/p/b.php"), klass);
}

}  // namespace
}  // namespace phpq::lsp::assist
