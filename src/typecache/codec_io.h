#pragma once

// The primitives the three cache codecs share: tagged values written the
// way the generic binser writer writes them, and a reader of them that
// keeps the first failure.

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/position.h"
#include "binser/codecs.h"
#include "binser/reader.h"
#include "binser/writer.h"

namespace phpq::typecache::codec {

using StringMap = std::map<std::string, std::string>;

// The binser writer behind `w`, which alone hands out schema IDs; an error
// naming the writer's type otherwise.
base::Result<binser::Writer*> StreamWriter(binser::PrimitiveWriter& w, std::string_view codec);

// Map and list sizes, key lengths: an error when they exceed the format.
binser::Status CheckCount(size_t count, std::string_view what);
binser::Status WriteKey(binser::Writer& w, std::string_view key);
// Inline: the codecs write these for nearly every value.
inline void WriteText(binser::Writer& w, std::string_view text) {
  w.WriteByte(binser::kTagString);
  w.WriteStringBytes(text);
}
inline void WriteInt(binser::Writer& w, int64_t v) {
  w.WriteTagged(binser::kTagInt64, static_cast<uint64_t>(v));
}
inline void WriteBool(binser::Writer& w, bool v) {
  w.WriteTagged<uint8_t>(binser::kTagBool, v ? 1 : 0);
}
// 0x0C, the Position schema and four integers; 0x0B for none.
void WritePosition(binser::Writer& w, const std::optional<base::Position>& pos);
binser::Status WriteStringMap(binser::Writer& w, const StringMap& map);
// The bytes WriteStringMap writes for `map`, after those `out` holds.
binser::Status AppendStringMapBytes(const StringMap& map, std::vector<uint8_t>& out);
// 0x10 0x0C, the element schema and the count of a typed array of records.
template <class Record>
void WriteRecordArrayHead(binser::Writer& w, uint32_t count) {
  const uint16_t id = w.SchemaID<Record>();
  w.WriteByte(binser::kTagTypedArray);
  w.WriteByte(binser::kTagStruct);
  w.WriteU16(id);
  w.WriteU32(count);
}
// 0x0C and the record's schema.
template <class Record>
void WriteRecordHead(binser::Writer& w) {
  const uint16_t id = w.SchemaID<Record>();
  w.WriteByte(binser::kTagStruct);
  w.WriteU16(id);
}

// Reads tagged values; after the first failure every read returns an empty
// value and reads nothing, and Error() tells what failed and where.
class Reader {
 public:
  Reader(binser::PrimitiveReader& r, std::string_view codec);

  bool ok() const { return !error_.has_value(); }
  // Names the entry being read in a later failure ("entry 3", a path).
  void SetWhere(std::string where) {
    where_ = std::move(where);
    element_ = -1;
  }
  // Names the list element being read, after the entry.
  void SetElement(int64_t index) { element_ = index; }
  binser::Status Error() const { return error_; }
  void Fail(std::string_view what);
  void Unexpected(std::string_view what, std::string_view expected, uint8_t found);

  // Each reads straight from the binser reader's buffer when what it reads
  // is there whole, else through the checked reads, which fail as needed.
  uint8_t Byte() {
    if (const uint8_t* p = Buffered(1)) return Take(1, p[0]);
    return ByteChecked();
  }
  uint16_t U16() {
    if (const uint8_t* p = Buffered(2)) return Take(2, Load<uint16_t>(p));
    return U16Checked();
  }
  uint32_t U32() {
    if (const uint8_t* p = Buffered(4)) return Take(4, Load<uint32_t>(p));
    return U32Checked();
  }
  std::string Key() {
    if (const uint8_t* p = Buffered(2)) {
      const uint16_t n = Load<uint16_t>(p);
      if (Buffered(2 + size_t{n}) != nullptr) {
        return Take(2 + size_t{n}, std::string(reinterpret_cast<const char*>(p + 2), n));
      }
    }
    return KeyChecked();
  }
  // Fails unless the next byte is `tag`.
  void Expect(uint8_t tag, std::string_view what);

  // Each accepts 0x0B for an empty or absent value.
  std::string Text() { return std::string(TextView()); }
  int64_t Int() {
    if (const uint8_t* p = Buffered(9); p != nullptr && p[0] == binser::kTagInt64) {
      return Take(9, static_cast<int64_t>(Load<uint64_t>(p + 1)));
    }
    return IntChecked();
  }
  bool Bool() {
    if (const uint8_t* p = Buffered(2); p != nullptr && p[0] == binser::kTagBool) {
      return Take(2, p[1] != 0);
    }
    return BoolChecked();
  }
  uint8_t U8() {
    if (const uint8_t* p = Buffered(2); p != nullptr && p[0] == binser::kTagInt8) {
      return Take(2, p[1]);
    }
    return U8Checked();
  }
  std::optional<base::Position> Position();
  std::optional<StringMap> Map();
  // The count of a map (0x01); none for 0x0B.
  std::optional<uint32_t> MapHead(std::string_view what);
  // The count of a typed array of records (0x10 0x0C, schema ID ignored);
  // none for 0x0B.
  std::optional<uint32_t> RecordArrayHead(std::string_view what);
  // The count of a typed array of texts (0x10 0x03); none for 0x0B.
  std::optional<uint32_t> TextArrayHead(std::string_view what);
  // A text without its tag.
  std::string TextBytes();
  // Text, as a view valid until the next read; without copying when the
  // stream is the binser reader.
  std::string_view TextView() {
    if (const uint8_t* p = Buffered(5); p != nullptr && p[0] == binser::kTagString) {
      const uint32_t n = Load<uint32_t>(p + 1);
      if (Buffered(5 + size_t{n}) != nullptr) {
        return Take(5 + size_t{n}, std::string_view(reinterpret_cast<const char*>(p + 5), n));
      }
    }
    return TextViewChecked();
  }
  // The 0x01 (a map follows, with this count) or 0x0B (none) that opens
  // each codec's value.
  std::optional<uint32_t> SetHead();

  // Where reading is, when the binser reader holds all its bytes in memory
  // and nothing failed; else null. Two marks bound the bytes a read took.
  const uint8_t* Mark() const {
    if (binser_ == nullptr || !binser_->InMemory() || error_) return nullptr;
    return binser_->Buffered().data();
  }
  // Passes the next bytes when they are `bytes` exactly, and says so.
  bool SkipIfNext(std::span<const uint8_t> bytes) {
    const uint8_t* p = Buffered(bytes.size());
    if (p == nullptr || std::memcmp(p, bytes.data(), bytes.size()) != 0) return false;
    binser_->Advance(bytes.size());
    return true;
  }

 private:
  // The next n bytes when the binser reader holds them and nothing failed.
  const uint8_t* Buffered(size_t n) const {
    if (binser_ == nullptr || error_) return nullptr;
    const std::span<const uint8_t> b = binser_->Buffered();
    return b.size() >= n ? b.data() : nullptr;
  }
  template <class T>
  T Take(size_t n, T value) {
    binser_->Advance(n);
    return value;
  }
  template <class T>
  static T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
  }
  uint8_t ByteChecked();
  uint16_t U16Checked();
  uint32_t U32Checked();
  std::string KeyChecked();
  int64_t IntChecked();
  bool BoolChecked();
  uint8_t U8Checked();
  std::string_view TextViewChecked();

  template <class T>
  T Take(base::Result<T> read, std::string_view what);

  binser::PrimitiveReader& r_;
  binser::Reader* binser_;  // r_ when it is the binser reader
  std::string_view codec_;
  std::string scratch_;  // TextView's text otherwise
  std::string where_;
  int64_t element_ = -1;
  binser::Status error_;
};

// "entry N", for errors while an entry's key is read.
std::string EntryWhere(size_t index);

// The `count` entries of a set (a key and a record each) on several
// threads when the stream allows it (binser::Reader::DecodeSplit): calls
// prepare(), which makes room of `slot_bytes` per entry, then
// entry(reader, state, i) for every entry, which reads entry
// i's key and record and keeps what it decoded in slot i; `state` is a State
// of the thread's run of entries. Failures name entry i as entry
// `numbered_from` + i of the set. False when that did not run or an entry
// failed: the reader is then where it was, and the caller decodes the
// entries in order, which gives the error of a failure (once bytes of the
// first entries went, that read fails at once with the split's failure).
template <class State, class Prepare, class Entry>
bool DecodeEntriesSplit(binser::PrimitiveReader& pr, std::string_view codec, uint32_t count,
                        size_t slot_bytes, Prepare prepare, Entry entry,
                        uint32_t numbered_from = 0) {
  auto* reader = dynamic_cast<binser::Reader*>(&pr);
  if (reader == nullptr || !reader->Parallel()) return false;
  return reader->DecodeSplit(
      count, slot_bytes,
      [codec, numbered_from](binser::Reader& r, uint32_t i) -> binser::Status {
        binser::Status failed = r.SkipKey();
        if (!failed) failed = r.SkipValue();
        if (!failed) return std::nullopt;
        return base::Wrap(std::move(*failed), std::string("typecache: ").append(codec).append(" ") +
                                                  EntryWhere(size_t{numbered_from} + i));
      },
      prepare,
      [&](binser::Reader& fork, size_t first, size_t last) -> binser::Status {
        Reader r(fork, codec);
        State state;
        for (size_t i = first; i < last && r.ok(); ++i) {
          r.SetWhere(EntryWhere(numbered_from + i));
          entry(r, state, i);
        }
        return r.Error();
      });
}

// Room for a count read from a stream, which may be damaged: what the
// stream really holds grows the container beyond it.
inline size_t ReserveFor(uint32_t count) { return count < 4096 ? count : 4096; }

}  // namespace phpq::typecache::codec
