#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "binser/codecs.h"
#include "binser/record.h"
#include "binser/sink.h"
#include "binser/value_kind.h"
#include "binser/wire.h"
#include "types/intern.h"
#include "types/type.h"

namespace phpq::binser {

// Nesting of tagged values that a reader follows, far above anything the
// program writes; deeper input is refused before it can exhaust the stack.
inline constexpr int kMaxDepth = 256;

// A stream's record schema differs from the local record type (strict mode).
struct SchemaMismatch {
  std::string schema;
  std::vector<std::string> stream_only;  // in stream order
  std::vector<std::string> local_only;   // in local field order
  base::Error ToError() const;
};

// Reads stream bytes back into the program's own types, matching record
// fields by name through the same bindings the writer walks. Every length
// and count is checked against the bytes the source still holds before room
// is made for it. The first failure ends decoding; the target may then be
// partly filled and must not be used. Belongs to one task.
class Reader final : public PrimitiveReader {
 public:
  static constexpr size_t kBufferCapacity = 65536;

  Reader(ByteSource* source, bool strict);

  base::Result<uint8_t> ReadByte() final;
  base::Result<uint16_t> ReadU16() final { return ReadFixed<uint16_t>(); }
  base::Result<uint32_t> ReadU32() final { return ReadFixed<uint32_t>(); }
  base::Result<int64_t> ReadI64() final;
  base::Result<std::string> ReadStringBytes() final;

  // Consumes the schema table; call once, before ReadInto.
  Status ReadSchemaTable();
  // Decodes one tagged value into `target`.
  template <class T>
  Status ReadInto(T& target) {
    auto tag = ReadByte();
    if (!tag) return std::move(tag.error());
    return Decode(*tag, target);
  }
  // Consumes one tagged value.
  Status SkipValue();

  // Bytes buffered or still in the source.
  uint64_t Left() const { return (end_ - pos_) + source_->Remaining(); }
  size_t BufferCapacity() const { return capacity_; }

 private:
  struct FieldMap {
    std::vector<int> slots;  // per stream field: local field index, or -1
    Status mismatch;         // strict mode only
  };
  struct Schema {
    std::string name;
    std::vector<std::string> fields;
    std::vector<std::unique_ptr<FieldMap>> maps;  // by RecordIndex
  };

  // Depth of the value being decoded or skipped, kept while it runs.
  class Nested {
   public:
    explicit Nested(int* depth) : depth_(depth) { ++*depth_; }
    ~Nested() { --*depth_; }
    bool TooDeep() const { return *depth_ > kMaxDepth; }

   private:
    int* depth_;
  };

  // Makes n bytes available; an end of input is an error.
  Status Fill(size_t n);
  Status Need(size_t n) {
    if (end_ - pos_ >= n) return std::nullopt;
    return Fill(n);
  }
  const uint8_t* Data() const { return buffer_.get() + pos_; }
  template <class U>
  base::Result<U> ReadFixed() {
    if (Status failed = Need(sizeof(U))) return base::Fail(std::move(*failed));
    U v;
    std::memcpy(&v, Data(), sizeof(U));
    pos_ += sizeof(U);
    return v;
  }
  // Fails unless `count` items of at least `each` bytes fit in what is left.
  Status CheckFits(std::string_view what, uint64_t count, uint64_t each) const;
  // A u32 length that fits in what is left, its bytes made available.
  base::Result<uint32_t> ReadLength(std::string_view what);
  Status SkipBytes(uint64_t n);
  Status Skip(uint8_t tag);
  Status SkipFields(const Schema& schema);
  Status SkipTypedArray();
  Schema* FindSchema(uint16_t id);
  base::Error TooDeep() const;
  static base::Error UnknownTag(uint8_t tag);
  // Bytes of one typed-array element at least; 0 for an element tag outside
  // the payload table.
  uint64_t MinPayload(uint8_t element_tag, const Schema* schema) const;
  Status DecodeType(types::Type& target);
  Status DecodeCustom(uint8_t tag, std::type_index type, void* target);
  base::Error WrapField(base::Error cause, const Schema& schema, size_t field, bool skipped) const;
  static size_t ReserveFor(uint32_t count, size_t element_size) {
    // Room grows with what was really decoded beyond this.
    return std::min<size_t>(count, std::max<size_t>(1, (size_t{1} << 20) / element_size));
  }

  template <class T>
  static void Zero(T& v) {
    if constexpr (BoundRecord<T>) {
      ForEachField(v, [](const FieldName&, auto& field) { Zero(field); });
      RecordLoaded<T>::Run(v);
    } else if constexpr (kIsText<T> || VectorTraits<T>::value || TextMapTraits<T>::value) {
      v = T();
    } else if constexpr (OptionalTraits<T>::value || SharedPtrTraits<T>::value) {
      v.reset();
    } else {
      v = T{};
    }
  }

  template <class T>
  Status Decode(uint8_t tag, T& target) {
    Nested nested(&depth_);
    if (nested.TooDeep()) return TooDeep();
    return DecodeAt(tag, target);
  }

  template <class T>
  Status DecodeAt(uint8_t tag, T& target) {
    if (tag == kTagNil) {
      Zero(target);
      return std::nullopt;
    }
    if constexpr (OptionalTraits<T>::value) {
      using E = typename OptionalTraits<T>::Element;
      if constexpr (kIsBytes<E>) {
        // An empty byte list reads back absent.
        if (tag == kTagBytes) {
          auto n = ReadLength("byte list");
          if (!n) return std::move(n.error());
          if (*n == 0) {
            target.reset();
            return std::nullopt;
          }
          target.emplace(Data(), Data() + *n);
          pos_ += *n;
          return std::nullopt;
        }
      }
      target.emplace();
      return DecodeAt(tag, *target);
    } else if constexpr (SharedPtrTraits<T>::value) {
      auto fresh = std::make_shared<typename SharedPtrTraits<T>::Element>();
      Status failed = DecodeAt(tag, *fresh);
      target = std::move(fresh);
      return failed;
    } else {
      if (tag >= kFirstCustomTag && tag < kEndCustomTags)
        return DecodeCustom(tag, typeid(T), &target);
      switch (tag) {
        case kTagMap:
          return DecodeMap(target);
        case kTagList:
          return DecodeList(target);
        case kTagString:
          return DecodeText(target);
        case kTagInt64:
          return DecodeInteger<uint64_t>(target);
        case kTagInt32:
          return DecodeInteger<uint32_t>(target);
        case kTagInt16:
          return DecodeInteger<uint16_t>(target);
        case kTagInt8:
          return DecodeInteger<uint8_t>(target);
        case kTagFloat64:
          return DecodeFloat<double, uint64_t>(target);
        case kTagFloat32:
          return DecodeFloat<float, uint32_t>(target);
        case kTagBool: {
          auto b = ReadByte();
          if (!b) return std::move(b.error());
          if constexpr (std::is_same_v<T, bool>) target = *b != 0;
          return std::nullopt;
        }
        case kTagStruct: {
          auto id = ReadU16();
          if (!id) return std::move(id.error());
          return DecodeRecordBody(*id, target);
        }
        case kTagInterface:
          if constexpr (std::is_same_v<T, types::Type>) {
            return DecodeType(target);
          } else {
            return Skip(tag);
          }
        case kTagBytes:
          if constexpr (kIsBytes<T>) {
            auto n = ReadLength("byte list");
            if (!n) return std::move(n.error());
            target.assign(Data(), Data() + *n);
            pos_ += *n;
            return std::nullopt;
          } else {
            return Skip(tag);
          }
        case kTagTypedArray:
          return DecodeTypedArray(target);
        default:
          return UnknownTag(tag);
      }
    }
  }

  template <class T>
  Status DecodeText(T& target) {
    auto n = ReadLength("text");
    if (!n) return std::move(n.error());
    std::string_view bytes(reinterpret_cast<const char*>(Data()), *n);
    if constexpr (std::is_same_v<T, std::string>) {
      target.assign(bytes);
    } else if constexpr (TextTraits<T>::value) {
      target = bytes;
    } else if constexpr (std::is_same_v<T, std::string_view>) {
      // Views outlive the reader: they point into process-lifetime storage.
      target = bytes.empty() ? std::string_view() : types::InternBytes(bytes);
    }
    pos_ += *n;
    return std::nullopt;
  }

  template <class U, class T>
  Status DecodeInteger(T& target) {
    auto bits = ReadFixed<U>();
    if (!bits) return std::move(bits.error());
    if constexpr (kIsInteger<T>) {
      using Int = std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>,
                                     std::type_identity<T>>::type;
      target = static_cast<T>(static_cast<Int>(*bits));
    }
    return std::nullopt;
  }

  template <class F, class U, class T>
  Status DecodeFloat(T& target) {
    auto bits = ReadFixed<U>();
    if (!bits) return std::move(bits.error());
    if constexpr (std::is_floating_point_v<T>) target = static_cast<T>(std::bit_cast<F>(*bits));
    return std::nullopt;
  }

  template <class T>
  Status DecodeMap(T& target) {
    auto count = ReadU32();
    if (!count) return std::move(count.error());
    // Each entry holds a key length and a value tag at least.
    if (Status failed = CheckFits("map", *count, 3)) return failed;
    for (uint32_t i = 0; i < *count; ++i) {
      auto key_size = ReadU16();
      if (!key_size) return std::move(key_size.error());
      if constexpr (TextMapTraits<T>::value) {
        if (Status failed = Need(*key_size)) return failed;
        std::string key(reinterpret_cast<const char*>(Data()), *key_size);
        pos_ += *key_size;
        auto tag = ReadByte();
        if (!tag) return std::move(tag.error());
        typename TextMapTraits<T>::Value value{};
        if (Status failed = Decode(*tag, value)) return WrapKey(std::move(*failed), key);
        target.insert_or_assign(std::move(key), std::move(value));
      } else {
        if (Status failed = SkipBytes(*key_size)) return failed;
        if (Status failed = SkipValue()) return failed;
      }
    }
    return std::nullopt;
  }
  static base::Error WrapKey(base::Error cause, std::string_view key);
  static base::Error WrapElement(base::Error cause, std::string_view what, uint32_t i);

  template <class T>
  Status DecodeList(T& target) {
    auto count = ReadU32();
    if (!count) return std::move(count.error());
    if (Status failed = CheckFits("list", *count, 1)) return failed;
    if constexpr (VectorTraits<T>::value) {
      using E = typename VectorTraits<T>::Element;
      target.clear();
      target.reserve(ReserveFor(*count, sizeof(E)));
      for (uint32_t i = 0; i < *count; ++i) {
        auto tag = ReadByte();
        if (!tag) return WrapElement(std::move(tag.error()), "slice", i);
        if constexpr (std::is_same_v<E, bool>) {
          bool b = false;
          if (Status failed = Decode(*tag, b)) return WrapElement(std::move(*failed), "slice", i);
          target.push_back(b);
        } else {
          if (Status failed = Decode(*tag, target.emplace_back())) {
            return WrapElement(std::move(*failed), "slice", i);
          }
        }
      }
    } else {
      for (uint32_t i = 0; i < *count; ++i) {
        if (Status failed = SkipValue()) return failed;
      }
    }
    return std::nullopt;
  }

  template <class T>
  Status DecodeTypedArray(T& target) {
    if constexpr (!VectorTraits<T>::value) {
      return SkipTypedArray();
    } else {
      using E = typename VectorTraits<T>::Element;
      auto element_tag = ReadByte();
      if (!element_tag) return std::move(element_tag.error());
      Schema* schema = nullptr;
      uint16_t id = 0;
      if (*element_tag == kTagStruct) {
        auto read_id = ReadU16();
        if (!read_id) return std::move(read_id.error());
        id = *read_id;
        schema = FindSchema(id);
        if (schema == nullptr) return UnknownSchema(id, "typed array");
      }
      const uint64_t each = MinPayload(*element_tag, schema);
      if (each == 0) return UnsupportedElement(*element_tag, "");
      auto count = ReadU32();
      if (!count) return std::move(count.error());
      if (Status failed = CheckFits("typed array", *count, each)) return failed;
      target.clear();
      target.reserve(ReserveFor(*count, sizeof(E)));
      for (uint32_t i = 0; i < *count; ++i) {
        Status failed;
        if constexpr (std::is_same_v<E, bool>) {
          bool b = false;
          failed = Decode(*element_tag, b);
          target.push_back(b);
        } else if (*element_tag == kTagStruct) {
          Nested nested(&depth_);
          failed =
              nested.TooDeep() ? Status(TooDeep()) : DecodeRecordBody(id, target.emplace_back());
        } else {
          failed = Decode(*element_tag, target.emplace_back());
        }
        if (failed) return WrapElement(std::move(*failed), "typed-array", i);
      }
      return std::nullopt;
    }
  }
  static base::Error UnknownSchema(uint16_t id, std::string_view where);
  static base::Error UnsupportedElement(uint8_t tag, std::string_view suffix);

  template <class T>
  Status DecodeRecordBody(uint16_t id, T& target) {
    Schema* schema = FindSchema(id);
    if (schema == nullptr) return UnknownSchema(id, "record");
    if constexpr (!BoundRecord<T>) {
      return SkipFields(*schema);
    } else {
      const FieldMap& map = MapFor<T>(*schema);
      if (strict_ && map.mismatch) return map.mismatch;
      static constexpr auto kDecoders =
          FieldDecoders<T>(std::make_index_sequence<BindingOf<T>::kFieldCount>{});
      for (size_t i = 0; i < map.slots.size(); ++i) {
        const int slot = map.slots[i];
        auto tag = ReadByte();
        if (!tag) return WrapField(std::move(tag.error()), *schema, i, slot < 0);
        Status failed = slot < 0 ? Skip(*tag) : kDecoders[slot](*this, *tag, target);
        if (failed) return WrapField(std::move(*failed), *schema, i, slot < 0);
      }
      RecordLoaded<T>::Run(target);
      return std::nullopt;
    }
  }

  template <class T, size_t I>
  static Status DecodeField(Reader& reader, uint8_t tag, T& record) {
    return reader.Decode(tag, FieldAt<I>(record));
  }
  template <class T, size_t... I>
  static constexpr auto FieldDecoders(std::index_sequence<I...>) {
    using Fn = Status (*)(Reader&, uint8_t, T&);
    return std::array<Fn, sizeof...(I)>{&Reader::DecodeField<T, I>...};
  }

  // How the stream's fields of `schema` land in T's fields, computed once
  // per stream.
  template <class T>
  const FieldMap& MapFor(Schema& schema) {
    const size_t index = RecordIndex<T>();
    auto& maps = schema.maps;
    if (maps.size() <= index) maps.resize(index + 1);
    if (!maps[index]) maps[index] = BuildFieldMap(schema, BindingOf<T>::kFields);
    return *maps[index];
  }
  std::unique_ptr<FieldMap> BuildFieldMap(const Schema& schema,
                                          std::span<const FieldName> local) const;

  ByteSource* source_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t capacity_ = kBufferCapacity;
  size_t pos_ = 0;
  size_t end_ = 0;
  std::unordered_map<uint16_t, Schema> schemas_;
  bool strict_;
  int depth_ = 0;
};

}  // namespace phpq::binser
