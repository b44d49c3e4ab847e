/*
 * Pins how the reader treats well-formed, unexpected and damaged streams, down to the error texts.
 * Small records are registered under schema names; helpers then assemble streams as hex text,
 * namely header, schema table and tagged values, and Read decodes them from memory into a target
 * that often holds values beforehand. Those values tell a field that was left alone from one that
 * was zeroed or replaced. Other tests write with WriteStream or Writer and read the result back. A
 * Status is false on success, hence the many ASSERT_FALSE calls around reads that should work.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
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

// Tests give this record a stream schema with an extra field "junk", so that a loose read has to
// skip that value.
struct Holder {
  int32_t x = 0;
};
#define HOLDER_FIELDS(X) X(x, "x")

struct Pt {
  int32_t x = 0;
};
#define PT_FIELDS(X) X(x, "x")

struct Nest {
  Pt a;
  std::vector<int32_t> b;
};
#define NEST_FIELDS(X) \
  X(a, "a")            \
  X(b, "b")

// Mixes widths and signedness so that one integer tag can be read into fields of different kinds.
struct Widths {
  int32_t i32 = 0;
  int64_t i64 = 0;
  uint8_t u8 = 0;
  int16_t i16 = 0;
  uint32_t u32 = 0;
};
#define WIDTHS_FIELDS(X) \
  X(i32, "i32")          \
  X(i64, "i64")          \
  X(u8, "u8")            \
  X(i16, "i16")          \
  X(u32, "u32")

struct Spot {
  std::optional<Pt> at;
  // Follows the optional record in the stream, so it gets its value just when the reader consumed
  // exactly the bytes of at.
  int32_t after = 0;
};
#define SPOT_FIELDS(X) \
  X(at, "at")          \
  X(after, "after")

// The starting values of number and text differ from zero and empty, which shows whether an
// unsuitable value left them alone; last shows that the reader stayed aligned.
struct Kinds {
  int32_t number = 11;
  std::string text = "kept";
  std::map<std::string, int32_t> map;
  std::vector<int32_t> list;
  types::Type type;
  int32_t last = 0;
};
#define KINDS_FIELDS(X) \
  X(number, "number")   \
  X(text, "text")       \
  X(map, "map")         \
  X(list, "list")       \
  X(type, "type")       \
  X(last, "last")

struct Bytes {
  std::optional<std::vector<uint8_t>> maybe;
  std::vector<uint8_t> plain;
};
#define BYTES_FIELDS(X) \
  X(maybe, "maybe")     \
  X(plain, "plain")

struct Empties {
  std::vector<int32_t> list;
  std::vector<Pt> points;
  std::map<std::string, int32_t> map;
  std::shared_ptr<const std::string> doc;
  std::string text;
};
#define EMPTIES_FIELDS(X) \
  X(list, "list")         \
  X(points, "points")     \
  X(map, "map")           \
  X(doc, "doc")           \
  X(text, "text")

// Two versions of one stored record under one schema name.
struct EvolvedOld {
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
};
#define EVOLVED_OLD_FIELDS(X) \
  X(a, "a")                   \
  X(b, "b")                   \
  X(c, "c")
struct EvolvedNew {
  int32_t c = 0;
  int32_t a = 0;
  // The default of -1 shows that a stream without d leaves the field alone instead of zeroing it.
  int32_t d = -1;
};
#define EVOLVED_NEW_FIELDS(X) \
  X(c, "c")                   \
  X(a, "a")                   \
  X(d, "d")
// Has the field names of EvolvedOld in reverse order, to show that fields match by name and not by
// position.
struct Reordered {
  int32_t c = 0;
  int32_t b = 0;
  int32_t a = 0;
};
#define REORDERED_FIELDS(X) \
  X(c, "c")                 \
  X(b, "b")                 \
  X(a, "a")

}  // namespace testing

PHPQ_BINSER_RECORD(testing::Holder, "Holder", HOLDER_FIELDS);
PHPQ_BINSER_RECORD(testing::Pt, "Pt", PT_FIELDS);
PHPQ_BINSER_RECORD(testing::Nest, "Nest", NEST_FIELDS);
PHPQ_BINSER_RECORD(testing::Widths, "Widths", WIDTHS_FIELDS);
PHPQ_BINSER_RECORD(testing::Kinds, "Kinds", KINDS_FIELDS);
PHPQ_BINSER_RECORD(testing::Spot, "Spot", SPOT_FIELDS);
PHPQ_BINSER_RECORD(testing::Bytes, "Bytes", BYTES_FIELDS);
PHPQ_BINSER_RECORD(testing::Empties, "Empties", EMPTIES_FIELDS);
// Three program types share the schema name "Evolved", so a stream written from one can be read
// into another.
PHPQ_BINSER_RECORD(testing::EvolvedOld, "Evolved", EVOLVED_OLD_FIELDS);
PHPQ_BINSER_RECORD(testing::EvolvedNew, "Evolved", EVOLVED_NEW_FIELDS);
PHPQ_BINSER_RECORD(testing::Reordered, "Evolved", REORDERED_FIELDS);

namespace testing {
namespace {

// Takes two digits per byte and skips spaces between bytes: "0d 01" gives 13 and 1. A space inside
// a pair would break the pairing.
std::vector<uint8_t> FromHex(std::string_view hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

// Integers in the stream have their low byte first: 258 becomes the bytes 02 01.
std::string U16(size_t v) { return Hex({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
std::string U32(uint32_t v) {
  return Hex({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
              static_cast<uint8_t>(v >> 24)});
}

std::string Join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) {
    // An empty part adds nothing, so callers can pass "" for a piece that a case leaves out.
    if (p.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out += p;
  }
  return out;
}

// One schema entry: ID, name and field names.
std::string Entry(uint16_t id, std::string_view name, std::initializer_list<std::string> fields) {
  // Names and counts take 16-bit lengths. Entry(1, "Pt", {"x"}) gives 01 00, 02 00 50 74, 01 00,
  // 01 00 78: eleven bytes.
  std::string out = Join({U16(id), U16(name.size()), HexOf(name), U16(fields.size())});
  for (const auto& f : fields) out = Join({out, U16(f.size()), HexOf(f)});
  return out;
}

// The number after tag 0d is the length of the entries in bytes, not how many there are: 11 for
// the Pt entry alone, 0 for an empty table.
std::string Table(std::initializer_list<std::string> entries) {
  std::string body;
  for (const auto& e : entries) body = Join({body, e});
  return Join({"0d", U32(static_cast<uint32_t>(FromHex(body).size())), body});
}

// A text value has a 32-bit length, unlike the names in the schema table and the keys of a map,
// which have 16-bit ones.
std::string Text(std::string_view text) {
  return Join({"03", U32(static_cast<uint32_t>(text.size())), HexOf(text)});
}

// A plain stream: header, then the body given in hex.
std::vector<uint8_t> Plain(const std::string& body) { return FromHex("89 42 4c 5a 80 " + body); }

// The target is filled in place, so what it held before the call can show through. Strict reading
// refuses a record whose field names differ from the stored schema; loose reading skips and keeps
// fields instead.
template <class T>
Status Read(const std::vector<uint8_t>& bytes, T& target, bool strict = true) {
  MemorySource source(bytes);
  return ReadStream(source, target, strict);
}

template <class T>
std::string ReadError(const std::vector<uint8_t>& bytes, T& target, bool strict = true) {
  Status failed = Read(bytes, target, strict);
  // Success gets a text of its own, so a missing error shows up readably in a failed comparison.
  return failed ? failed->message : "(no error)";
}

class ReaderTest : public ::testing::Test {
 protected:
  // Runs before every test of the fixture, so registering the names again in one process has to be
  // harmless.
  void SetUp() override { RegisterTypeNames(); }
};

TEST_F(ReaderTest, SkipsEveryTagOfAStreamOnlyField) {
  // Holder's stream schema has a field "junk" before "x"; read loosely,
  // the junk value is skipped and x still lands.
  const std::string junk_schema = Entry(1, "Holder", {"junk", "x"});
  const std::string pt_schema = Entry(2, "Pt", {"x"});
  // Each junk value is complete in itself. The map holds "a" with 1 and an empty key with nil:
  // count, then key length, key and tagged value. A typed array (10) names its element tag once,
  // then gives the count and untagged elements; for records (0c) the schema ID stands between tag
  // and count.
  struct Case {
    const char* what;
    std::string junk;
  } cases[] = {
      {"map", "01 02 00 00 00 01 00 61 05 01 00 00 00 00 00 0b"},
      {"list", "02 02 00 00 00 0a 01 03 01 00 00 00 7a"},
      {"text", Text("skipped")},
      {"int64", "04 01 02 03 04 05 06 07 08"},
      {"int32", "05 01 02 03 04"},
      {"int16", "06 01 02"},
      {"int8", "07 01"},
      {"float64", "08 00 00 00 00 00 00 f0 3f"},
      {"float32", "09 00 00 80 3f"},
      {"bool", "0a 01"},
      {"nil", "0b"},
      {"record", "0c 02 00 05 09 00 00 00"},
      {"polymorphic", Join({"0e", Text("SimpleType"), "0c 03 00", Text("int")})},
      {"bytes", "0f 03 00 00 00 01 02 03"},
      {"typed int32", "10 05 02 00 00 00 01 00 00 00 02 00 00 00"},
      {"typed text", "10 03 02 00 00 00 01 00 00 00 61 00 00 00 00"},
      {"typed records", "10 0c 02 00 02 00 00 00 05 01 00 00 00 05 02 00 00 00"},
      {"typed bools", "10 0a 03 00 00 00 01 00 01"},
  };
  for (const Case& c : cases) {
    const std::string simple = Entry(3, "SimpleType", {"name"});
    Holder h;
    // x follows the junk as 05 07 00 00 00. Skipping a byte too many or too few would make the
    // reader take the wrong byte for its tag, so x == 7 proves the skipped length.
    Status failed = Read(Plain(Join({Table({junk_schema, pt_schema, simple}), "0c 01 00", c.junk,
                                     "05 07 00 00 00"})),
                         h, /*strict=*/false);
    EXPECT_FALSE(failed) << c.what << ": " << failed->message;
    EXPECT_EQ(h.x, 7) << c.what;
  }
  // Nothing follows these values, since skipping has to stop at them: without a known schema or
  // tag there is no way to tell where the value ends.
  struct Bad {
    std::string junk;
    std::string error;
  } bad[] = {
      {"0c 09 00", "binser: unknown schema ID 9 in skip"},
      {"10 0c 09 00 01 00 00 00", "binser: unknown schema ID 9 in skip"},
      {"10 02 01 00 00 00 0b", "binser: unsupported typed-array element tag 0x02 in skip"},
      {"11", "binser: unknown tag 0x11 in skip"},
      {"20 00", "binser: unknown tag 0x20 in skip"},
  };
  for (const Bad& b : bad) {
    Holder h;
    EXPECT_EQ(ReadError(Plain(Join({Table({junk_schema}), "0c 01 00", b.junk})), h, false),
              "binser: skipping stream field \"junk\" of \"Holder\": " + b.error);
  }
}

TEST_F(ReaderTest, UnknownTagsFail) {
  int32_t v = 0;
  EXPECT_EQ(ReadError(Plain(Join({Table({}), "11"})), v), "binser: unknown tag 0x11");
  // A custom tag that no codec owns.
  EXPECT_EQ(ReadError(Plain(Join({Table({}), "3e"})), v), "binser: unknown tag 0x3e");
  EXPECT_EQ(ReadError(Plain(Join({Table({}), "00"})), v), "binser: unknown tag 0x00");
  // 0d is a known tag, but it introduces the schema table and is refused where a value is
  // expected.
  EXPECT_EQ(ReadError(Plain(Join({Table({}), "0d"})), v), "binser: unknown tag 0x0d");
}

TEST_F(ReaderTest, IntegersTakeTheirWidthFromTheTagAndSignFromTheField) {
  const std::string schema = Table({Entry(1, "Widths", {"i32", "i64", "u8", "i16", "u32"})});
  Widths w;
  ASSERT_FALSE(
      Read(Plain(Join({schema, "0c 01 00", "05 ff ff ff ff", "05 ff ff ff ff",
                       "04 02 01 00 00 01 00 00 00", "04 ff 7f 00 00 00 00 00 80", "07 ff"})),
           w));
  // The same four ff bytes give -1 in a signed 32-bit field but 4294967295 in a 64-bit one: a
  // shorter value is widened with zeros, not with its sign. In the same way the single byte ff
  // becomes 255 in u32.
  EXPECT_EQ(w.i32, -1);
  EXPECT_EQ(w.i64, 4294967295);
  EXPECT_EQ(w.u8, 2);  // 0x04 truncates into narrower fields
  EXPECT_EQ(w.i16, 0x7fff);
  EXPECT_EQ(w.u32, 255u);
}

TEST_F(ReaderTest, AnIntegerRecordWithAnotherTagReadsEachFieldAsAlone) {
  const std::string schema = Table({Entry(1, "Widths", {"i32", "i64", "u8", "i16", "u32"})});
  // Distinct starting values tell a dropped value, which leaves the field as it was, from nil,
  // which sets it to zero.
  Widths w{1, 2, 3, 4, 5};
  ASSERT_FALSE(Read(Plain(Join({schema, "0c 01 00", "05 07 00 00 00", Text("x"), "0b", "0a 01",
                                "04 09 00 00 00 00 00 00 00"})),
                    w));
  EXPECT_EQ(w.i32, 7);
  EXPECT_EQ(w.i64, 2);  // a text is dropped
  EXPECT_EQ(w.u8, 0);   // nil zeroes
  EXPECT_EQ(w.i16, 4);  // a flag is dropped
  EXPECT_EQ(w.u32, 9u);
  // Cut off inside the last field.
  EXPECT_NE(ReadError(Plain(Join({schema, "0c 01 00", "05 07 00 00 00", "05 01 00 00 00", "07 01",
                                  "06 01 00", "05 01 00"})),
                      w),
            "(no error)");
}

TEST_F(ReaderTest, AnOptionalIntegerRecordReadsAsEachOfItsFieldsWould) {
  const std::string schema = Table({Entry(1, "Spot", {"at", "after"}), Entry(2, "Pt", {"x"})});
  const std::string after = "05 09 00 00 00";
  // Every case starts with a record present and x == 1. Nil has to remove it, and a dropped text
  // has to give x == 0: the record is built anew, not read over the old one.
  const struct {
    std::string at;
    std::optional<int32_t> x;  // absent: no record
    std::string error;
  } cases[] = {
      {"0c 02 00 05 07 00 00 00", 7, ""},
      {"0b", std::nullopt, ""},
      {Join({"0c 02 00", Text("x")}), 0, ""},  // a text is dropped
      {"0c 02 00 07 03", 3, ""},
      {"0c 03 00 05 07 00 00 00", std::nullopt,
       "binser: field \"at\" of \"Spot\": binser: unknown schema ID 3"},
      {"0c 02 00 05 07 00", std::nullopt,
       "binser: field \"at\" of \"Spot\": binser: field \"x\" of \"Pt\": binser: unexpected "
       "end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    Spot spot{Pt{1}, 2};
    // A case that must run out of input leaves out the bytes of after; otherwise the reader would
    // take them for the missing ones of x.
    const bool cut = c.error.find("end of input") != std::string::npos;
    const std::string message =
        ReadError(Plain(Join({schema, "0c 01 00", c.at, cut ? "" : after})), spot);
    if (!c.error.empty()) {
      EXPECT_EQ(message, c.error);
      continue;
    }
    EXPECT_EQ(message, "(no error)");
    ASSERT_EQ(spot.at.has_value(), c.x.has_value());
    if (c.x) EXPECT_EQ(spot.at->x, *c.x);
    EXPECT_EQ(spot.after, 9);
  }
}

TEST_F(ReaderTest, NilZeroesANestedRecordMapsAddAndListsReplace) {
  // Nil sets the nested x from 5 to 0, and a typed array holding just 4 replaces both old
  // elements.
  Nest n{Pt{5}, {1, 2}};
  ASSERT_FALSE(Read(Plain(Join({Table({Entry(1, "Nest", {"a", "b"})}), "0c 01 00 0b",
                                "10 05 01 00 00 00 04 00 00 00"})),
                    n));
  EXPECT_EQ(n.a.x, 0);
  EXPECT_EQ(n.b, std::vector<int32_t>{4});

  // A map is merged instead: "a" goes from 9 to 2, and "keep", which the stream lacks, stays.
  std::map<std::string, int32_t> m{{"keep", 1}, {"a", 9}};
  ASSERT_FALSE(Read(Plain(Join({Table({}), "01 01 00 00 00 01 00 61 05 02 00 00 00"})), m));
  EXPECT_EQ(m, (std::map<std::string, int32_t>{{"keep", 1}, {"a", 2}}));
}

TEST_F(ReaderTest, UnsuitableTagsAreDropped) {
  Kinds k;
  k.map = {{"keep", 1}};
  k.list = {1, 2, 3};
  // Each field but the last gets a value of the wrong kind: a text for number, a record for text,
  // a list for map, an empty map for list and an integer for type. The reader still has to consume
  // each of them whole, or last would not come out as 7.
  ASSERT_FALSE(Read(
      Plain(Join({Table({Entry(1, "Kinds", {"number", "text", "map", "list", "type", "last"}),
                         Entry(2, "Pt", {"x"})}),
                  "0c 01 00", Text("not a number"), "0c 02 00 05 01 00 00 00",
                  "02 01 00 00 00 0a 01", "01 00 00 00 00", "05 03 00 00 00", "05 07 00 00 00"})),
      k));
  EXPECT_EQ(k.number, 11);
  EXPECT_EQ(k.text, "kept");
  EXPECT_EQ(k.map.size(), 1u);
  // Even an empty map does not clear the list; a value of the wrong kind has no effect at all.
  EXPECT_EQ(k.list, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(k.type);
  EXPECT_EQ(k.last, 7);
}

TEST_F(ReaderTest, EmptyFieldValuesClearListsAddNothingToMapsAndKeepAnEmptyText) {
  const std::string schema =
      Table({Entry(1, "Empties", {"list", "points", "map", "doc", "text"}), Entry(2, "Pt", {"x"})});
  const auto filled = [] {
    Empties e;
    e.list = {1};
    e.points = {Pt{2}};
    e.map = {{"keep", 1}};
    e.doc = std::make_shared<const std::string>();
    e.text = "old";
    return e;
  };
  // An empty list comes in two forms, a tagged list with count 0 and a typed array with count 0,
  // and both have to clear the field.
  for (const std::string list : {"02 00 00 00 00", "10 05 00 00 00 00"}) {
    SCOPED_TRACE(list);
    Empties e = filled();
    const auto* doc = e.doc.get();
    ASSERT_FALSE(Read(Plain(Join({schema, "0c 01 00", list, "10 0c 02 00 00 00 00 00",
                                  "01 00 00 00 00", Text(""), Text("")})),
                      e));
    EXPECT_TRUE(e.list.empty());
    EXPECT_TRUE(e.points.empty());
    EXPECT_EQ(e.map, (std::map<std::string, int32_t>{{"keep", 1}}));
    // Reading an empty text over a document that is already empty keeps the same object; the
    // pointers are compared, not the contents.
    EXPECT_EQ(e.doc.get(), doc);
    EXPECT_EQ(e.text, "");
  }
  // An empty text over a text replaces it.
  Empties e = filled();
  e.doc = std::make_shared<const std::string>("old");
  ASSERT_FALSE(Read(Plain(Join({schema, "0c 01 00", "02 00 00 00 00", "02 00 00 00 00",
                                "01 00 00 00 00", Text(""), Text("")})),
                    e));
  ASSERT_NE(e.doc, nullptr);
  EXPECT_EQ(*e.doc, "");
  // An empty list of an unknown record or element fails as a filled one.
  e = filled();
  // The schema ID of a typed array is checked even when the count is 0, so damage is reported
  // whether or not elements follow.
  EXPECT_EQ(
      ReadError(Plain(Join({schema, "0c 01 00", "02 00 00 00 00", "10 0c 09 00 00 00 00 00"})), e),
      "binser: field \"points\" of \"Empties\": binser: unknown schema ID 9 in typed array");
  e = filled();
  EXPECT_EQ(ReadError(Plain(Join({schema, "0c 01 00", "10 0b 00 00 00 00"})), e),
            "binser: field \"list\" of \"Empties\": binser: unsupported typed-array element tag "
            "0x0b");
}

TEST_F(ReaderTest, EmptyByteListReadsAbsent) {
  Bytes b;
  // Puts in one byte of value 1, so the optional is present beforehand and its absence afterwards
  // is the reader's doing.
  b.maybe.emplace(1, 1);
  b.plain = {9};
  ASSERT_FALSE(Read(Plain(Join({Table({Entry(1, "Bytes", {"maybe", "plain"})}), "0c 01 00",
                                "0f 00 00 00 00", "0f 00 00 00 00"})),
                    b));
  EXPECT_FALSE(b.maybe.has_value());
  EXPECT_TRUE(b.plain.empty());
  // A written record round-trips: present and empty bytes come back absent.
  RecordingSink sink;
  ASSERT_FALSE(WriteStream(sink, Bytes{std::vector<uint8_t>{}, {1, 2}}, 0, true));
  Bytes back;
  ASSERT_FALSE(Read(sink.bytes, back));
  EXPECT_FALSE(back.maybe.has_value());
  EXPECT_EQ(back.plain, (std::vector<uint8_t>{1, 2}));
}

TEST_F(ReaderTest, SchemaTableEdges) {
  Pt p;
  // One trailing byte after the last entry is ignored.
  const std::string entry = Entry(1, "Pt", {"x"});
  // The stated length is 11 + 1, so the ff lies inside the table and the root value still starts
  // right after it.
  const std::string trailing =
      Join({"0d", U32(static_cast<uint32_t>(FromHex(entry).size() + 1)), entry, "ff"});
  ASSERT_FALSE(Read(Plain(Join({trailing, "0c 01 00 05 03 00 00 00"})), p));
  EXPECT_EQ(p.x, 3);
  // The last entry cut inside its field list.
  const std::string cut = Join({U16(1), U16(2), HexOf("Pt"), U16(2), U16(1), HexOf("x"), U16(5)});
  EXPECT_EQ(
      ReadError(Plain(Join({"0d", U32(static_cast<uint32_t>(FromHex(cut).size())), cut, "0b"})), p),
      "binser: reading the schema table: binser: schema \"Pt\": name of field 1 cut off");
  EXPECT_EQ(ReadError(Plain("0c 00 00 00 00 0b"), p),
            "binser: reading the schema table: binser: expected the schema table tag 0x0d, found "
            "0x0c");
  // The length 00ffffff is checked against what is left, the one byte 0b, before the table is
  // read.
  EXPECT_EQ(ReadError(Plain("0d ff ff ff 00 0b"), p),
            "binser: reading the schema table: binser: schema table length 16777215 exceeds the 1 "
            "bytes left");
}

TEST_F(ReaderTest, HeaderErrors) {
  int32_t v = 0;
  // The signature is whole here, but the mode byte after it is missing; the next two cases have a
  // bad mode byte and a bad first byte.
  EXPECT_EQ(ReadError(FromHex("89 42 4c 5a"), v),
            "binser: reading the stream header: binser: unexpected end of input");
  EXPECT_EQ(ReadError(FromHex("89 42 4c 5a 00 0d 00 00 00 00 0b"), v),
            "binser: mode byte 0x00 lacks the mode bit");
  EXPECT_EQ(ReadError(FromHex("88 42 4c 5a 80 0d 00 00 00 00 0b"), v),
            "binser: not a binser stream");
}

TEST_F(ReaderTest, SchemaEvolution) {
  RecordingSink sink;
  ASSERT_FALSE(WriteStream(sink, EvolvedOld{1, 2, 3}, 0, true));
  // Loose: b is skipped, d keeps its value, a and c match by name.
  EvolvedNew loose;
  ASSERT_FALSE(Read(sink.bytes, loose, false));
  EXPECT_EQ(loose.a, 1);
  EXPECT_EQ(loose.c, 3);
  EXPECT_EQ(loose.d, -1);
  // Strict: both lists in one message.
  EvolvedNew strict;
  EXPECT_EQ(ReadError(sink.bytes, strict),
            "binser: record type \"Evolved\" differs from the stored schema: fields only in the "
            "stream: b; fields only in the program: d");
  // A field lost, or one gained, alone.
  RecordingSink newer;
  ASSERT_FALSE(WriteStream(newer, EvolvedNew{3, 1, 4}, 0, true));
  // EvolvedNew writes c, a and d, while this target has c, b and a: one name is missing on each
  // side, and both must be reported.
  Reordered lost_d;
  EXPECT_EQ(ReadError(newer.bytes, lost_d),
            "binser: record type \"Evolved\" differs from the stored schema: fields only in the "
            "stream: d; fields only in the program: b");
  RecordingSink reordered;
  ASSERT_FALSE(WriteStream(reordered, Reordered{3, 2, 1}, 0, true));
  EvolvedOld by_name;
  // This read is strict and passes: the names agree as a set, and their order does not matter.
  ASSERT_FALSE(Read(reordered.bytes, by_name));
  EXPECT_EQ(by_name.a, 1);
  EXPECT_EQ(by_name.b, 2);
  EXPECT_EQ(by_name.c, 3);
  // Gained only: the old stream lacks c.
  const auto only_ab = Plain(Join(
      {Table({Entry(1, "Evolved", {"a", "b"})}), "0c 01 00", "05 01 00 00 00 05 02 00 00 00"}));
  // c starts as 9, so the loose read further down can show that a field the stream lacks keeps its
  // value.
  EvolvedOld gained{0, 0, 9};
  EXPECT_EQ(ReadError(only_ab, gained),
            "binser: record type \"Evolved\" differs from the stored schema: fields only in the "
            "program: c");
  EvolvedOld gained_loose{0, 0, 9};
  ASSERT_FALSE(Read(only_ab, gained_loose, false));
  EXPECT_EQ(gained_loose.b, 2);
  EXPECT_EQ(gained_loose.c, 9);
}

TEST_F(ReaderTest, DamagedLengthsAndCountsAreBoundedByWhatIsLeft) {
  const std::string table = Table({Entry(1, "Pt", {"x"})});
  // These lambdas read the same kind of bytes into different target types, since the target
  // decides which length check is reached and what the error says.
  auto as_text = [](const std::vector<uint8_t>& s) {
    std::string t;
    return ReadError(s, t);
  };
  auto as_bytes = [](const std::vector<uint8_t>& s) {
    std::vector<uint8_t> b;
    return ReadError(s, b);
  };
  auto as_lists = [](const std::vector<uint8_t>& s) {
    std::vector<std::vector<std::string>> l;
    return ReadError(s, l);
  };
  auto as_map = [](const std::vector<uint8_t>& s) {
    std::map<std::string, int32_t> m;
    return ReadError(s, m);
  };
  auto as_int = [](const std::vector<uint8_t>& s) {
    int32_t v = 0;
    return ReadError(s, v);
  };
  auto as_pt = [](const std::vector<uint8_t>& s) {
    Pt p;
    return ReadError(s, p);
  };
  // Counts are held against the least room their elements could take. Two map entries need at
  // least three bytes each, a key length and a tag, so 3 bytes are too few although 2 is less than
  // 3. Two 64-bit integers need 16 bytes, not 8. Without such bounds a damaged count could ask for
  // gigabytes of memory.
  struct Case {
    std::string value;
    std::function<std::string(const std::vector<uint8_t>&)> read;
    std::string error;
  } cases[] = {
      {"03 ff ff ff ff", as_text, "binser: text length 4294967295 exceeds the 0 bytes left"},
      {"0f 00 00 00 10 01", as_bytes,
       "binser: byte list length 268435456 exceeds the 1 bytes left"},
      {"02 ff ff ff ff 0b", as_lists, "binser: list count 4294967295 exceeds the 1 bytes left"},
      {"01 02 00 00 00 00 00 0b", as_map, "binser: map count 2 exceeds the 3 bytes left"},
      {"10 0c 01 00 05 00 00 00 0b 0b 0b 0b", as_lists,
       "binser: typed array count 5 exceeds the 4 bytes left"},
      {"10 04 02 00 00 00 00 00 00 00 00 00 00 00", as_lists,
       "binser: typed array count 2 exceeds the 8 bytes left"},
      {"10 0b 01 00 00 00", as_lists, "binser: unsupported typed-array element tag 0x0b"},
      {"05 01 02", as_int, "binser: unexpected end of input"},
      {"0c 07 00", as_pt, "binser: unknown schema ID 7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.read(Plain(Join({table, c.value}))), c.error) << c.value;
    // Skipping checks the same lengths.
    Holder h;
    // The same bytes now stand for a field the program lacks, so they go through skipping. That
    // there is an error matters here, not its text.
    EXPECT_TRUE(
        Read(Plain(Join({Table({Entry(1, "Holder", {"junk"})}), "0c 01 00", c.value})), h, false))
        << c.value;
  }
}

TEST_F(ReaderTest, DeepNestingIsRefused) {
  std::string lists;
  // Each round opens a list of one element, 5000 levels deep. The target has just two levels, so
  // the limit must also hold for values that do not fit it; unbounded recursion could exhaust the
  // stack.
  for (int i = 0; i < 5000; ++i) lists += "02 01 00 00 00 ";
  lists += "0b";
  std::vector<std::vector<int32_t>> target;
  EXPECT_NE(ReadError(Plain(Join({Table({}), lists})), target).find("nested deeper than 256"),
            std::string::npos);
  Holder h;
  // Skipping descends into nested values too and needs the same limit.
  EXPECT_NE(
      ReadError(Plain(Join({Table({Entry(1, "Holder", {"junk"})}), "0c 01 00", lists})), h, false)
          .find("nested deeper than 256"),
      std::string::npos);
  // Nested PHP types: array<array<...>>.
  std::string types;
  // Each level is a polymorphic value: its type name, then a record whose field elem holds the
  // next level.
  for (int i = 0; i < 2000; ++i) types += Join({"0e", Text("ArrayType"), "0c 01 00 "});
  types += "0b";
  types::Type t;
  EXPECT_NE(ReadError(Plain(Join({Table({Entry(1, "ArrayType", {"elem"})}), types})), t)
                .find("nested deeper than 256"),
            std::string::npos);
  // Nesting the program writes reads back.
  types::Type deep = types::IntType();
  // Forty levels stay well below the limit of 256, so the limit does not refuse types like this
  // that the program itself writes.
  for (int i = 0; i < 40; ++i) deep = types::MakeArrayType(deep);
  RecordingSink sink;
  ASSERT_FALSE(WriteStream(sink, deep, 0, true));
  types::Type back;
  ASSERT_FALSE(Read(sink.bytes, back));
  EXPECT_EQ(back.TypeString(), deep.TypeString());
}

TEST_F(ReaderTest, LongTextGrowsTheBufferToTwiceItsLength) {
  const std::string text(100000, 'q');
  RecordingSink sink;
  {
    // Writer and Reader are used directly here, with no stream header or schema table added by the
    // test, so that the buffer size can be observed between two values.
    Writer w(&sink, true);
    w.Encode(text);
    w.Encode(std::string("small"));
    ASSERT_FALSE(w.Flush());
  }
  MemorySource source(sink.bytes);
  Reader reader(&source, true);
  EXPECT_EQ(reader.BufferCapacity(), 65536u);
  std::string first, second;
  ASSERT_FALSE(reader.ReadInto(first));
  EXPECT_EQ(first, text);
  // The text does not fit the initial 65536 bytes, so the buffer grows to 2 * 100000. It keeps
  // that size for the small text that follows.
  EXPECT_EQ(reader.BufferCapacity(), 200000u);
  ASSERT_FALSE(reader.ReadInto(second));
  EXPECT_EQ(second, "small");
  EXPECT_EQ(reader.BufferCapacity(), 200000u);
}

TEST_F(ReaderTest, CompressedStreams) {
  std::vector<std::string> value(3000, "abcdef");
  value.push_back("last");
  RecordingSink sink;
  ASSERT_FALSE(WriteStream(sink, value, 2, true));
  std::vector<std::string> back;
  unsigned level = 0;
  MemorySource source(sink.bytes);
  // The last argument receives the compression level of the stream, the 2 given to WriteStream
  // above.
  ASSERT_FALSE(ReadStream(source, back, true, &level));
  EXPECT_EQ(back, value);
  EXPECT_EQ(level, 2u);

  // A damaged checksum at the frame's end fails although the root decoded.
  std::vector<uint8_t> damaged = sink.bytes;
  // The damage sits behind the value's own data, so the reader has to go on to the end of the
  // frame after decoding the root; stopping early would miss it.
  damaged.back() ^= 0xFF;
  std::vector<std::string> ignored;
  EXPECT_NE(ReadError(damaged, ignored).find("binser: decompressing"), std::string::npos);
  // Cut off inside the frame.
  std::vector<uint8_t> cut(sink.bytes.begin(), sink.bytes.end() - 6);
  EXPECT_TRUE(Read(cut, ignored));
  // Bytes after the frame are ignored.
  std::vector<uint8_t> longer = sink.bytes;
  longer.push_back(0x42);
  ASSERT_FALSE(Read(longer, back));
  // A frame that does not declare its size is foreign: an empty raw block.
  EXPECT_EQ(ReadError(FromHex("89 42 4c 5a 82 28 b5 2f fd 00 58 01 00 00"), ignored),
            "binser: the compressed body does not declare its size");
  // The mode byte announces compression, but an uncompressed schema table follows, so the body
  // lacks the signature of a zstd frame.
  EXPECT_EQ(ReadError(FromHex("89 42 4c 5a 82 0d 00 00 00 00 0b"), ignored),
            "binser: the body is not a zstd frame");
}

}  // namespace
}  // namespace testing
}  // namespace phpq::binser
