#pragma once

// The primitives the three cache codecs share: tagged values written the
// way the generic binser writer writes them, and a reader of them that
// keeps the first failure.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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
void WriteText(binser::Writer& w, std::string_view text);
void WriteInt(binser::Writer& w, int64_t v);
void WriteBool(binser::Writer& w, bool v);
// 0x0C, the Position schema and four integers; 0x0B for none.
void WritePosition(binser::Writer& w, const std::optional<base::Position>& pos);
binser::Status WriteStringMap(binser::Writer& w, const StringMap& map);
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

  uint8_t Byte();
  uint16_t U16();
  uint32_t U32();
  std::string Key();
  // Fails unless the next byte is `tag`.
  void Expect(uint8_t tag, std::string_view what);

  // Each accepts 0x0B for an empty or absent value.
  std::string Text();
  int64_t Int();
  bool Bool();
  uint8_t U8();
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
  std::string_view TextView();
  // The 0x01 (a map follows, with this count) or 0x0B (none) that opens
  // each codec's value.
  std::optional<uint32_t> SetHead();

 private:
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

// The `count` entries of a set (a key and a record each) on several
// threads when the stream allows it (binser::Reader::DecodeSplit): calls
// prepare(), then entry(reader, state, i) for every entry, which reads entry
// i's key and record and keeps what it decoded in slot i; `state` is a State
// of the thread's run of entries. False when that did not run or an entry
// failed: the reader is then where it was, and the caller decodes the
// entries in order, which gives the error of a failure.
// "entry N", for errors while an entry's key is read.
std::string EntryWhere(size_t index);

struct NoRunState {};
template <class State, class Prepare, class Entry>
bool DecodeEntriesSplit(binser::PrimitiveReader& pr, std::string_view codec, uint32_t count,
                        Prepare prepare, Entry entry) {
  auto* reader = dynamic_cast<binser::Reader*>(&pr);
  if (reader == nullptr || !reader->Parallel()) return false;
  return reader->DecodeSplit(
      count,
      [](binser::Reader& r) -> binser::Status {
        if (binser::Status failed = r.SkipKey()) return failed;
        return r.SkipValue();
      },
      prepare,
      [&](binser::Reader& fork, size_t first, size_t last) -> binser::Status {
        Reader r(fork, codec);
        State state;
        for (size_t i = first; i < last && r.ok(); ++i) {
          r.SetWhere(EntryWhere(i));
          entry(r, state, i);
        }
        return r.Error();
      });
}

// Room for a count read from a stream, which may be damaged: what the
// stream really holds grows the container beyond it.
inline size_t ReserveFor(uint32_t count) { return count < 4096 ? count : 4096; }

}  // namespace phpq::typecache::codec
