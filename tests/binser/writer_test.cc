/*
 * Pins the stream format byte by byte and checks how the writer behaves around its buffer, its
 * sink and its registries. Most tests encode a small value into a RecordingSink and compare the
 * hex: a five-byte header, a schema table, then the tagged value. Others drive Writer directly,
 * which writes no header, and look at the size of each sink call. Type names and custom codecs
 * live in process-wide tables, so the tests restore or guard what they change there.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binser/sources.h"
#include "binser/stream.h"
#include "binser/type_names.h"
#include "test_support.h"
#include "typecache/records.h"

namespace phpq::binser {
namespace testing {

// The 64-bit members make each field nine bytes, tag 04 and eight bytes of value. The record is
// registered as "Position", and that name, not the C++ one, goes into the schema table.
struct Position64 {
  int64_t start_line = 0, end_line = 0, start_pos = 0, end_pos = 0;
};
#define POSITION64_FIELDS(X)  \
  X(start_line, "start_line") \
  X(end_line, "end_line")     \
  X(start_pos, "start_pos")   \
  X(end_pos, "end_pos")

struct Pt {
  int32_t x = 0;
};
#define PT_FIELDS(X) X(x, "x")

// A record without fields still gets a schema entry, with a field count of zero, and its value is
// just 0c and the schema number.
struct Empty {};
#define EMPTY_FIELDS(X)

// Reaches Pt both directly and through a list, to show that one schema entry serves both. Numbers
// follow first use: Nest is 1, Pt is 2.
struct Nest {
  Pt a;
  std::vector<Pt> b;
};
#define NEST_FIELDS(X) \
  X(a, "a")            \
  X(b, "b")

struct Unkeyed {
  int32_t count = 0;
};
#define UNKEYED_FIELDS(X) X(count, "")

// An enum is written by the width of its underlying type, so this one takes tag 07 and one byte,
// as an int8_t does.
enum class Small : uint8_t { kThree = 3 };

}  // namespace testing

PHPQ_BINSER_RECORD(testing::Position64, "Position", POSITION64_FIELDS);
PHPQ_BINSER_RECORD(testing::Pt, "Pt", PT_FIELDS);
PHPQ_BINSER_RECORD(testing::Empty, "Empty", EMPTY_FIELDS);
PHPQ_BINSER_RECORD(testing::Nest, "Nest", NEST_FIELDS);
PHPQ_BINSER_RECORD(testing::Unkeyed, "Unkeyed", UNKEYED_FIELDS);

namespace testing {
namespace {

// The schema table is present even when the value holds no record: tag 0d and a length of zero.
constexpr char kNoSchemas[] = "0d 00 00 00 00";
// Schema table with the one entry of Pt (ID 1).
constexpr char kPtSchema[] = "0d 0b 00 00 00 01 00 02 00 50 74 01 00 01 00 78";

template <class T>
std::vector<uint8_t> Stream(const T& value, unsigned level = 0, bool strict = true) {
  RecordingSink sink;
  Status failed = WriteStream(sink, value, level, strict);
  EXPECT_FALSE(failed) << failed->message;
  return sink.bytes;
}

// The stream after its header, in hex.
template <class T>
std::string Body(const T& value) {
  // Checks the header once for all callers and cuts it off, so the expected texts start at the
  // schema table. The last header byte is 80 because the level is 0.
  std::vector<uint8_t> bytes = Stream(value);
  EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5)), "89 42 4c 5a 80");
  return Hex(bytes, 5);
}

std::string Join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out.push_back(' ');
    out += p;
  }
  return out;
}

class WriterTest : public ::testing::Test {
 protected:
  // Runs before each test, so a test that clears the names and stops early does not break the next
  // one.
  void SetUp() override { RegisterTypeNames(); }
};

TEST_F(WriterTest, WorkedExampleIsByteExact) {
  std::vector<uint8_t> bytes = Stream(Position64{1, 2, 10, 20});
  // 5 bytes of header, 61 of schema table, 3 for the record's tag and number, and 4 fields of 9
  // bytes make 105. The table's length, 0x38 or 56, does not count its own tag and length bytes.
  ASSERT_EQ(bytes.size(), 105u);
  EXPECT_EQ(Hex(bytes), Join({"89 42 4c 5a 80", "0d 38 00 00 00", "01 00 08 00", HexOf("Position"),
                              "04 00", "0a 00", HexOf("start_line"), "08 00", HexOf("end_line"),
                              "09 00", HexOf("start_pos"), "07 00", HexOf("end_pos"), "0c 01 00",
                              "04 01 00 00 00 00 00 00 00", "04 02 00 00 00 00 00 00 00",
                              "04 0a 00 00 00 00 00 00 00", "04 14 00 00 00 00 00 00 00"}));
}

// Lists come in two forms. Tag 10 states the element tag once and then packs bare elements; tag 02
// lets each element carry its own tag, which lists of pointers, lists, maybe-absent values or
// types need.
TEST_F(WriterTest, ValuesGetTheirTags) {
  const std::string simple_schema =
      Join({"0d 16 00 00 00 01 00 0a 00", HexOf("SimpleType"), "01 00 04 00", HexOf("name")});
  const std::string simple_int =
      Join({"0e 03 0a 00 00 00", HexOf("SimpleType"), "0c 01 00 03 03 00 00 00", HexOf("int")});
  auto pt = std::make_shared<Pt>(Pt{7});
  struct Case {
    const char* what;
    std::string body;
    std::string want;
  } cases[] = {
      {"absent root", Body(std::optional<int32_t>()), Join({kNoSchemas, "0b"})},
      {"bool", Body(true), Join({kNoSchemas, "0a 01"})},
      {"int8", Body(int8_t{-1}), Join({kNoSchemas, "07 ff"})},
      {"uint16", Body(uint16_t{0x0102}), Join({kNoSchemas, "06 02 01"})},
      {"int32", Body(int32_t{-2}), Join({kNoSchemas, "05 fe ff ff ff"})},
      {"uint64", Body(uint64_t{1}), Join({kNoSchemas, "04 01 00 00 00 00 00 00 00"})},
      {"enum by width", Body(Small::kThree), Join({kNoSchemas, "07 03"})},
      {"double", Body(1.0), Join({kNoSchemas, "08 00 00 00 00 00 00 f0 3f"})},
      {"float", Body(1.0f), Join({kNoSchemas, "09 00 00 80 3f"})},
      {"text", Body(std::string("ab")), Join({kNoSchemas, "03 02 00 00 00 61 62"})},
      {"empty text view", Body(std::string_view()), Join({kNoSchemas, "03 00 00 00 00"})},
      {"empty bytes", Body(std::vector<uint8_t>()), Join({kNoSchemas, "0f 00 00 00 00"})},
      {"bytes", Body(std::vector<uint8_t>{1, 2}), Join({kNoSchemas, "0f 02 00 00 00 01 02"})},
      {"absent bytes", Body(std::optional<std::vector<uint8_t>>()), Join({kNoSchemas, "0b"})},
      {"int32 list", Body(std::vector<int32_t>{1, -1}),
       Join({kNoSchemas, "10 05 02 00 00 00 01 00 00 00 ff ff ff ff"})},
      {"text list", Body(std::vector<std::string>{"a"}),
       Join({kNoSchemas, "10 03 01 00 00 00 01 00 00 00 61"})},
      {"bool list", Body(std::vector<bool>{true, false}),
       Join({kNoSchemas, "10 0a 02 00 00 00 01 00"})},
      {"absent list", Body(std::optional<std::vector<int32_t>>()), Join({kNoSchemas, "0b"})},
      {"present empty list", Body(std::optional<std::vector<int32_t>>(std::vector<int32_t>())),
       Join({kNoSchemas, "10 05 00 00 00 00"})},
      {"empty record list registers its schema", Body(std::vector<Pt>()),
       Join({kPtSchema, "10 0c 01 00 00 00 00 00"})},
      {"record list", Body(std::vector<Pt>{Pt{7}}),
       Join({kPtSchema, "10 0c 01 00 01 00 00 00 05 07 00 00 00"})},
      {"list of pointers", Body(std::vector<std::shared_ptr<Pt>>{pt, nullptr}),
       Join({kPtSchema, "02 02 00 00 00 0c 01 00 05 07 00 00 00 0b"})},
      {"list of lists", Body(std::vector<std::vector<int8_t>>{{1}}),
       Join({kNoSchemas, "02 01 00 00 00 10 07 01 00 00 00 01"})},
      {"map", Body(std::map<std::string, int32_t>{{"a", 1}}),
       Join({kNoSchemas, "01 01 00 00 00 01 00 61 05 01 00 00 00"})},
      {"record", Body(Pt{7}), Join({kPtSchema, "0c 01 00 05 07 00 00 00"})},
      {"record without fields", Body(Empty{}),
       Join({"0d 0b 00 00 00 01 00 05 00", HexOf("Empty"), "00 00", "0c 01 00"})},
      {"one schema at every depth", Body(Nest{Pt{1}, {Pt{2}}}),
       Join({"0d 1b 00 00 00 01 00 04 00", HexOf("Nest"), "02 00 01 00 61 01 00 62",
             "02 00 02 00 50 74 01 00 01 00 78", "0c 01 00 0c 02 00 05 01 00 00 00",
             "10 0c 02 00 01 00 00 00 05 02 00 00 00"})},
      {"absent type", Body(types::Type()), Join({kNoSchemas, "0b"})},
      {"type", Body(types::MakeSimpleType("int")), Join({simple_schema, simple_int})},
      {"list of types", Body(std::vector<types::Type>{types::MakeSimpleType("int")}),
       Join({simple_schema, "02 01 00 00 00", simple_int})},
  };
  // The label tells which case failed, and EXPECT lets the remaining cases run.
  for (const Case& c : cases) EXPECT_EQ(c.body, c.want) << c.what;
}

TEST_F(WriterTest, CompressedStreamHasModeAndFrame) {
  std::vector<uint8_t> bytes = Stream(std::vector<std::string>(1000, "abc"), 2);
  ASSERT_GT(bytes.size(), 9u);
  // The mode byte is 0x80 with the level in the low seven bits, so level 2 gives 82.
  EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5)), "89 42 4c 5a 82");
  // A zstd frame opens with its magic number.
  EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin() + 5, bytes.begin() + 9)), "28 b5 2f fd");
  // Uncompressed, the thousand texts would take 7000 bytes: four of length and three of text each.
  EXPECT_LT(bytes.size(), 1000u);
  // Equal input, equal bytes.
  EXPECT_EQ(bytes, Stream(std::vector<std::string>(1000, "abc"), 2));
}

TEST_F(WriterTest, LevelAboveSevenBitsIsRefused) {
  RecordingSink sink;
  // 128 needs an eighth bit, which the mode byte has no room for. The refusal comes before the
  // header, so the sink receives nothing.
  Status failed = WriteStream(sink, 1, 128, true);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(sink.bytes.empty());
}

// The first 5 bytes are the tag 0f and the length, not a stream header. With 65535 bytes they do
// not fit into the 65536-byte buffer together with the data, so they go out first; the data and
// the extra byte then fill the buffer exactly. With 65536 bytes the data bypasses the buffer and
// the extra byte goes out alone in Flush.
TEST_F(WriterTest, ByteListsBelowTheBufferAreBufferedLargerOnesGoStraight) {
  for (size_t size : {size_t{65535}, size_t{65536}}) {
    RecordingSink sink;
    Writer writer(&sink, true);
    writer.Encode(std::vector<uint8_t>(size, 0xAB));
    writer.WriteByte(0x01);
    ASSERT_FALSE(writer.Flush());
    if (size == 65535) {
      EXPECT_EQ(sink.sizes, (std::vector<size_t>{5, 65536}));
    } else {
      EXPECT_EQ(sink.sizes, (std::vector<size_t>{5, 65536, 1}));
    }
    EXPECT_EQ(sink.bytes.size(), 5 + size + 1);
  }
}

TEST_F(WriterTest, LongTextFillsTheBufferBeforeEachFlush) {
  std::string text(200000, 'x');
  // The letters repeat every 26 bytes, which does not divide 65536, so swapped or repeated chunks
  // would change the text.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  RecordingSink sink;
  Writer writer(&sink, true);
  writer.WriteByte(0x07);
  writer.Encode(text);
  ASSERT_FALSE(writer.Flush());
  ASSERT_GE(sink.sizes.size(), 4u);
  // Text is split to fill the buffer, unlike a byte list. The total is 1 + 5 + 200000 bytes: three
  // full writes and a last one of 3398, which this loop leaves out.
  for (size_t i = 0; i + 1 < sink.sizes.size(); ++i) EXPECT_EQ(sink.sizes[i], 65536u);
  const uint32_t size = static_cast<uint32_t>(text.size());
  std::string want = "\x07\x03";
  want.append(reinterpret_cast<const char*>(&size), 4).append(text);
  EXPECT_EQ(std::string(sink.bytes.begin(), sink.bytes.end()), want);
}

TEST_F(WriterTest, SinkIsNotCalledAfterItFailed) {
  RecordingSink sink;
  sink.fail_from_call = 1;
  Writer writer(&sink, true);
  // Larger than the buffer, so the sink is called, and refuses, during Encode. Encode reports
  // nothing itself; the error is kept until Flush.
  writer.Encode(std::vector<uint8_t>(70000));
  Status first = writer.Flush();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->message, "sink refused");
  const int calls = sink.calls;
  writer.Encode(std::string(100000, 'x'));
  EXPECT_TRUE(writer.Flush());
  // RecordingSink counts refused calls too, so an unchanged count proves that the second Encode,
  // also larger than the buffer, never reached it.
  EXPECT_EQ(sink.calls, calls);
}

TEST_F(WriterTest, StrictModeRefusesFieldsWithoutKeys) {
  RecordingSink strict_sink;
  Status failed = WriteStream(strict_sink, Unkeyed{5}, 0, true);
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->message.find("count"), std::string::npos) << failed->message;
  EXPECT_NE(failed->message.find("Unkeyed"), std::string::npos) << failed->message;
  // Only the header got out; the error stops the schema table and the value from following.
  EXPECT_EQ(strict_sink.bytes.size(), 5u);
  // Without strict the member's own name is stored.
  RecordingSink loose_sink;
  ASSERT_FALSE(WriteStream(loose_sink, Unkeyed{5}, 0, false));
  EXPECT_NE(Hex(loose_sink.bytes).find(HexOf("count")), std::string::npos);
}

TEST_F(WriterTest, UnregisteredTypeFailsStrictlyAndLeavesOnlyTheHeader) {
  ClearTypeNamesForTest();
  // Both modes are tried because the header must be the only output whether the body is compressed
  // or not.
  for (unsigned level : {0u, 2u}) {
    RecordingSink sink;
    Status failed =
        WriteStream(sink, std::vector<types::Type>{types::MakeClassType("A")}, level, true);
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->message.find("ClassType"), std::string::npos) << failed->message;
    EXPECT_EQ(sink.bytes.size(), 5u);
  }
  RecordingSink loose;
  EXPECT_FALSE(WriteStream(loose, types::MakeClassType("A"), 0, false));
  EXPECT_NE(Hex(loose.bytes).find(HexOf("ClassType")), std::string::npos);
  // Puts back what the first line cleared, for tests that run later in this process without the
  // fixture.
  RegisterTypeNames();
}

// CodedA, CodedB and CodedC are alike on purpose: codecs are registered by type, so only the type
// tells their tags apart.
struct CodedA {
  int v = 0;
};
struct CodedB {
  int v = 0;
};
struct CodedC {
  int v = 0;
};
struct CodedRead {
  int64_t n = 0;
  std::string text;
};

}  // namespace
}  // namespace testing

PHPQ_BINSER_CUSTOM_CODEC(testing::CodedA);
PHPQ_BINSER_CUSTOM_CODEC(testing::CodedB);
PHPQ_BINSER_CUSTOM_CODEC(testing::CodedC);
PHPQ_BINSER_CUSTOM_CODEC(testing::CodedRead);

namespace testing {
namespace {

// The tag is known only once RegisterCodec has returned, yet the write function needs it. It
// therefore reads the tag through tag_out at encoding time, and the pointer must stay valid as
// long as the codec is used. The read function starts after the tag and takes just the value byte.
template <class T>
uint8_t RegisterByteCodec(uint8_t* tag_out) {
  return RegisterCodec<T>(
      [tag_out](PrimitiveWriter& w, const T& value) -> Status {
        w.WriteByte(*tag_out);
        w.WriteByte(static_cast<uint8_t>(value.v));
        return std::nullopt;
      },
      [](PrimitiveReader& r, uint8_t, T& value) -> Status {
        auto b = r.ReadByte();
        if (!b) return b.error();
        value.v = *b;
        return std::nullopt;
      });
}

TEST_F(WriterTest, CustomCodecsGetTagsInRegistrationOrder) {
  static uint8_t tags[3];
  // Registering again would hand out new tags, so a repeated run in the same process must reuse
  // the first ones. The tags are static because the codecs keep pointers to them.
  static bool registered = false;
  if (!registered) {
    tags[0] = RegisterByteCodec<CodedA>(&tags[0]);
    tags[1] = RegisterByteCodec<CodedB>(&tags[1]);
    tags[2] = RegisterByteCodec<CodedC>(&tags[2]);
    registered = true;
  }
  EXPECT_EQ(tags[0], 0x20);
  EXPECT_EQ(tags[1], 0x21);
  EXPECT_EQ(tags[2], 0x22);
  EXPECT_EQ(Body(std::vector<CodedB>{CodedB{9}}), Join({kNoSchemas, "02 01 00 00 00 21 09"}));
  EXPECT_EQ(Body(CodedC{1}), Join({kNoSchemas, "22 01"}));
}

// After the test above, so its tags stay 0x20 to 0x22 in a whole run.
TEST_F(WriterTest, CustomCodecsDecodeTheirOwnTargetsOnly) {
  // Being static, tag can be used in the write function without a capture; it is read only when a
  // value is encoded, after the initialization is complete.
  static const uint8_t tag = RegisterCodec<CodedRead>(
      [](PrimitiveWriter& w, const CodedRead& c) -> Status {
        w.WriteByte(tag);
        w.WriteI64(c.n);
        w.WriteStringBytes(c.text);
        return std::nullopt;
      },
      [](PrimitiveReader& r, uint8_t, CodedRead& c) -> Status {
        auto n = r.ReadI64();
        if (!n) return n.error();
        auto text = r.ReadStringBytes();
        if (!text) return text.error();
        // The target is assigned only after both reads succeeded, so a failed read leaves it
        // unchanged.
        c.n = *n;
        c.text = std::move(*text);
        return std::nullopt;
      });
  const std::vector<uint8_t> bytes = Stream(std::vector<CodedRead>{{-5, "five"}, {7, ""}});
  auto read = [](const std::vector<uint8_t>& stream, auto& target) -> std::string {
    MemorySource source(stream);
    Status failed = ReadStream(source, target, true);
    return failed ? failed->message : "";
  };
  std::vector<CodedRead> back;
  ASSERT_EQ(read(bytes, back), "");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].n, -5);
  EXPECT_EQ(back[0].text, "five");
  EXPECT_EQ(back[1].n, 7);
  // The codec's value cannot land in another type, nor be skipped.
  std::vector<int32_t> numbers;
  EXPECT_NE(read(bytes, numbers).find("holds another type"), std::string::npos);
  // A damaged text length inside the codec's value is bounded too.
  std::vector<uint8_t> damaged = bytes;
  // The last record's text is empty, so the stream ends with the bytes of its length. Setting the
  // final one to 0xFF claims far more text than is left.
  damaged.back() = 0xFF;  // the last text's length
  EXPECT_NE(read(damaged, back).find("exceeds"), std::string::npos);
}

TEST(CodecRegistryDeathTest, ThirtyThirdCodecStopsTheProgram) {
  // The statement runs in a child process, so the full registry does not affect other tests.
  // Looping until 0x3F works however many codecs were registered before: 0x20 to 0x3F are 32 tags,
  // and the next registration ends the program.
  EXPECT_DEATH(
      {
        uint8_t tag = 0;
        while (tag != 0x3F) tag = RegisterByteCodec<CodedA>(&tag);
        RegisterByteCodec<CodedA>(&tag);
      },
      "custom codecs");
}

}  // namespace
}  // namespace testing
}  // namespace phpq::binser
