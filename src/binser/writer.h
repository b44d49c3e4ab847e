#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <typeindex>
#include <vector>

#include "binser/codecs.h"
#include "binser/record.h"
#include "binser/shared_texts.h"
#include "binser/sink.h"
#include "binser/value_kind.h"
#include "binser/wire.h"
#include "types/type.h"

namespace phpq::binser {

static_assert(std::endian::native == std::endian::little, "the stream's integers are copied as-is");

// The schema table collected by a first pass over a value.
struct SchemaState {
  std::vector<uint8_t> entries;  // without the opening 0x0D
  std::vector<uint16_t> ids;     // by RecordIndex; 0 = none yet
  uint16_t next_id = 1;
};

// Whether a writer holding `a` gives every record type the ID one holding
// `b` gives it.
bool SameSchemas(const SchemaState& a, const SchemaState& b);

// Turns one value into stream bytes, through a 64 KiB buffer, into a sink.
// The first failure is latched: from then on nothing more is written and
// Encode and Flush return it. Belongs to one task.
class Writer final : public PrimitiveWriter {
 public:
  static constexpr size_t kBufferCapacity = 65536;

  Writer(ByteSink* sink, bool strict);

  // Inline: encoders call these for nearly every byte.
  void WriteByte(uint8_t b) final {
    if (!Room(1)) return;
    buffer_[used_++] = b;
  }
  void WriteU16(uint16_t v) final { PutRaw(v); }
  void WriteU32(uint32_t v) final { PutRaw(v); }
  void WriteI64(int64_t v) final { PutRaw(static_cast<uint64_t>(v)); }
  void WriteStringBytes(std::string_view text) final;
  void WriteBytes(std::span<const uint8_t> bytes) final;
  // A tag and the fixed-size bits of its value, with one check for room.
  template <class T>
  void WriteTagged(uint8_t tag, T bits) {
    PutFixed(tag, bits);
  }

  // Writes `value` as one tagged value.
  template <class T>
  Status Encode(const T& value) {
    Put(value);
    return error_;
  }
  // A record's tagged value in parts, for a stream whose parts are encoded
  // apart: its opening with the stored fields before `kEnd`, then, each in
  // a writer holding the schemas the part before ended with, the fields
  // from `kBegin` up to `kEnd`. The parts give the bytes of Encode(record).
  template <size_t kEnd, class T>
  Status EncodeRecordHead(const T& record) {
    PutRecordOpening<T>();
    return EncodeRecordFields<0, kEnd>(record);
  }
  template <size_t kBegin, size_t kEnd, class T>
  Status EncodeRecordFields(const T& record) {
    static_assert(kBegin <= kEnd && kEnd <= BindingOf<T>::kFieldCount);
    PutFieldRange<T>(record, std::make_index_sequence<kEnd - kBegin>{},
                     std::integral_constant<size_t, kBegin>{});
    return error_;
  }
  template <size_t kBegin, class T>
  Status EncodeRecordTail(const T& record) {
    return EncodeRecordFields<kBegin, BindingOf<T>::kFieldCount>(record);
  }
  // Puts compressed frames encoded apart from the schemas `from` after the
  // bytes written so far, when this writer holds those schemas and its sink
  // takes frames; it then holds `to`. False, with nothing written, else.
  bool AppendFrames(const SchemaState& from, SchemaState to, FrameList& frames);
  // Hands the buffered bytes to the sink.
  Status Flush();
  // Where in the body the next byte goes, when the sink counts its bytes
  // (ByteSink::BodyBytes).
  std::optional<uint64_t> BodyAt() const {
    const std::optional<uint64_t> taken = sink_->BodyBytes();
    if (!taken) return std::nullopt;
    return *taken + used_;
  }

  // The schema ID of record type T in this stream; a new type gets the next
  // ID and its schema entry.
  template <class T>
  uint16_t SchemaID() {
    size_t index = RecordIndex<T>();
    if (index < ids_.size() && ids_[index] != 0) return ids_[index];
    return AddSchema(index, BindingOf<T>::kName, BindingOf<T>::kFields);
  }

  SchemaState Schemas() const;
  void InstallSchemas(SchemaState state);
  // 0x0D, the u32 length and the entries, straight to the sink.
  Status WriteSchemaTable();

  // Lets large lists and maps be encoded on several threads; `run_entries`,
  // when not 0, splits every list and map of two entries or more into runs
  // of that many (for tests of where runs meet).
  void SetParallel(bool on, size_t run_entries = 0) {
    parallel_ = on;
    run_entries_ = run_entries;
  }
  bool Parallel() const { return parallel_; }

  // For encoders of large collections: encode(writer, i) for every i below
  // `count`, giving the bytes of encoding them in order into this writer.
  // When parallel, runs of entries are encoded on several threads into
  // memory, each by a writer holding this one's schemas, and appended in
  // order as they come, while later runs are still being encoded (and
  // compressed, when the sink makes frames of them); a run
  // that meets a record type without an ID yet is kept (its new schemas
  // with it), and of the runs after it, those that met one too are encoded
  // again, so every ID is the one an encoding in order gives.
  template <class Encode>
  void EncodeSplit(size_t count, Encode encode) {
    const size_t min_split = run_entries_ != 0 ? 2 : 256;
    size_t next = 0;
    if (parallel_ && count >= min_split) {
      // The first entry in order: it brings most record types.
      encode(*this, next++);
      while (next < count && !error_) {
        next = EncodeRuns(next, count, [&](Writer& w, size_t i) { encode(w, i); });
      }
      return;
    }
    for (; next < count && !error_; ++next) encode(*this, next);
  }

  void Latch(base::Error error) {
    if (!error_) error_ = std::move(error);
  }
  bool Failed() const { return error_.has_value(); }

 private:
  // EncodeSplit from entry `next` until the end or a run that met record
  // types without an ID after a run before it gave some; returns the entry
  // after the last one appended.
  size_t EncodeRuns(size_t next, size_t count, const std::function<void(Writer&, size_t)>& encode);

  // Room for n more bytes, flushing first when needed; false when that
  // flush failed and the bytes must be dropped.
  bool Room(size_t n) {
    if (kBufferCapacity - used_ >= n) return true;
    FlushBuffer();
    return !error_;
  }
  uint8_t* At() { return buffer_.get() + used_; }
  // A run's bytes after the buffered ones, handed to the sink whole when it
  // takes them so.
  void AppendRun(std::vector<uint8_t>& bytes);
  // A run's frame, made by the sink, after the buffered bytes.
  void AppendFrame(Frame frame);
  void FlushBuffer();
  uint16_t AddSchema(size_t index, std::string_view name, std::span<const FieldName> fields);
  void PutType(const types::Type& type);
  void PutCustom(std::type_index type, const void* value);
  void LatchTooLong(std::string_view what, size_t size, size_t limit);

  template <class T>
  void PutFixed(uint8_t tag, T bits) {
    if (!Room(1 + sizeof(T))) return;
    uint8_t* p = At();
    p[0] = tag;
    std::memcpy(p + 1, &bits, sizeof(T));
    used_ += 1 + sizeof(T);
  }
  template <class T>
  void PutRaw(T bits) {
    if (!Room(sizeof(T))) return;
    std::memcpy(At(), &bits, sizeof(T));
    used_ += sizeof(T);
  }

  template <class T>
  void Put(const T& v) {
    if (error_) return;
    if constexpr (HasCustomCodec<T>::value) {
      PutCustom(typeid(T), &v);
    } else if constexpr (std::is_same_v<T, bool>) {
      PutFixed<uint8_t>(kTagBool, v ? 1 : 0);
    } else if constexpr (kIsInteger<T>) {
      PutFixed(IntegerTag<T>(), std::bit_cast<std::make_unsigned_t<Underlying<T>>>(v));
    } else if constexpr (std::is_same_v<T, double>) {
      PutFixed(kTagFloat64, std::bit_cast<uint64_t>(v));
    } else if constexpr (std::is_same_v<T, float>) {
      PutFixed(kTagFloat32, std::bit_cast<uint32_t>(v));
    } else if constexpr (kIsText<T>) {
      if (Room(1)) WriteByte(kTagString);
      WriteStringBytes(v);
    } else if constexpr (std::is_same_v<T, types::Type>) {
      PutType(v);
    } else if constexpr (std::is_same_v<T, SharedTextTable>) {
      PutSharedTexts(v);
    } else if constexpr (std::is_same_v<T, SharedString>) {
      if (v != nullptr && shared_texts_ != nullptr && !v->empty()) {
        if (auto it = shared_texts_->find(v.get()); it != shared_texts_->end()) {
          return PutFixed(kTagInt32, it->second);
        }
      }
      if (v) {
        Put(*v);
      } else {
        WriteByte(kTagNil);
      }
    } else if constexpr (OptionalTraits<T>::value || SharedPtrTraits<T>::value) {
      if (v) {
        Put(*v);
      } else {
        WriteByte(kTagNil);
      }
    } else if constexpr (VectorTraits<T>::value) {
      PutList(v);
    } else if constexpr (TextMapTraits<T>::value) {
      PutMap(v);
    } else if constexpr (BoundRecord<T>) {
      PutRecord(v);
    } else {
      static_assert(kNoEncoding<T>, "this type has no binser encoding");
    }
  }

  template <class T>
  struct UnderlyingOf {
    using type = T;
  };
  template <class T>
  requires std::is_enum_v<T>
  struct UnderlyingOf<T> {
    using type = std::underlying_type_t<T>;
  };
  template <class T>
  using Underlying = typename UnderlyingOf<T>::type;

  template <class T>
  void PutRecord(const T& record) {
    PutRecordOpening<T>();
    PutFields(record);
  }
  template <class T>
  void PutRecordOpening() {
    uint16_t id = SchemaID<T>();
    if (error_ || !Room(3)) return;
    uint8_t* p = At();
    p[0] = kTagStruct;
    std::memcpy(p + 1, &id, 2);
    used_ += 3;
  }
  // The stored fields offset + I for each I.
  template <class T, size_t... I, class Offset>
  void PutFieldRange(const T& record, std::index_sequence<I...>, Offset) {
    (Put(FieldAt<Offset{} + I>(record)), ...);
  }
  template <class T>
  void PutFields(const T& record) {
    ForEachField(record, [this](const FieldName&, const auto& field) { Put(field); });
  }

  // One element of a typed array: its payload without a tag.
  template <class E>
  void PutPayload(const E& e) {
    if constexpr (std::is_same_v<E, bool>) {
      PutRaw<uint8_t>(e ? 1 : 0);
    } else if constexpr (kIsInteger<E>) {
      PutRaw(std::bit_cast<std::make_unsigned_t<Underlying<E>>>(e));
    } else if constexpr (std::is_same_v<E, double>) {
      PutRaw(std::bit_cast<uint64_t>(e));
    } else if constexpr (std::is_same_v<E, float>) {
      PutRaw(std::bit_cast<uint32_t>(e));
    } else if constexpr (kIsText<E>) {
      WriteStringBytes(e);
    } else {
      PutFields(e);
    }
  }

  // A typed array of the texts; the shared texts after it refer to them.
  void PutSharedTexts(const SharedTextTable& table);

  template <class V>
  void PutList(const V& list) {
    using E = typename VectorTraits<V>::Element;
    if (list.size() > UINT32_MAX) return LatchTooLong("list", list.size(), UINT32_MAX);
    const uint32_t count = static_cast<uint32_t>(list.size());
    if constexpr (std::is_same_v<E, uint8_t>) {
      if (!Room(5)) return;
      *At() = kTagBytes;
      std::memcpy(At() + 1, &count, 4);
      used_ += 5;
      WriteBytes(list);
    } else if constexpr (constexpr uint8_t element_tag = ElementTag<E>(); element_tag != 0) {
      if constexpr (element_tag == kTagStruct) {
        // Asked before the count, so an empty list still has its schema.
        uint16_t id = SchemaID<E>();
        if (error_ || !Room(8)) return;
        uint8_t* p = At();
        p[0] = kTagTypedArray;
        p[1] = kTagStruct;
        std::memcpy(p + 2, &id, 2);
        std::memcpy(p + 4, &count, 4);
        used_ += 8;
      } else {
        if (!Room(6)) return;
        uint8_t* p = At();
        p[0] = kTagTypedArray;
        p[1] = element_tag;
        std::memcpy(p + 2, &count, 4);
        used_ += 6;
      }
      for (auto&& e : list) {
        if (error_) return;
        PutPayload<E>(e);
      }
    } else {
      if (!Room(5)) return;
      *At() = kTagList;
      std::memcpy(At() + 1, &count, 4);
      used_ += 5;
      EncodeSplit(list.size(), [&list](Writer& w, size_t i) { w.Put(list[i]); });
    }
  }

  template <class M>
  void PutMap(const M& map) {
    if (map.size() > UINT32_MAX) return LatchTooLong("map", map.size(), UINT32_MAX);
    if (!Room(5)) return;
    const uint32_t count = static_cast<uint32_t>(map.size());
    *At() = kTagMap;
    std::memcpy(At() + 1, &count, 4);
    used_ += 5;
    std::vector<const typename M::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    EncodeSplit(entries.size(), [&entries](Writer& w, size_t i) {
      const auto& [key, value] = *entries[i];
      if (key.size() > UINT16_MAX) return w.LatchTooLong("map key", key.size(), UINT16_MAX);
      w.WriteU16(static_cast<uint16_t>(key.size()));
      w.WriteBytes({reinterpret_cast<const uint8_t*>(key.data()), key.size()});
      w.Put(value);
    });
  }

  ByteSink* sink_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
  Status error_;
  std::vector<uint8_t> schema_blob_;  // opens with 0x0D
  std::vector<uint16_t> ids_;
  uint16_t next_id_ = 1;
  bool strict_;
  bool parallel_ = false;
  // The table last written, which outlives the writing of the value
  // holding it; null before one.
  const std::unordered_map<const std::string*, uint32_t>* shared_texts_ = nullptr;
  size_t run_entries_ = 0;  // 0: runs sized by the count and the processors
  // Registered names of the type kinds, looked up once per writer.
  std::string kind_names_[types::kTypeKindCount];
  bool kind_name_known_[types::kTypeKindCount] = {};
};

}  // namespace phpq::binser
