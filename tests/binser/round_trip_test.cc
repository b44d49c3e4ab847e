/*
 * Writes values to a binser stream, reads them back into fresh or already filled objects, and
 * checks that nothing was lost or invented. Comparison goes through a recursive template that
 * walks a record's bound fields, so a new stored field is compared without changes here. The
 * fixture's round trip helper covers streams held in memory, while the later tests drive sources
 * themselves to control when the bytes or the file go away. The test parameter is the level passed
 * to the writer.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "binser/sources.h"
#include "binser/stream.h"
#include "binser/type_names.h"
#include "test_support.h"
#include "typecache/records.h"
#include "types/union.h"

namespace phpq::binser::testing {
namespace {

using types::Type;

// Field-wise equality over the stored fields; records with an operator==
// use it, PHP types compare with TypeEqual.
template <class T>
bool Same(const T& a, const T& b);

// The fold over && stops at the first differing field, and a record with no fields compares equal.
template <class T, size_t... I>
bool SameFields(const T& a, const T& b, std::index_sequence<I...>) {
  return (Same(FieldAt<I>(a), FieldAt<I>(b)) && ...);
}

// The order of the branches matters. Vectors and shared pointers have an operator== of their own,
// so they must be taken before the equality_comparable branch: a shared pointer would otherwise
// compare by address, and a vector would need an operator== on its elements, which not every
// record has.
template <class T>
bool Same(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, Type>) {
    // Two empty types are equal; if only one is empty, TypeEqual gives the answer.
    return (!a && !b) || types::TypeEqual(a, b);
  } else if constexpr (VectorTraits<T>::value) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!Same(a[i], b[i])) return false;
    }
    return true;
  } else if constexpr (OptionalTraits<T>::value || SharedPtrTraits<T>::value) {
    // Compares what is pointed to, so a value read back to another address still matches. Two
    // empty ones are equal, and an empty one never equals a filled one.
    return (!a && !b) || (a && b && Same(*a, *b));
  } else if constexpr (std::equality_comparable<T>) {
    return a == b;
  } else if constexpr (BoundRecord<T>) {
    // Only fields named in the record's binding are compared; a member outside it can differ
    // without turning the result false.
    return SameFields(a, b, std::make_index_sequence<BindingOf<T>::kFieldCount>{});
  } else {
    // The condition depends on T, so it stops the build only when Same is instantiated for a type
    // that no branch above handles.
    static_assert(kNoEncoding<T>, "no comparison");
  }
}

// One type of each of the eleven kinds, nested.
Type EveryKind() {
  using namespace types;
  Type generic = MakeGenericType(MakeClassType("App\\Box"), {MakeTemplateType("T"), IntType()});
  // The two fields carry opposite flags, so a flag that was lost or fixed to one value would spoil
  // one of them.
  Type shape = MakeShapeType(
      {ShapeField{"id", IntType(), false}, ShapeField{"tags", MakeArrayType(StringType()), true}},
      true);
  // The second parameter is a default-constructed Type, so an unset type nested in a list has to
  // survive the trip too.
  Type callable = MakeCallableType({MakeNullableType(FloatType()), Type()}, UnknownValue());
  Type both = MakeIntersectionType({MakeClassType("Countable"), MakeClassType("Traversable")});
  return MakeUnionType({generic, shape, callable, both, MakeSimpleType("literal-string")});
}

// Gives fields values that differ from their defaults, because a field dropped on the way comes
// back as its default and is noticed only then. A field added to Symbol needs such a value here as
// well.
symbols::Symbol FullSymbol() {
  symbols::Symbol s;
  s.kind = symbols::SymbolKind::kMethod;
  s.name = "Handle";
  s.fqcn = "App\\Http\\Kernel::Handle";
  s.namespace_name = "App\\Http";
  s.owner_fqcn = "App\\Http\\Kernel";
  s.file = "/srv/app/Kernel.php";
  s.pos = base::Position{3, 9, 40, 200};
  s.set_extends(std::vector<std::string>{"Base"});
  s.set_implements(std::vector<std::string>{"I1", "I2"});
  s.set_used_traits(std::vector<std::string>{"T1"});
  s.mutable_mixins() = {"M"};
  s.mutable_trait_aliases() = {symbols::TraitAlias{"T1", "go", "run"}};
  s.mutable_trait_precedences() = {symbols::TraitPrecedence{"T1", "go", {"T2", "T3"}}};
  s.is_abstract = s.is_final = s.is_static = s.is_readonly = true;
  s.is_write_only = s.is_docblock = true;
  s.visibility = symbols::Visibility::kProtected;
  s.set_visibility = symbols::Visibility::kPrivate;
  s.has_set_visibility = true;
  s.mutable_hooks() = {symbols::PropertyHook{"get", 2, symbols::Visibility::kPrivate, true, "int"}};
  symbols::ParamInfo p;
  p.name = "request";
  p.type = "Request";
  p.type_from_docblock = p.has_default = p.optional = p.variadic = p.by_ref = true;
  p.default_value = "null";
  p.versioned_types = {{"8.0-8.1", "mixed"}, {"8.2", "Request"}};
  p.versioned_default_type = "mixed";
  // A filled parameter followed by a default one shows whether values of the first leak into the
  // second.
  s.params = {p, symbols::ParamInfo{}};
  s.mutable_closure_this() = {{"fn", "Kernel"}};
  s.mutable_param_out() = {{"out", "int"}};
  s.return_type = "Response";
  s.return_type_from_docblock = s.returns_this = true;
  s.returns_receiver_method = "self";
  s.set_const_type("int");
  s.value = "42";
  s.alias = "K";
  s.set_alias_target_fqcn("App\\Http\\Kernel");
  s.set_type_alias_scope("App\\Http\\Kernel");
  s.set_type_alias_definition("array{a: int}");
  s.set_imported_type_alias_source("App\\Types");
  s.set_imported_type_alias_name("Row");
  s.since = "8.1";
  s.set_deprecated_in("8.4");
  s.set_deprecated_detail("use run");
  s.deprecated_from_attribute = true;
  s.set_removed_in("9.0");
  s.doc = symbols::ShareText("/** Handles. */");
  s.mutable_asserts() = {
      phpdoc::AssertTag{phpdoc::AssertKind::kAssertIfFalse, EveryKind(), "x", true}};
  s.mutable_conditional_types() = {
      phpdoc::ConditionalTypeTag{phpdoc::ConditionalKind::kIsNot, types::NullType(), "y"}};
  s.pure = phpdoc::Purity::kImpure;
  s.mutable_taints() = {phpdoc::TaintTag{phpdoc::TaintKind::kSink, "html", "body"}};
  s.mutable_attributes() = {symbols::AttributeRef{"Route", {"'/'", "methods: ['GET']"}}};
  s.mutable_versioned_return_types() = {{"8.0", "mixed"}};
  s.set_versioned_return_default_type("mixed");
  s.has_tentative_return_type = s.has_return_type_will_change = true;
  s.set_array_shape("array{id: int}");
  s.allow_dynamic_properties = true;
  s.mutable_templates() = {
      types::TemplateParam{"T", types::MakeClassType("App\\Model"), types::Variance::kCovariant},
      types::TemplateParam{"U", Type(), types::Variance::kContravariant}};
  s.mutable_generic_extends() = {types::GenericRef{"App\\Base", {EveryKind(), types::IntType()}}};
  s.mutable_generic_implements() = {types::GenericRef{"App\\I", {types::MakeTemplateType("T")}}};
  s.mutable_generic_uses() = {types::GenericRef{"App\\T", {}}};
  // Must come after the names are set, since the lowercase keys are derived from them: owner
  // "App\Http\Kernel" gives "app\http\kernel".
  s.NormalizeKeys();
  return s;
}

class RoundTripTest : public ::testing::TestWithParam<unsigned> {
 protected:
  // Runs before each test, so the registration is repeated within one process.
  void SetUp() override { RegisterTypeNames(); }

  // Uses EXPECT rather than ASSERT because ASSERT can only leave a function returning void; after
  // a failure the caller gets whatever was read so far. The sink and source die on return, so the
  // result must not point into them.
  template <class T>
  T RoundTrip(const T& value) {
    RecordingSink sink;
    Status failed = WriteStream(sink, value, GetParam(), true);
    // A Status is true when it holds an error. The message is evaluated only if the check fails,
    // so a successful Status is never dereferenced.
    EXPECT_FALSE(failed) << failed->message;
    T back{};
    MemorySource source(sink.bytes);
    failed = ReadStream(source, back, true);
    EXPECT_FALSE(failed) << failed->message;
    return back;
  }
};

TEST_P(RoundTripTest, SymbolWithEveryFieldSet) {
  const symbols::Symbol s = FullSymbol();
  symbols::Symbol one_rare;
  one_rare.set_generic_uses(std::vector<types::GenericRef>{types::GenericRef{"App\\T", {}}});
  std::vector<symbols::Symbol> back =
      RoundTrip(std::vector<symbols::Symbol>{s, symbols::Symbol{}, one_rare});
  ASSERT_EQ(back.size(), 3u);
  EXPECT_TRUE(Same(back[0], s));
  EXPECT_TRUE(Same(back[2], one_rare));
  // The rarely set fields are read into a block only for a Symbol that sets one.
  EXPECT_TRUE(back[0].rare);
  EXPECT_FALSE(back[1].rare);
  EXPECT_TRUE(back[2].rare);
  // The comparison sees nested differences.
  symbols::Symbol changed = s;
  // Replaces the int argument with float in a copy. This also shows that the copy's block is its
  // own: if it were shared, s would change along with it and the two would still match.
  changed.mutable_generic_extends()[0].args[1] = types::FloatType();
  EXPECT_FALSE(Same(changed, s));
  EXPECT_EQ(back[0].IdentityKey(), s.IdentityKey());
  EXPECT_EQ(back[0].fqcn_key, s.fqcn_key);
  EXPECT_TRUE(Same(back[1], symbols::Symbol{}));
  // Read over a Symbol whose block holds texts and lists, the stored empty
  // ones clear them (maps keep what they hold).
  symbols::Symbol texts;
  texts.set_deprecated_detail(std::string("use run()"));
  texts.mutable_mixins() = {"App\\Mixin"};
  // Takes each symbol by value, as the read overwrites it.
  for (symbols::Symbol over : {texts, one_rare}) {
    RecordingSink sink;
    ASSERT_FALSE(WriteStream(sink, symbols::Symbol{}, GetParam(), true));
    MemorySource source(sink.bytes);
    ASSERT_FALSE(ReadStream(source, over, true));
    EXPECT_TRUE(Same(over, symbols::Symbol{}));
    // The block itself has to be gone, not merely left with empty contents.
    EXPECT_FALSE(over.rare);
  }
  // Every Symbol starts with the one shared empty doc text.
  ASSERT_NE(back[1].doc, nullptr);
  EXPECT_EQ(*back[1].doc, "");
  EXPECT_EQ(back[1].doc.get(), symbols::Symbol{}.doc.get());
  // Shared symbols, as the indexes hold them.
  std::vector<symbols::SymbolPtr> shared =
      RoundTrip(std::vector<symbols::SymbolPtr>{symbols::Share(FullSymbol()), nullptr});
  ASSERT_EQ(shared.size(), 2u);
  ASSERT_TRUE(shared[0]);
  EXPECT_TRUE(Same(*shared[0], s));
  // A null pointer keeps its place in the list and comes back null.
  EXPECT_FALSE(shared[1]);
}

TEST_P(RoundTripTest, EqualDocTextsOneAfterAnotherReadBackAsOne) {
  std::vector<symbols::Symbol> symbols(4);
  symbols[0].doc = symbols::ShareText("/** class */");
  symbols[1].doc = symbols::ShareText("/** class */");
  symbols[2].doc = symbols::ShareText("/** method */");
  symbols[3].doc = symbols::ShareText("/** class */");
  const std::vector<symbols::Symbol> back = RoundTrip(symbols);
  ASSERT_EQ(back.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(*back[i].doc, *symbols[i].doc) << i;
  // Compares the pointers, not the texts. Symbols 0 and 1 are neighbours with equal text and share
  // one string; symbol 3 has that text too, but symbol 2 stands between, so it gets its own.
  EXPECT_EQ(back[0].doc, back[1].doc);
  EXPECT_NE(back[1].doc, back[2].doc);
  EXPECT_NE(back[2].doc, back[3].doc);
}

TEST_P(RoundTripTest, EdgesIncludesAndTypes) {
  std::vector<symbols::RefEdge> edges = {
      symbols::RefEdge{"App\\A::run", "app\\a::run", symbols::RefKind::kCallsMethod, "/a.php",
                       base::Position{1, 1, 5, 9}},
      symbols::RefEdge{}};
  EXPECT_EQ(RoundTrip(edges), edges);
  includes::IncludeInfo info;
  info.path = "/srv/index.php";
  info.static_includes = {"/srv/a.php", "/srv/b.php"};
  info.dynamic = {includes::UnresolvedInclude{base::Position{2, 2, 10, 30}, "why"},
                  includes::UnresolvedInclude{}};
  info.include_entry_constants = {{"/srv/a.php", {{"ROOT", "/srv"}}}};
  info.exported_constants = {{"version", "1.0"}};
  EXPECT_EQ(RoundTrip(info), info);
  const Type every = EveryKind();
  Type back = RoundTrip(every);
  EXPECT_TRUE(types::TypeEqual(back, every));
  EXPECT_EQ(back.TypeString(), every.TypeString());
  // Checked besides TypeEqual, which alone need not reveal a loaded type whose hash differs.
  EXPECT_EQ(back.Hash(), every.Hash());
}

TEST_P(RoundTripTest, LoadedKeysOutliveTheStreamAndTheReader) {
  symbols::Symbol loaded;
  {
    RecordingSink sink;
    symbols::Symbol s = FullSymbol();
    // The level makes the key differ between the two runs, ending in once0 and once2, so a key
    // left over from one cannot stand in for the other.
    s.fqcn = "Only\\Here\\Once" + std::to_string(GetParam());
    s.NormalizeKeys();
    ASSERT_FALSE(WriteStream(sink, s, GetParam(), true));
    // The bytes and the source live on the heap and are freed at the end of this block, before the
    // keys are looked at.
    auto bytes = std::make_unique<std::vector<uint8_t>>(std::move(sink.bytes));
    auto source = std::make_unique<MemorySource>(*bytes);
    ASSERT_FALSE(ReadStream(*source, loaded, true));
  }
  EXPECT_EQ(std::string(loaded.fqcn_key), "only\\here\\once" + std::to_string(GetParam()));
  EXPECT_EQ(std::string(loaded.name_lower), "handle");
  EXPECT_EQ(std::string(loaded.owner_fqcn_lower), "app\\http\\kernel");
}

// A file's stream is read through a mapping of the file; what is read stays
// once the file and its mapping are gone, and a file cut short under the
// reader fails the read instead of ending the process.
TEST_P(RoundTripTest, FromAFileAndAFileCutShortWhileRead) {
  // Forty copies make the uncompressed stream long enough for the cuts below, which need more than
  // three pages of 4096 bytes.
  const std::vector<symbols::Symbol> symbols(40, FullSymbol());
  RecordingSink sink;
  ASSERT_FALSE(WriteStream(sink, symbols, GetParam(), true));
  // Level and process id keep runs that share the temporary directory from using the same file.
  const std::string path = ::testing::TempDir() + "round_trip_" + std::to_string(GetParam()) + "_" +
                           std::to_string(::getpid());
  // An ASSERT in here leaves only the lambda, not the test. Mode "wb" replaces the whole content,
  // which also restores a file that was cut.
  const auto write_file = [&] {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(sink.bytes.data(), 1, sink.bytes.size(), f), sink.bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
  };
  write_file();
  std::vector<symbols::Symbol> back;
  {
    auto source = OpenFileSource(path);
    ASSERT_TRUE(source) << source.error().message;
    Status failed = ReadStream(**source, back, true);
    ASSERT_FALSE(failed) << failed->message;
  }
  ASSERT_EQ(back.size(), symbols.size());
  EXPECT_TRUE(Same(back[39], symbols[39]));

  // Cut short once reading began, within the first page (whose tail then
  // reads as zeros) or after it (whose pages are gone): the read fails as
  // such. A body read in place is read from the file while decoding.
  if (GetParam() == 0) {
    // With 4096-byte pages, a cut at 5 leaves five bytes of the first page, and a cut at 4101
    // leaves the first page whole and five bytes of the second.
    for (const off_t cut : {off_t{5}, off_t{4096 + 5}}) {
      write_file();
      ASSERT_GT(sink.bytes.size(), 3 * 4096u);
      auto source = OpenFileSource(path);
      ASSERT_TRUE(source) << source.error().message;
      back.clear();
      // The cut is made inside the callback, when the source has already been opened at the file's
      // full length.
      Status failed = ReadStreamWith(**source, true, [&](Reader& r) -> Status {
        if (::truncate(path.c_str(), cut) != 0) return base::Error("truncate failed");
        return r.ReadInto(back);
      });
      ASSERT_TRUE(failed) << cut;
      // The text is checked because a failed truncate call also returns an error and would pass
      // the check above.
      EXPECT_EQ(failed->message, "binser: the file was cut short while it was read") << cut;
    }
  }
  std::remove(path.c_str());
}

// Runs each test above at level 0 and again at level 2; the cuts are tried only at level 0.
INSTANTIATE_TEST_SUITE_P(Levels, RoundTripTest, ::testing::Values(0u, 2u));

}  // namespace
}  // namespace phpq::binser::testing
