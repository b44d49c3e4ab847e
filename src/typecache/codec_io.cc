/*
 * Writes and reads the tagged values of the cache codecs: a tag byte, then a fixed-size payload or
 * a length or count with what follows it. The write helpers check sizes against the width of the
 * length field and return an error, or nullopt on success. The Reader methods here are the slower
 * paths behind the inline reads of the header, plus the composite reads built on both. They share
 * error_: once it is set, reads return empty values without touching the stream, so callers loop
 * on ok() and check it before using a result.
 */
#include "typecache/codec_io.h"

#include <fmt/format.h>

#include <typeinfo>

#include "typecache/records.h"

namespace phpq::typecache::codec {
namespace {

// The longest key KeyChecked gathers on the stack, and the size of its buffer.
constexpr size_t kShortKey = 32;

}  // namespace

// The result points at `w` itself and owns nothing, so it is good only as long as `w` is.
base::Result<binser::Writer*> StreamWriter(binser::PrimitiveWriter& w, std::string_view codec) {
  if (auto* writer = dynamic_cast<binser::Writer*>(&w)) return writer;
  return base::Fail(
      fmt::format("typecache: {} codec needs the binser writer, not {}", codec, typeid(w).name()),
      base::ErrorKind::kInvalidInput);
}

binser::Status CheckCount(size_t count, std::string_view what) {
  // Counts are written as 32 bits, and a larger one would be cut off silently by the callers'
  // casts.
  if (count <= UINT32_MAX) return std::nullopt;
  return base::Error(fmt::format("typecache: {} of {} entries is too long to store", what, count),
                     base::ErrorKind::kInvalidInput);
}

namespace {

base::Error KeyTooLong(size_t size) {
  return base::Error(fmt::format("typecache: key of {} bytes is too long to store", size),
                     base::ErrorKind::kInvalidInput);
}

void Append(std::vector<uint8_t>& out, const void* bytes, size_t size) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  out.insert(out.end(), from, from + size);
}

}  // namespace

// A key has no tag, just a 16-bit length and its bytes: 65535 bytes still fit, while 65536 give an
// error before anything is written.
binser::Status WriteKey(binser::Writer& w, std::string_view key) {
  if (key.size() > UINT16_MAX) return KeyTooLong(key.size());
  w.WriteU16(static_cast<uint16_t>(key.size()));
  w.WriteBytes({reinterpret_cast<const uint8_t*>(key.data()), key.size()});
  return std::nullopt;
}

void WritePosition(binser::Writer& w, const std::optional<base::Position>& pos) {
  if (!pos) {
    w.WriteByte(binser::kTagNil);
    return;
  }
  // The order of the four integers is the format: Reader::Position takes them back by place, not
  // by name.
  WriteRecordHead<base::Position>(w);
  WriteInt(w, pos->StartLine);
  WriteInt(w, pos->EndLine);
  WriteInt(w, pos->StartPos);
  WriteInt(w, pos->EndPos);
}

binser::Status WriteStringMap(binser::Writer& w, const StringMap& map) {
  if (binser::Status failed = CheckCount(map.size(), "map")) return failed;
  w.WriteByte(binser::kTagMap);
  w.WriteU32(static_cast<uint32_t>(map.size()));
  for (const auto& [key, value] : map) {
    // A key that is too long stops the map midway, with the tag, the full count and the earlier
    // entries already written.
    if (binser::Status failed = WriteKey(w, key)) return failed;
    WriteText(w, value);
  }
  return std::nullopt;
}

// Has to stay in step with WriteStringMap, byte for byte. A map of "a" to "b" takes 14 bytes: tag
// 1, count 4, key length 2, key 1, text tag 1, text length 4, text 1. On an error `out` may
// already hold part of the map.
binser::Status AppendStringMapBytes(const StringMap& map, std::vector<uint8_t>& out) {
  if (binser::Status failed = CheckCount(map.size(), "map")) return failed;
  out.push_back(binser::kTagMap);
  const auto count = static_cast<uint32_t>(map.size());
  // Copied in the machine's own byte order, which is also how Reader::Load takes integers back.
  Append(out, &count, sizeof count);
  for (const auto& [key, value] : map) {
    if (key.size() > UINT16_MAX) return KeyTooLong(key.size());
    if (value.size() > UINT32_MAX) {
      return base::Error(
          fmt::format("typecache: text of {} bytes is too long to store", value.size()),
          base::ErrorKind::kInvalidInput);
    }
    const auto key_size = static_cast<uint16_t>(key.size());
    Append(out, &key_size, sizeof key_size);
    Append(out, key.data(), key.size());
    out.push_back(binser::kTagString);
    const auto value_size = static_cast<uint32_t>(value.size());
    Append(out, &value_size, sizeof value_size);
    Append(out, value.data(), value.size());
  }
  return std::nullopt;
}

// With another kind of reader the cast gives null, Buffered then finds nothing, and the inline
// reads fall back to the checked ones. codec_ is a view, so the name passed in must outlive the
// Reader.
Reader::Reader(binser::PrimitiveReader& r, std::string_view codec)
    : r_(r), binser_(dynamic_cast<binser::Reader*>(&r)), codec_(codec) {}

std::string_view Reader::TextViewChecked() {
  const uint8_t b = Byte();
  if (!ok() || b == binser::kTagNil) return {};
  if (b != binser::kTagString) {
    Unexpected("text", "0x03", b);
    return {};
  }
  if (binser_ == nullptr) {
    // The bytes need an owner here, as the view returned points into scratch_; the next text read
    // this way overwrites it.
    scratch_ = TextBytes();
    return scratch_;
  }
  return Take(binser_->ReadStringView(), "a text");
}

void Reader::Fail(std::string_view what) {
  // The first failure is kept, since later ones tend to follow from it. For codec "c", entry 3 and
  // element 2 the text begins "typecache: c entry 3 element 2: "; an empty where_ or a negative
  // element_ is left out.
  if (error_) return;
  std::string text = fmt::format("typecache: {}", codec_);
  if (!where_.empty()) text += fmt::format(" {}", where_);
  if (element_ >= 0) text += fmt::format(" element {}", element_);
  error_ = base::Error(fmt::format("{}: {}", text, what), base::ErrorKind::kInvalidInput);
}

void Reader::Unexpected(std::string_view what, std::string_view expected, uint8_t found) {
  Fail(fmt::format("{}: expected {}, found 0x{:02x}", what, expected, found));
}

// Unwraps a checked read: the value on success, otherwise an empty T with the failure recorded.
// Callers cannot tell that T from a real zero or empty text except by ok().
template <class T>
T Reader::Take(base::Result<T> read, std::string_view what) {
  if (read) return *read;
  // After a failure that stays the binser reader's (a large set decoded on
  // several threads), every read fails with that failure, which already
  // says what failed and where.
  if (binser_ != nullptr && binser_->Broken()) {
    if (!error_) error_ = *binser_->Broken();
    return T{};
  }
  Fail(fmt::format("reading {}: {}", what, read.error().message));
  return T{};
}

uint8_t Reader::ByteChecked() { return ok() ? Take(r_.ReadByte(), "a tag") : 0; }
uint16_t Reader::U16Checked() { return ok() ? Take(r_.ReadU16(), "a schema ID or length") : 0; }
uint32_t Reader::U32Checked() { return ok() ? Take(r_.ReadU32(), "a count") : 0; }
std::string Reader::TextBytes() { return ok() ? Take(r_.ReadStringBytes(), "a text") : ""; }

std::string Reader::KeyChecked() {
  const uint16_t n = U16();
  // Short keys (most names) are gathered on the stack and allocated once.
  char small[kShortKey];
  std::string key;
  if (n > kShortKey) key.reserve(n);
  // Each byte is a read that may fail, so a key cut short ends the loop at once.
  for (uint16_t i = 0; i < n && ok(); ++i) {
    const char c = static_cast<char>(Take(r_.ReadByte(), "a key"));
    if (n <= kShortKey) {
      small[i] = c;
    } else {
      key.push_back(c);
    }
  }
  // Needed before `small` is used, which is filled only in part after a failure.
  if (!ok()) return {};
  return n <= kShortKey ? std::string(small, n) : key;
}

// Unlike the value reads, this takes no 0x0B in place of the tag. A failed Byte gives 0, so ok()
// is tested first to keep that from being reported as a wrong tag.
void Reader::Expect(uint8_t tag, std::string_view what) {
  const uint8_t b = Byte();
  if (ok() && b != tag) Unexpected(what, fmt::format("0x{:02x}", tag), b);
}

// Reached when the inline Int did not see the integer tag with nine bytes buffered: for a nil, a
// wrong tag, or a value that crosses the end of the buffer.
int64_t Reader::IntChecked() {
  const uint8_t b = Byte();
  if (!ok() || b == binser::kTagNil) return 0;
  if (b != binser::kTagInt64) {
    Unexpected("integer", "0x04", b);
    return 0;
  }
  return Take(r_.ReadI64(), "an integer");
}

bool Reader::BoolChecked() {
  const uint8_t b = Byte();
  if (!ok() || b == binser::kTagNil) return false;
  if (b != binser::kTagBool) {
    Unexpected("truth value", "0x0a", b);
    return false;
  }
  // Any nonzero byte counts as true, as in the inline Bool.
  return Byte() != 0;
}

uint8_t Reader::U8Checked() {
  const uint8_t b = Byte();
  if (!ok() || b == binser::kTagNil) return 0;
  if (b != binser::kTagInt8) {
    Unexpected("byte value", "0x07", b);
    return 0;
  }
  return Byte();
}

std::optional<base::Position> Reader::Position() {
  const uint8_t b = Byte();
  if (!ok() || b == binser::kTagNil) return std::nullopt;
  if (b != binser::kTagStruct) {
    Unexpected("position", "0x0c", b);
    return std::nullopt;
  }
  (void)U16();
  int64_t v[4];
  for (int64_t& x : v) x = Int();
  // Integers are stored as 64 bits but a Position holds 32, so 2147483648 is reported here instead
  // of wrapping to a negative number in the casts.
  for (int64_t x : v) {
    if (ok() && (x < INT32_MIN || x > INT32_MAX)) Fail(fmt::format("position {} out of range", x));
  }
  if (!ok()) return std::nullopt;
  return base::Position{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                        static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3])};
}

// None stands for both a nil and a failure, and a count that cannot be read comes back as 0, so
// callers need ok() to tell these apart.
std::optional<uint32_t> Reader::MapHead(std::string_view what) {
  const uint8_t b = Byte();
  if (!ok() || b == binser::kTagNil) return std::nullopt;
  if (b != binser::kTagMap) {
    Unexpected(what, "0x01", b);
    return std::nullopt;
  }
  return U32();
}

std::optional<uint32_t> Reader::SetHead() { return MapHead("set"); }

std::optional<StringMap> Reader::Map() {
  const std::optional<uint32_t> count = MapHead("map");
  if (!count) return std::nullopt;
  StringMap map;
  // The count is not used to reserve room, and the loop ends at the first failure, so a damaged
  // huge count costs no more than the entries really present.
  for (uint32_t i = 0; i < *count && ok(); ++i) {
    std::string key = Key();
    std::string value = Text();
    if (!ok()) break;
    // Keys come in order from a written map: each goes at the end.
    if (map.empty() || map.rbegin()->first < key) {
      map.emplace_hint(map.end(), std::move(key), std::move(value));
    } else {
      // Takes keys out of order or repeated: after "a" and "c", a "b" is put in its place, and a
      // second "a" replaces the value of the first.
      map.insert_or_assign(std::move(key), std::move(value));
    }
  }
  if (!ok()) return std::nullopt;
  return map;
}

// The head is eight bytes: two tags, a 16-bit schema ID that is skipped, and a 32-bit count. A
// failure at any of them gives none, not a count of 0 as in MapHead.
std::optional<uint32_t> Reader::RecordArrayHead(std::string_view what) {
  const uint8_t b = Byte();
  if (!ok() || b == binser::kTagNil) return std::nullopt;
  if (b != binser::kTagTypedArray) {
    Unexpected(what, "0x10", b);
    return std::nullopt;
  }
  Expect(binser::kTagStruct, fmt::format("{} element", what));
  (void)U16();
  const uint32_t count = U32();
  if (!ok()) return std::nullopt;
  return count;
}

std::string EntryWhere(size_t index) { return fmt::format("entry {}", index); }

// As RecordArrayHead, but texts have no schema ID, so the count follows the two tags directly and
// the head is six bytes.
std::optional<uint32_t> Reader::TextArrayHead(std::string_view what) {
  const uint8_t b = Byte();
  if (!ok() || b == binser::kTagNil) return std::nullopt;
  if (b != binser::kTagTypedArray) {
    Unexpected(what, "0x10", b);
    return std::nullopt;
  }
  Expect(binser::kTagString, fmt::format("{} element", what));
  const uint32_t count = U32();
  if (!ok()) return std::nullopt;
  return count;
}

}  // namespace phpq::typecache::codec
