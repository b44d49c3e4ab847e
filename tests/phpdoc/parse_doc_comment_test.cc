/*
 * Checks what the doc comment reader fills into a DocBlock, tag family by tag family, and that the
 * parameter-only reader and the tessary tag reader behave alike or apart where they should.
 * Expected types are mostly written as text, parsed and printed again, so that a comparison does
 * not depend on spacing. The tables mix valid tags with malformed ones, and the asserted list
 * sizes show that the malformed ones leave no entry.
 */
#include "phpdoc/parse_doc_comment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "types/type.h"
#include "types/type_text.h"

namespace phpq::phpdoc {
namespace {

using types::Variance;

// Prints a type, with a visible word for an absent one so that it cannot be mistaken for a type
// with empty text.
std::string Str(const types::Type& t) { return t ? t.TypeString() : "<absent>"; }

// A tag's type goes on over lines while a bracket is open. The shape closes on the `} $row` line,
// so the description line after it is not joined, and the @return type closes one line after its
// tag.
TEST(ParseDocCommentTest, MultiLineShapeContinuesUntilBracketsClose) {
  DocBlock doc = ParseDocComment(R"(/**
   * Rows of the report.
   *
   * @param array{
   *   id: int,
   *   name?: string,
   * } $row the row
   *   a description line after the closed type
   * @return array<int,
   *     string>
   */)");
  ASSERT_EQ(doc.params.size(), 1u);
  EXPECT_EQ(doc.params[0].name, "row");
  EXPECT_EQ(Str(doc.params[0].type), Str(types::ParseTypeText("array{id: int, name?: string}")));
  EXPECT_EQ(Str(doc.return_type), Str(types::ParseTypeText("array<int, string>")));
}

// A tool tag beats a plain one in either order. Among plain tags the first wins, and @noreturn
// counts as a plain tag of type never, so its place relative to @return decides.
TEST(ParseDocCommentTest, ReturnPrecedence) {
  struct Case {
    std::string_view comment, want;
  } cases[] = {
      {"/** @phpstan-return list<int>\n * @return array */", "list<int>"},
      {"/** @return array\n * @phpstan-return list<int> */", "list<int>"},
      {"/** @return array\n * @psalm-return int */", "int"},
      {"/** @return int\n * @return string */", "int"},
      {"/** @noreturn\n * @return int */", "never"},
      {"/** @return int\n * @noreturn */", "int"},
      {"/** @return $this fluent */", "$this"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Str(ParseDocComment(c.comment).return_type), Str(types::ParseTypeText(c.want)))
        << c.comment;
  }
  // A tag without a type leaves the return type absent; it does not become the unknown value.
  EXPECT_FALSE(ParseDocComment("/** @return */").return_type);
}

// Six tags here begin a parameter, and the one without a variable gives no entry. The two tags for
// $name both stay, in written order, so it is left to the user of the list to choose between them.
TEST(ParseDocCommentTest, ParamForms) {
  DocBlock doc = ParseDocComment(R"(/**
   * @param int ...$rest
   * @param array &$out written
   * @param $untyped
   * @param string|null $name [optional] the name
   * @phpstan-param non-empty-string $name
   * @param no variable here
   * @param-out list<string> $out
   * @param-closure-this \App\Ctx $fn
   */)");
  // The untyped row holds the printed form of the unknown value, because the loop sends each
  // expected type through ParseTypeText.
  struct Want {
    std::string name, type;
    bool marked, tool;
  } want[] = {
      {"rest", "int", false, false},
      {"out", "array", false, false},
      {"untyped", Str(types::UnknownValue()), false, false},
      {"name", "string|null", true, false},
      {"name", "non-empty-string", false, true},
  };
  ASSERT_EQ(doc.params.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(doc.params[i].name, want[i].name) << i;
    EXPECT_EQ(Str(doc.params[i].type), Str(types::ParseTypeText(want[i].type))) << i;
    EXPECT_EQ(doc.params[i].marked, want[i].marked) << i;
    EXPECT_EQ(doc.params[i].from_tool_tag, want[i].tool) << i;
  }
  // These two tags go to maps of their own and add nothing to params. The keys have no "$", and
  // the values are plain text, not parsed types.
  EXPECT_EQ(doc.param_out, (std::map<std::string, std::string>{{"out", "list<string>"}}));
  EXPECT_EQ(doc.closure_this, (std::map<std::string, std::string>{{"fn", "\\App\\Ctx"}}));
}

// The mark word counts wherever it stands in the tag, in any case, also
// after other brackets; a cut-off word does not.
TEST(ParseDocCommentTest, ParamMarkWord) {
  const struct {
    std::string_view comment;
    bool marked;
  } cases[] = {
      {"/** @param int $a [optional] */", true},
      {"/** @param int $a [OpTiOnAl] */", true},
      {"/** @param int[] $a [[optional] */", true},
      {"/** @param int $a see [1] and [optional] */", true},
      {"/** @param int $a [optional]*/", true},
      {"/** @param int $a [optiona */", false},
      {"/** @param int $a [option] [ optional] */", false},
      {"/** @param int $a optional */", false},
      {"/** @param int $a [\n * optional] */", false},
  };
  for (const auto& c : cases) {
    const std::vector<ParamTag> params = ParseDocParams(c.comment);
    // Each comment holds one parameter, marked or not, so a missing mark must not drop the entry.
    // The assert also guards the index below.
    ASSERT_EQ(params.size(), 1u) << c.comment;
    EXPECT_EQ(params[0].marked, c.marked) << c.comment;
  }
}

// The parameter-only reader gives exactly the full reader's entries, also
// where other tags continue over lines or hold parameter-like words.
TEST(ParseDocCommentTest, ParamsAloneMatchTheFullRead) {
  // The comments are chosen for places where a shortcut could go wrong: a variable behind a
  // continued @return type, a tag with its text on the next line, a type whose bracket stays open,
  // bytes outside ASCII in the mark word and in a name, and parameters inside @method.
  constexpr std::string_view kComments[] = {
      "/** @param int ...$rest\n * @param array &$out\n * @param $untyped */",
      "/** @param string|null $name [OPTIONAL] the name\n * @psalm-param list<int> $ids */",
      "/** @return array<int,\n *   string> $notAParam\n * @param int $a */",
      "/** @param array{\n *   id: int,\n * } $row\n *   after the type\n * @param int $b */",
      "/** @param\n * int $x\n * @param-out int $y\n * @phpstan-param\n * @param Foo<\n */",
      "/** @param string $k [opt\xc4\xb0onal] non-ASCII\n * @param int $\xc3\xa9t\xc3\xa9 */",
      "/** @method void f(int $a)\n * @property int $p\n * @template T of param */",
      "/** no tags, param in the text */",
  };
  for (std::string_view comment : kComments) {
    const std::vector<ParamTag> full = ParseDocComment(comment).params;
    const std::vector<ParamTag> alone = ParseDocParams(comment);
    ASSERT_EQ(alone.size(), full.size()) << comment;
    for (size_t i = 0; i < full.size(); ++i) {
      EXPECT_EQ(alone[i].name, full[i].name) << comment;
      EXPECT_EQ(Str(alone[i].type), Str(full[i].type)) << comment;
      EXPECT_EQ(alone[i].marked, full[i].marked) << comment;
      EXPECT_EQ(alone[i].from_tool_tag, full[i].from_tool_tag) << comment;
    }
  }
  // Agreement alone would also hold if both readers missed the mark, so one known value is
  // checked. The index refers to the `[OPTIONAL]` comment, which must stay second in the array.
  EXPECT_TRUE(ParseDocParams(kComments[1])[0].marked);
}

TEST(ParseDocCommentTest, VarWithAndWithoutName) {
  struct Case {
    std::string_view comment, want;
  } cases[] = {
      {"/** @var int */", "int"},
      {"/** @var Foo $foo the foo */", "Foo"},
      {"/** @var $foo Foo */", "Foo"},
      {"/** @var int|null */", "int|null"},
      {"/** @var int\n * @var string */", "int"},
      {"/** @var int\n * @psalm-var list<int> */", "list<int>"},
  };
  // The variable may stand before or after the type and is not part of it. The first plain tag
  // wins over later plain ones, and a tool tag wins over a plain one.
  for (const auto& c : cases) {
    EXPECT_EQ(Str(ParseDocComment(c.comment).var_type), Str(types::ParseTypeText(c.want)))
        << c.comment;
  }
  // A lone variable is not taken for a type.
  EXPECT_FALSE(ParseDocComment("/** @var $only */").var_type);
}

TEST(ParseDocCommentTest, MethodTags) {
  DocBlock doc = ParseDocComment(R"(/**
   * @method static Builder where(string $column, $value = null) Adds a condition
   * @method int count()
   * @method void fill(array $rows = [], int ...$ids)
   * @method broken
   * @method void map(array<int, string> $map, array{a: int, b: int} $shape = [])
   */)");
  // Five tags give four entries, as `broken` has no parameter list.
  ASSERT_EQ(doc.methods.size(), 4u);
  const MethodTag& where = doc.methods[0];
  EXPECT_TRUE(where.is_static);
  EXPECT_EQ(where.name, "where");
  EXPECT_EQ(Str(where.return_type), "Builder");
  ASSERT_EQ(where.params.size(), 2u);
  EXPECT_EQ(where.params[0].name, "column");
  EXPECT_EQ(Str(where.params[0].type), "string");
  EXPECT_EQ(where.params[1].name, "value");  // the default value is no part of it
  // SameRecord compares with the shared unknown value itself, not with its printed text. The
  // default `null` does not become the type.
  EXPECT_TRUE(where.params[1].type.SameRecord(types::UnknownValue()));

  EXPECT_FALSE(doc.methods[1].is_static);
  EXPECT_EQ(doc.methods[1].name, "count");
  EXPECT_TRUE(doc.methods[1].params.empty());

  // Neither the default `[]` nor the "..." ends up in a name or a type.
  ASSERT_EQ(doc.methods[2].params.size(), 2u);
  EXPECT_EQ(doc.methods[2].params[0].name, "rows");
  EXPECT_EQ(Str(doc.methods[2].params[0].type), "array");
  EXPECT_EQ(doc.methods[2].params[1].name, "ids");
  EXPECT_EQ(Str(doc.methods[2].params[1].type), "int");

  // Commas inside a parameter's type separate nothing.
  const MethodTag& map = doc.methods[3];
  // The list has three commas, but those inside `<...>` and `{...}` belong to types, which leaves
  // one that separates parameters.
  ASSERT_EQ(map.params.size(), 2u);
  EXPECT_EQ(map.params[0].name, "map");
  EXPECT_EQ(Str(map.params[0].type), Str(types::ParseTypeText("array<int, string>")));
  EXPECT_EQ(map.params[1].name, "shape");
  EXPECT_EQ(Str(map.params[1].type), Str(types::ParseTypeText("array{a: int, b: int}")));
}

// The tags differ in prefix, variance suffix and bound word: both `of` and `as` introduce a bound.
// `@templated` merely starts like a known tag and must not match.
TEST(ParseDocCommentTest, TemplatesAndGenericReferences) {
  DocBlock doc = ParseDocComment(R"(/**
   * @template TKey of array-key
   * @template-covariant TValue of \App\Model
   * @psalm-template-contravariant TIn
   * @phpstan-template T as array<string, mixed>
   * @template-extends Base<TKey, TValue>
   * @extends Collection<int, User>
   * @template-implements \IteratorAggregate<TKey>
   * @template-use HasItems<TValue>
   * @use Plain
   * @templated X
   */)");
  struct Want {
    std::string name;
    Variance variance;
    std::string bound;
  } want[] = {
      {"TKey", Variance::kInvariant, "array-key"},
      {"TValue", Variance::kCovariant, "\\App\\Model"},
      {"TIn", Variance::kContravariant, ""},
      {"T", Variance::kInvariant, "array<string, mixed>"},
  };
  ASSERT_EQ(doc.templates.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(doc.templates[i].name, want[i].name);
    EXPECT_EQ(doc.templates[i].variance, want[i].variance) << i;
    // A missing bound is written as an empty string on both sides, so TIn, which has none, is
    // compared without parsing an empty type.
    EXPECT_EQ(doc.templates[i].bound ? Str(doc.templates[i].bound) : "",
              want[i].bound.empty() ? "" : Str(types::ParseTypeText(want[i].bound)))
        << i;
  }
  // The prefixed and the plain form fill the same list in written order, so Base comes before
  // Collection.
  ASSERT_EQ(doc.extends.size(), 2u);
  EXPECT_EQ(doc.extends[0].fqcn, "Base");
  ASSERT_EQ(doc.extends[0].args.size(), 2u);
  EXPECT_EQ(Str(doc.extends[0].args[1]), "TValue");
  EXPECT_EQ(doc.extends[1].fqcn, "Collection");  // blank after the comma
  ASSERT_EQ(doc.extends[1].args.size(), 2u);
  EXPECT_EQ(Str(doc.extends[1].args[0]), "int");
  EXPECT_EQ(Str(doc.extends[1].args[1]), "User");
  ASSERT_EQ(doc.implements.size(), 1u);
  // The name stays as written, with its leading backslash. Resolving it is not the reader's work.
  EXPECT_EQ(doc.implements[0].fqcn, "\\IteratorAggregate");
  ASSERT_EQ(doc.uses.size(), 2u);
  EXPECT_EQ(doc.uses[0].fqcn, "HasItems");
  EXPECT_EQ(doc.uses[1].fqcn, "Plain");
  // A reference without angle brackets is still recorded, with no arguments.
  EXPECT_TRUE(doc.uses[1].args.empty());
}

TEST(ParseDocCommentTest, SplitGenericReference) {
  auto ref = SplitGenericReference(" Map<K, array<int, V>> ");
  EXPECT_EQ(ref.fqcn, "Map");
  ASSERT_EQ(ref.args.size(), 2u);
  EXPECT_EQ(Str(ref.args[1]), Str(types::ParseTypeText("array<int, V>")));
  // Without a closing bracket nothing is split off, and the whole text is the name.
  EXPECT_EQ(SplitGenericReference("Map<K").fqcn, "Map<K");
  // Empty brackets mean no arguments, not one empty argument.
  EXPECT_TRUE(SplitGenericReference("Map<>").args.empty());
}

// A property name may lack its "$", as in `Foo bar`, but a property without a type gives no entry.
// Five tags therefore leave four properties.
TEST(ParseDocCommentTest, PropertiesAndGlobals) {
  DocBlock doc = ParseDocComment(R"(/**
   * @property-read int $id
   * @property-write string $secret
   * @property \Carbon\Carbon|null $created_at
   * @property Foo bar
   * @property $nothing
   * @xglobal $db \wpdb
   * @xglobal $plain
   */)");
  struct Want {
    std::string name, type;
    bool ro, wo;
  } want[] = {
      {"id", "int", true, false},
      {"secret", "string", false, true},
      {"created_at", "\\Carbon\\Carbon|null", false, false},
      {"bar", "Foo", false, false},
  };
  ASSERT_EQ(doc.properties.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(doc.properties[i].name, want[i].name);
    EXPECT_EQ(Str(doc.properties[i].type), Str(types::ParseTypeText(want[i].type)));
    EXPECT_EQ(doc.properties[i].read_only, want[i].ro);
    EXPECT_EQ(doc.properties[i].write_only, want[i].wo);
  }
  // For globals the name comes first and the type is optional; without one the entry gets the
  // unknown value.
  ASSERT_EQ(doc.globals.size(), 2u);
  EXPECT_EQ(doc.globals[0].name, "db");
  EXPECT_EQ(Str(doc.globals[0].type), "\\wpdb");
  EXPECT_EQ(doc.globals[1].name, "plain");
  EXPECT_TRUE(doc.globals[1].type.SameRecord(types::UnknownValue()));
}

// The version is "-" when the tag is there but does not start with a version, and empty when there
// is no tag at all, so the string also tells whether something is deprecated.
TEST(ParseDocCommentTest, DeprecatedSinceRemoved) {
  struct Case {
    std::string_view comment, version, text;
  } cases[] = {
      {"/** @deprecated */", "-", ""},
      {"/** @deprecated 8.1.2 use bar() */", "8.1.2", "8.1.2 use bar()"},
      {"/** @deprecated use bar() instead */", "-", "use bar() instead"},
      {"/** @deprecated 1.2.3.4 */", "-", "1.2.3.4"},
      {"/** @deprecated 2.0\n * @deprecated 3.0 */", "2.0", "2.0"},
  };
  for (const auto& c : cases) {
    DocBlock doc = ParseDocComment(c.comment);
    EXPECT_EQ(doc.deprecated_version, c.version) << c.comment;
    EXPECT_EQ(doc.deprecated_text, c.text) << c.comment;
  }
  // The first tag wins here too, and just the version is kept: `5.6 x` gives "5.6". The later
  // lines have no star and are read all the same.
  DocBlock doc = ParseDocComment("/** @since 5.6 x\n @since 7.0\n @removed 8.0\n @removed 9.0 */");
  EXPECT_EQ(doc.since, "5.6");
  EXPECT_EQ(doc.removed, "8.0");
  // A longer word that begins with a tag's name is another tag.
  EXPECT_EQ(ParseDocComment("/** @deprecatedSoon */").deprecated_version, "");
}

TEST(ParseDocCommentTest, AliasesImportsMixinsThrowsTests) {
  DocBlock doc = ParseDocComment(R"(/**
   * @psalm-type UserId = int
   * @phpstan-type Row = array{id: int, name: string} a row
   * @phpstan-type Broken
   * @phpstan-import-type Row from \App\Table as TableRow
   * @psalm-import-type UserId from Users
   * @mixin \App\Builder
   * @throws \RuntimeException when it fails
   * @throws LogicException
   * @test
   * @dataProvider rows more words
   */)");
  // `Broken` names no type and gives no alias. The words after the closed shape of `Row` are
  // dropped.
  ASSERT_EQ(doc.type_aliases.size(), 2u);
  EXPECT_EQ(doc.type_aliases[0].name, "UserId");
  EXPECT_EQ(Str(doc.type_aliases[0].type), "int");
  EXPECT_EQ(doc.type_aliases[1].name, "Row");
  EXPECT_EQ(Str(doc.type_aliases[1].type),
            Str(types::ParseTypeText("array{id: int, name: string}")));
  ASSERT_EQ(doc.imported_types.size(), 2u);
  // With `as` the local name is the new one. Without it, as for UserId, the imported name serves
  // as the local name.
  EXPECT_EQ(doc.imported_types[0].local_name, "TableRow");
  EXPECT_EQ(doc.imported_types[0].from_class, "\\App\\Table");
  EXPECT_EQ(doc.imported_types[0].imported_name, "Row");
  EXPECT_EQ(doc.imported_types[1].local_name, "UserId");
  EXPECT_EQ(doc.mixins, (std::vector<std::string>{"\\App\\Builder"}));
  // Class names keep their backslash as written, and the description after the first one is cut
  // off.
  EXPECT_EQ(doc.throws, (std::vector<std::string>{"\\RuntimeException", "LogicException"}));
  EXPECT_TRUE(doc.is_test);
  EXPECT_EQ(doc.data_provider, "rows");
  // @testdox starts with the same letters but does not mark a test.
  EXPECT_FALSE(ParseDocComment("/** @testdox it works */").is_test);
}

TEST(ParseDocCommentTest, AssertsConditionalsPurityTaints) {
  DocBlock doc = ParseDocComment(R"(/**
   * @psalm-assert !null $value
   * @phpstan-assert-if-true int $x
   * @psalm-assert-if-false string $y
   * @phpstan-if $mode is not null
   * @psalm-if $mode is int
   * @psalm-pure
   * @psalm-taint-source input
   * @psalm-taint-sink sql($query)
   * @phpstan-taint-escape html
   */)");
  ASSERT_EQ(doc.asserts.size(), 3u);
  EXPECT_EQ(doc.asserts[0].kind, AssertKind::kAssert);
  // The "!" becomes the flag and is not part of the type, so `!null $value` is stored as null with
  // negated set.
  EXPECT_TRUE(doc.asserts[0].negated);
  EXPECT_EQ(Str(doc.asserts[0].type), "null");
  EXPECT_EQ(doc.asserts[0].variable, "value");
  EXPECT_EQ(doc.asserts[1].kind, AssertKind::kAssertIfTrue);
  EXPECT_FALSE(doc.asserts[1].negated);
  EXPECT_EQ(doc.asserts[2].kind, AssertKind::kAssertIfFalse);
  ASSERT_EQ(doc.conditional_types.size(), 2u);
  // `is not` must be read as one operator, or `not` would be taken as the start of the type.
  EXPECT_EQ(doc.conditional_types[0].kind, ConditionalKind::kIsNot);
  EXPECT_EQ(Str(doc.conditional_types[0].type), "null");
  EXPECT_EQ(doc.conditional_types[1].kind, ConditionalKind::kIs);
  EXPECT_EQ(doc.conditional_types[1].variable, "mode");
  EXPECT_EQ(doc.purity, Purity::kPure);
  ASSERT_EQ(doc.taints.size(), 3u);
  EXPECT_EQ(doc.taints[0].kind, TaintKind::kSource);
  EXPECT_EQ(doc.taints[0].type, "input");
  EXPECT_EQ(doc.taints[1].kind, TaintKind::kSink);
  // A sink names its parameter in parentheses: `sql($query)` splits into the kind of taint and the
  // variable without its "$".
  EXPECT_EQ(doc.taints[1].type, "sql");
  EXPECT_EQ(doc.taints[1].variable, "query");
  EXPECT_EQ(doc.taints[2].kind, TaintKind::kEscape);
  EXPECT_EQ(ParseDocComment("/** @impure */").purity, Purity::kImpure);
  // The purity tag counts when it stands alone; with words after it, it sets nothing.
  EXPECT_EQ(ParseDocComment("/** @pure sometimes */").purity, Purity::kNone);
}

TEST(ParseDocCommentTest, TagsAreCaseSensitiveAndTextWithoutOpenerWorks) {
  // Tag names must match in case, unlike the mark word of a parameter.
  EXPECT_TRUE(ParseDocComment("/** @Return int */").return_type.IsAbsent());
  // Text that is already stripped of its comment marks is read the same way.
  EXPECT_EQ(Str(ParseDocComment("@return int").return_type), "int");
  EXPECT_TRUE(ParseDocComment("").params.empty());
}

TEST(ParseTessaryTagsTest, Table) {
  auto tags = ParseTessaryTags(R"(/**
   * @tessary-filter upper Upper-cases the text
   * @tessary-function asset(path) Resolves an asset
   * @tessary-block cache
   * @tessary-block
   * @tessary-other x y
   * @tessary-filter
   * @param int $x
   */)");
  // Seven tags give three entries: those without a name, of another kind or of another family are
  // left out. The name ends at the parenthesis, which stays with the description, so the signature
  // of `asset` is not lost.
  EXPECT_EQ(tags, (std::vector<TessaryTag>{
                      {"filter", "upper", "Upper-cases the text"},
                      {"function", "asset", "(path) Resolves an asset"},
                      {"block", "cache", ""},
                  }));
}

}  // namespace
}  // namespace phpq::phpdoc
