// A Symbol with every stored field set, pinned to the exact stream bytes and
// file hash it had when every text, list and map of it was a std::string,
// std::vector or std::map: cache files written before and after the compact
// forms must be the same bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "binser/sources.h"
#include "binser/stream.h"
#include "binser/type_names.h"
#include "symbols/symbol_index.h"
#include "test_support.h"
#include "typecache/records.h"
#include "types/union.h"

namespace phpq::binser::testing {
namespace {

using types::Type;

// A union of App\Box<T> and nullable int, small but deep: writing it passes through union,
// generic, class, template, nullable and simple types. FullSymbol uses it in an assert and in a
// generic argument. The golden stream spells the whole tree out both times and reuses only the
// schema numbers.
Type SomeTypes() {
  using namespace types;
  return MakeUnionType({MakeGenericType(MakeClassType("App\\Box"), {MakeTemplateType("T")}),
                        MakeNullableType(IntType())});
}

// Gives all ten stored fields of a parameter a value, because EveryFieldIsSet walks params[0] as
// well. A field added to the stored ones needs a value here too, or that test reports it by name.
symbols::ParamInfo FullParam() {
  symbols::ParamInfo p;
  p.name = "request";
  p.type = "?Request";
  p.type_from_docblock = p.has_default = p.optional = p.variadic = p.by_ref = true;
  p.default_value = "null";
  // Stored as a map: tag 01, the count 2, then each key with a two-byte length and no tag,
  // followed by its value as a tagged text.
  p.versioned_types = {{"8.0-8.1", "mixed"}, {"8.2", "Request"}};
  p.versioned_default_type = "mixed";
  return p;
}

// Every stored field set to something other than its default, texts long
// enough to leave the inline buffer of a std::string.
symbols::Symbol FullSymbol() {
  symbols::Symbol s;
  // Written as 07 08: tag 07 for a one-byte value, then the enumerator's number. Renumbering
  // SymbolKind would therefore change the golden bytes.
  s.kind = symbols::SymbolKind::kMethod;
  s.name = "handleRequestNow";
  s.fqcn = "App\\Http\\Kernel::handleRequestNow";
  s.namespace_name = "App\\Http";
  s.owner_fqcn = "App\\Http\\Kernel";
  s.file = "/srv/app/src/Http/Kernel.php";
  // In schema order these are start_line, end_line, start_pos and end_pos. Each is written as tag
  // 05 and four bytes, low byte first, so 200 becomes 05 c8 00 00 00. The four values differ, so
  // swapped fields would show in the stream.
  s.pos = base::Position{3, 9, 40, 200};
  s.set_extends(std::vector<std::string>{"App\\Http\\BaseKernel"});
  // A list keeps the order given here, I1 first, unlike the maps below. Its elements carry a
  // four-byte length but no tag of their own.
  s.set_implements(std::vector<std::string>{"I1", "App\\Contracts\\Kernel"});
  s.set_used_traits(std::vector<std::string>{"T1"});
  s.mutable_mixins() = {"M"};
  s.mutable_trait_aliases() = {symbols::TraitAlias{"T1", "go", "run"}};
  s.mutable_trait_precedences() = {symbols::TraitPrecedence{"T1", "go", {"T2", "T3"}}};
  s.is_abstract = s.is_final = s.is_static = s.is_readonly = true;
  s.is_write_only = s.is_docblock = true;
  s.visibility = symbols::Visibility::kProtected;
  // Despite its name this is a stored field, written right after visibility, and not a setter like
  // the set_ calls around it.
  s.set_visibility = symbols::Visibility::kPrivate;
  s.has_set_visibility = true;
  // The values are name, body_kind, visibility, has_visibility and body_type. Both the 2 and
  // kPrivate appear in the stream as 07 02.
  s.mutable_hooks() = {symbols::PropertyHook{"get", 2, symbols::Visibility::kPrivate, true, "int"}};
  // The second parameter stays at its defaults, which pins how empty texts, false flags and an
  // empty map look inside a record that is itself an element of a list.
  s.params = {FullParam(), symbols::ParamInfo{}};
  // The keys are given out of order on purpose of coverage: the stream holds "callback" before
  // "fn". A compact map has to write its entries sorted by key, not in the order they were
  // assigned, to match the golden bytes.
  s.mutable_closure_this() = {{"fn", "Kernel"}, {"callback", "App\\Http\\Kernel"}};
  s.mutable_param_out() = {{"out", "int"}};
  s.return_type = "App\\Http\\Response|null";
  s.return_type_from_docblock = s.returns_this = true;
  s.returns_receiver_method = "self";
  s.set_const_type("int");
  s.value = "42";
  s.alias = "K";
  s.set_import_kind("function");
  s.set_alias_target_fqcn("App\\Http\\Kernel");
  s.set_type_alias_scope("App\\Http\\Kernel");
  s.set_type_alias_definition("array{a: int, b: list<string>}");
  s.set_imported_type_alias_source("App\\Types");
  s.set_imported_type_alias_name("Row");
  s.since = "8.1";
  s.set_deprecated_in("8.4");
  s.set_deprecated_detail("use run() instead, it is faster");
  s.deprecated_from_attribute = true;
  s.set_removed_in("9.0");
  // The text is held through a shared handle, but the stream shows nothing of that: it is written
  // as an ordinary text, tag 03, length 15 and the characters.
  s.doc = symbols::ShareText("/** Handles. */");
  // The type inside the tag is written as 0e, its registered name, and then its record. That is
  // why the stream test has to register the type names first.
  s.mutable_asserts() = {
      phpdoc::AssertTag{phpdoc::AssertKind::kAssertIfFalse, SomeTypes(), "x", true}};
  // The null type has no record of its own: it is written as a SimpleType whose name is "null".
  s.mutable_conditional_types() = {
      phpdoc::ConditionalTypeTag{phpdoc::ConditionalKind::kIsNot, types::NullType(), "y"}};
  s.pure = phpdoc::Purity::kImpure;
  s.mutable_taints() = {phpdoc::TaintTag{phpdoc::TaintKind::kSink, "html", "body"}};
  // The inner quotes belong to the argument text, so the first argument is three bytes long, 27 2f
  // 27.
  s.mutable_attributes() = {symbols::AttributeRef{"Route", {"'/'", "methods: ['GET']"}}};
  s.mutable_versioned_return_types() = {{"8.0", "mixed"}};
  s.set_versioned_return_default_type("mixed");
  s.has_tentative_return_type = s.has_return_type_will_change = true;
  s.set_array_shape("array{id: int}");
  s.allow_dynamic_properties = true;
  s.mutable_templates() = {
      types::TemplateParam{"T", types::MakeClassType("App\\Model"), types::Variance::kCovariant}};
  // Arguments of different types share one list, so it is written with tag 02 and each element
  // names its own type: here UnionType, then SimpleType.
  s.mutable_generic_extends() = {types::GenericRef{"App\\Base", {SomeTypes(), types::IntType()}}};
  s.mutable_generic_implements() = {types::GenericRef{"App\\I", {types::MakeTemplateType("T")}}};
  // A generic reference without arguments still writes its list, as tag 02 and a count of zero.
  s.mutable_generic_uses() = {types::GenericRef{"App\\T", {}}};
  // Must come after the names are assigned. It fills the four lower-case keys that close the
  // record, for example "app\http\kernel::handlerequestnow" from fqcn. Without it those fields
  // would stay empty and both tests would fail.
  s.NormalizeKeys();
  return s;
}

// Whether a stored field holds something other than its default.
template <class T>
bool IsSet(const T& v) {
  // The chain has to be if constexpr: a branch that does not fit T is discarded, so a call such as
  // v.empty() is never compiled for a type that lacks it.
  if constexpr (std::is_same_v<T, bool>) {
    return v;
  } else if constexpr (requires { v.empty(); }) {
    return !v.empty();
  } else if constexpr (requires { v.has_value(); }) {
    return v.has_value();
  } else if constexpr (requires { v == nullptr; }) {
    // A pointer counts as set only if what it points to is not empty either. A handle to an empty
    // text would otherwise pass as a filled field.
    return v != nullptr && !v->empty();
  } else {
    // Enums end up here, where T{} is the enumerator with value zero. A field of enum type in
    // FullSymbol therefore needs a value whose number is not zero.
    return v != T{};
  }
}

// Gives the digits without spaces, as kGoldenBytes has them. Within this unnamed namespace it
// hides the Hex of test_support.h, which puts a space between bytes and would not match.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  // Two digits and the terminating zero that snprintf adds.
  char buf[3];
  for (uint8_t b : bytes) {
    // The zero padding keeps two digits for each byte: 0x0d gives "0d", not "d".
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

// Level 0 leaves the body uncompressed, so the pinned bytes depend on the encoding alone and not
// on what a compressor makes of it. Strict mode turns a missing field key or type name into an
// error.
std::vector<uint8_t> Encode(const std::vector<symbols::Symbol>& symbols) {
  RecordingSink sink;
  // A Status is true when it holds an error. Reading failed->message is fine here because gtest
  // evaluates the streamed text only when the expectation fails.
  Status failed = WriteStream(sink, symbols, 0, true);
  EXPECT_FALSE(failed) << failed->message;
  // The move is needed: bytes is a member of a local object, which a plain return would copy.
  return std::move(sink.bytes);
}

// Written by the encoding of std::string, std::vector and std::map members.
constexpr std::string_view kGoldenBytes =
    "89424c5a800daa0600000100060053796d626f6c400004006b696e6404006e616d6504006671636e09006e61"
    "6d6573706163650a006f776e65725f6671636e040066696c650300706f730700657874656e64730a00696d70"
    "6c656d656e74730b00757365645f74726169747306006d6978696e730d0074726169745f616c696173657311"
    "0074726169745f707265636564656e6365730b0069735f6162737472616374080069735f66696e616c090069"
    "735f7374617469630b0069735f726561646f6e6c790d0069735f77726974655f6f6e6c790b0069735f646f63"
    "626c6f636b0a007669736962696c6974790e007365745f7669736962696c69747912006861735f7365745f76"
    "69736962696c6974790500686f6f6b730600706172616d730c00636c6f737572655f74686973090070617261"
    "6d5f6f75740b0072657475726e5f74797065190072657475726e5f747970655f66726f6d5f646f63626c6f63"
    "6b0c0072657475726e735f74686973170072657475726e735f72656365697665725f6d6574686f640a00636f"
    "6e73745f74797065050076616c75650500616c6961730b00696d706f72745f6b696e641100616c6961735f74"
    "61726765745f6671636e1000747970655f616c6961735f73636f70651500747970655f616c6961735f646566"
    "696e6974696f6e1a00696d706f727465645f747970655f616c6961735f736f757263651800696d706f727465"
    "645f747970655f616c6961735f6e616d65050073696e63650d00646570726563617465645f696e1100646570"
    "726563617465645f64657461696c1900646570726563617465645f66726f6d5f6174747269627574650a0072"
    "656d6f7665645f696e0300646f630700617373657274731100636f6e646974696f6e616c5f74797065730400"
    "7075726506007461696e74730a0061747472696275746573160076657273696f6e65645f72657475726e5f74"
    "797065731d0076657273696f6e65645f72657475726e5f64656661756c745f7479706519006861735f74656e"
    "7461746976655f72657475726e5f747970651b006861735f72657475726e5f747970655f77696c6c5f636861"
    "6e67650b0061727261795f73686170651800616c6c6f775f64796e616d69635f70726f706572746965730900"
    "74656d706c617465730f0067656e657269635f657874656e6473120067656e657269635f696d706c656d656e"
    "74730c0067656e657269635f7573657308006671636e5f6b65790f006e616d6573706163655f6c6f7765720a"
    "006e616d655f6c6f77657210006f776e65725f6671636e5f6c6f77657202000800506f736974696f6e04000a"
    "0073746172745f6c696e650800656e645f6c696e65090073746172745f706f730700656e645f706f7303000a"
    "005472616974416c69617303000a0074726169745f6671636e0d006f726967696e616c5f6e616d650a00616c"
    "6961735f6e616d6504000f005472616974507265636564656e636503000a0074726169745f6671636e0b006d"
    "6574686f645f6e616d650f006578636c756465645f74726169747305000c0050726f7065727479486f6f6b05"
    "0004006e616d650900626f64795f6b696e640a007669736962696c6974790e006861735f7669736962696c69"
    "74790900626f64795f7479706506000900506172616d496e666f0a0004006e616d6504007479706512007479"
    "70655f66726f6d5f646f63626c6f636b0b006861735f64656661756c740d0064656661756c745f76616c7565"
    "08006f7074696f6e616c0f0076657273696f6e65645f7479706573160076657273696f6e65645f6465666175"
    "6c745f7479706508007661726961646963060062795f72656607000900417373657274546167040004006b69"
    "6e6404007479706508007661726961626c6507006e65676174656408000900556e696f6e5479706501000500"
    "747970657309000b0047656e657269635479706502000400626173650400617267730a000900436c61737354"
    "797065010004006671636e0b000c0054656d706c61746554797065010004006e616d650c000c004e756c6c61"
    "626c655479706501000500696e6e65720d000a0053696d706c6554797065010004006e616d650e001200436f"
    "6e646974696f6e616c54797065546167030004006b696e6404007479706508007661726961626c650f000800"
    "5461696e74546167030004006b696e6404007479706508007661726961626c6510000c004174747269627574"
    "65526566020004006e616d6504006172677311000d0054656d706c617465506172616d030004006e616d6505"
    "00626f756e64080076617269616e636512000a0047656e65726963526566020004006671636e040061726773"
    "100c0100020000000708031000000068616e646c65526571756573744e6f7703210000004170705c48747470"
    "5c4b65726e656c3a3a68616e646c65526571756573744e6f7703080000004170705c48747470030f00000041"
    "70705c487474705c4b65726e656c031c0000002f7372762f6170702f7372632f487474702f4b65726e656c2e"
    "7068700c020005030000000509000000052800000005c8000000100301000000130000004170705c48747470"
    "5c426173654b65726e656c100302000000020000004931140000004170705c436f6e7472616374735c4b6572"
    "6e656c100301000000020000005431100301000000010000004d100c03000100000003020000005431030200"
    "0000676f030300000072756e100c040001000000030200000054310302000000676f10030200000002000000"
    "54320200000054330a010a010a010a010a010a01070107020a01100c05000100000003030000006765740702"
    "07020a010303000000696e74100c06000200000003070000007265717565737403080000003f526571756573"
    "740a010a0103040000006e756c6c0a0101020000000700382e302d382e3103050000006d697865640300382e"
    "3203070000005265717565737403050000006d697865640a010a01030000000003000000000a000a00030000"
    "00000a00010000000003000000000a000a000102000000080063616c6c6261636b030f0000004170705c4874"
    "74705c4b65726e656c0200666e03060000004b65726e656c010100000003006f75740303000000696e740316"
    "0000004170705c487474705c526573706f6e73657c6e756c6c0a010a01030400000073656c66030300000069"
    "6e740302000000343203010000004b030800000066756e6374696f6e030f0000004170705c487474705c4b65"
    "726e656c030f0000004170705c487474705c4b65726e656c031e00000061727261797b613a20696e742c2062"
    "3a206c6973743c737472696e673e7d03090000004170705c54797065730303000000526f770303000000382e"
    "310303000000382e34031f0000007573652072756e282920696e73746561642c206974206973206661737465"
    "720a010303000000392e30030f0000002f2a2a2048616e646c65732e202a2f100c07000100000007020e0309"
    "000000556e696f6e547970650c080002020000000e030b00000047656e65726963547970650c09000e030900"
    "0000436c617373547970650c0a0003070000004170705c426f7802010000000e030c00000054656d706c6174"
    "65547970650c0b000301000000540e030c0000004e756c6c61626c65547970650c0c000e030a00000053696d"
    "706c65547970650c0d000303000000696e740301000000780a01100c0e000100000007010e030a0000005369"
    "6d706c65547970650c0d0003040000006e756c6c0301000000790502000000100c0f00010000000701030400"
    "000068746d6c0304000000626f6479100c1000010000000305000000526f7574651003020000000300000027"
    "2f27100000006d6574686f64733a205b27474554275d01010000000300382e3003050000006d697865640305"
    "0000006d697865640a010a01030e00000061727261797b69643a20696e747d0a01100c110001000000030100"
    "0000540e0309000000436c617373547970650c0a0003090000004170705c4d6f64656c0501000000100c1200"
    "0100000003080000004170705c4261736502020000000e0309000000556e696f6e547970650c080002020000"
    "000e030b00000047656e65726963547970650c09000e0309000000436c617373547970650c0a000307000000"
    "4170705c426f7802010000000e030c00000054656d706c617465547970650c0b000301000000540e030c0000"
    "004e756c6c61626c65547970650c0c000e030a00000053696d706c65547970650c0d000303000000696e740e"
    "030a00000053696d706c65547970650c0d000303000000696e74100c12000100000003050000004170705c49"
    "02010000000e030c00000054656d706c617465547970650c0b00030100000054100c12000100000003050000"
    "004170705c54020000000003210000006170705c687474705c6b65726e656c3a3a68616e646c657265717565"
    "73746e6f7703080000006170705c68747470031000000068616e646c65726571756573746e6f77030f000000"
    "6170705c687474705c6b65726e656c0702030000000003000000000300000000030000000003000000000b10"
    "0300000000100300000000100300000000100300000000100c030000000000100c0400000000000a000a000a"
    "000a000a000a00070007000a00100c050000000000100c060000000000010000000001000000000300000000"
    "0a000a0003000000000300000000030000000003000000000300000000030000000003000000000300000000"
    "030000000003000000000300000000030000000003000000000a0003000000000300000000100c0700000000"
    "00100c0e00000000000500000000100c0f0000000000100c100000000000010000000003000000000a000a00"
    "03000000000a00100c110000000000100c120000000000100c120000000000100c1200000000000300000000"
    "030000000003000000000300000000";
// FileSymbolsHash of the same two symbols, the filled one and then the default one. It is pinned
// on its own because equal stream bytes say nothing about how the hash walks the members.
constexpr uint64_t kGoldenHash = 13326659958358923672ULL;

// Guards the golden test below: a field left at its default in FullSymbol would have only its
// empty form covered for filled symbols. The failure message carries the member's name.
TEST(SymbolBytesTest, EveryFieldIsSet) {
  const symbols::Symbol s = FullSymbol();
  ForEachField(s, [](const FieldName& field, const auto& value) {
    EXPECT_TRUE(IsSet(value)) << field.member;
  });
  // The pass above sees params only as a list that is not empty, so the fields of the parameter
  // need a pass of their own.
  ForEachField(s.params[0], [](const FieldName& field, const auto& value) {
    EXPECT_TRUE(IsSet(value)) << field.member;
  });
}

TEST(SymbolBytesTest, StreamAndHashAreThoseOfTheStandardMembers) {
  RegisterTypeNames();
  // The default symbol pins the empty forms. An empty list of records, for example, still names
  // its schema: 10 0c 03 00 and a count of zero for the trait aliases.
  const std::vector<symbols::Symbol> symbols = {FullSymbol(), symbols::Symbol{}};
  const std::vector<uint8_t> bytes = Encode(symbols);
  // Hashes freshly built symbols rather than those just encoded, so the value rests on the
  // contents and not on particular objects.
  const uint64_t hash =
      symbols::FileSymbolsHash({symbols::Share(FullSymbol()), symbols::Share(symbols::Symbol{})});
  // Setting this variable, even to an empty value, prints the actual bytes and hash before the
  // comparisons. They can then replace the constants when the format is changed deliberately.
  if (std::getenv("PHPQ_PRINT_GOLDEN") != nullptr) {
    std::printf("bytes %s\nhash %llu\n", Hex(bytes).c_str(), static_cast<unsigned long long>(hash));
  }
  EXPECT_EQ(Hex(bytes), kGoldenBytes);
  EXPECT_EQ(hash, kGoldenHash);

  // What is read back writes the same bytes again.
  std::vector<symbols::Symbol> back;
  MemorySource source(bytes);
  Status failed = ReadStream(source, back, true);
  ASSERT_FALSE(failed) << failed->message;
  // Has to be an ASSERT: the lines below index back[0] and back[1].
  ASSERT_EQ(back.size(), 2u);
  // Comparing the rewritten bytes checks every stored field at once, without needing an equality
  // operator on Symbol.
  EXPECT_EQ(Hex(Encode(back)), kGoldenBytes);
  EXPECT_EQ(back[0].IdentityKey(), symbols[0].IdentityKey());
  // Taking the hash from the symbols read back shows that the stream keeps whatever the hash
  // depends on.
  EXPECT_EQ(symbols::FileSymbolsHash({std::make_shared<const symbols::Symbol>(back[0]),
                                      std::make_shared<const symbols::Symbol>(back[1])}),
            kGoldenHash);
}

}  // namespace
}  // namespace phpq::binser::testing
