#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>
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
#include "binser/shared_texts.h"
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
  // Reads straight from bytes the caller keeps alive, without copying them.
  Reader(std::span<const uint8_t> bytes, bool strict);
  Reader(Reader&&) = default;

  base::Result<uint8_t> ReadByte() final {
    if (pos_ != end_) return data_[pos_++];
    return FillByte();
  }
  base::Result<uint16_t> ReadU16() final { return ReadFixed<uint16_t>(); }
  base::Result<uint32_t> ReadU32() final { return ReadFixed<uint32_t>(); }
  base::Result<int64_t> ReadI64() final {
    auto bits = ReadFixed<uint64_t>();
    if (!bits) return base::Fail(std::move(bits.error()));
    return static_cast<int64_t>(*bits);
  }
  base::Result<std::string> ReadStringBytes() final;
  // The bytes of a text without its tag, as a view valid until the next
  // read (for a reader in memory: as long as its bytes).
  base::Result<std::string_view> ReadStringView();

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
  // Consumes a map key: its u16 length and its bytes.
  Status SkipKey();
  // Decodes the value of an already consumed tag into `target`.
  template <class T>
  Status DecodeTagged(uint8_t tag, T& target) {
    return Decode(tag, target);
  }

  // The next n bytes, waiting for them when they are still arriving, left
  // unread; valid until the next read.
  base::Result<std::span<const uint8_t>> Peek(size_t n) {
    if (Status failed = Need(n)) return base::Fail(std::move(*failed));
    return std::span<const uint8_t>(Data(), n);
  }
  // The bytes buffered past the read position, for decoders that read
  // primitives in bulk; Advance(n) moves past n of them.
  std::span<const uint8_t> Buffered() const { return {data_ + pos_, end_ - pos_}; }
  void Advance(size_t n) { pos_ += n; }

  // Whether this reader holds all its input in memory.
  bool InMemory() const { return in_memory_; }
  // Lets large lists and maps be decoded on several threads; only for a
  // reader in memory, and never for a reader that Fork made.
  void SetParallel(bool on) { parallel_ = on && in_memory_; }
  bool Parallel() const { return parallel_; }

  // For decoders of large collections. When parallel, finds the bytes of
  // each of the `count` entries that follow with skip(reader), which reads
  // past one entry; then calls prepare() and decode(fork, first, last) for
  // runs of consecutive entries on several threads, `fork` reading exactly
  // the bytes of entries [first, last) and decoding them in order. When
  // prepare() makes room of at most `slot_bytes` per entry and that much
  // fits in the bytes left, it is called first and runs are decoded while
  // the later entries are still being found; else every entry is found
  // first. True when that succeeded, the reader then past the entries.
  // False when it did not run (not parallel, little data, an entry skip
  // could not pass) or a decode failed: the reader is then where it was,
  // and the caller decodes the entries itself, in order, which gives the
  // error of a failure. Once the bytes of the first entries were given back
  // (SetOnConsumed), a failure instead stays the reader's: every read after
  // it fails with it.
  template <class Skip, class Prepare, class DecodeRun>
  bool DecodeSplit(uint32_t count, size_t slot_bytes, Skip skip, Prepare prepare,
                   DecodeRun decode) {
    if (!parallel_ || count < 2) return false;
    const size_t start = pos_;
    auto decode_run = [&](Reader& fork, const Run& run) {
      return decode(fork, run.first, run.last);
    };
    if (uint64_t{count} * slot_bytes <= Left()) {
      if (!ScanAndDecode(count, skip, prepare, decode_run)) {
        if (!broken_) pos_ = start;
        return false;
      }
      if (on_consumed_) on_consumed_(pos_);
      return true;
    }
    std::vector<size_t> ends;
    ends.reserve(std::min<size_t>(count, Left()));
    for (uint32_t i = 0; i < count; ++i) {
      if (Status failed = skip(*this, i)) {
        pos_ = start;
        return false;
      }
      ends.push_back(pos_);
    }
    std::vector<Run> runs = SplitRuns(start, ends);
    if (runs.size() < 2) {
      pos_ = start;
      return false;
    }
    prepare();
    if (!RunForks(runs, decode_run)) {
      pos_ = start;
      return false;
    }
    if (on_consumed_) on_consumed_(pos_);
    return true;
  }

  // For a reader in memory whose bytes are still being written, in order:
  // await(n) blocks until the first n bytes are there, or all there will
  // be, and returns how many are. Reads wait for what they need.
  void SetArriving(std::function<size_t(size_t)> await) {
    if (!in_memory_) return;
    total_ = end_;
    await_ = std::move(await);
    end_ = await_(0);
  }

  // For a body still arriving: passing(from, to) hears of the bytes
  // [from, to) that PassBytes consumes unread, before it waits for more.
  void SetPassing(std::function<void(size_t, size_t)> passing) { passing_ = std::move(passing); }
  // Consumes the next n bytes without reading them: bytes still arriving
  // need not arrive, and the bytes before the new position are done with
  // (SetOnConsumed). Fails when fewer are left.
  Status PassBytes(uint64_t n);
  // For a body still arriving: the bytes [from, to), counted from the
  // current position, will be passed unread, so what lies wholly inside
  // them need not arrive. Nothing is consumed; a read of them finds zeros.
  void WillPass(uint64_t from, uint64_t to);

  // Called with the position after each collection decoded by DecodeSplit,
  // and while one is decoded, after its entries decoded from its start:
  // decoders copy what they keep, so no byte before it is read again and
  // the owner of the bytes may give their memory back. Calls come from
  // several threads, one at a time, each further than the last. Forks do
  // not call it.
  void SetOnConsumed(std::function<void(size_t)> on_consumed) {
    on_consumed_ = std::move(on_consumed);
  }
  // The failure every read now fails with (see DecodeSplit); none while
  // reads go on.
  const Status& Broken() const { return broken_; }

  // Bytes buffered or still in the source.
  uint64_t Left() const { return await_ ? total_ - pos_ : (end_ - pos_) + source_->Remaining(); }
  size_t BufferCapacity() const { return capacity_; }

 private:
  struct FieldMap {
    std::vector<int> slots;  // per stream field: local field index, or -1
    Status mismatch;         // strict mode only
    // Whether the stream holds every local field, in local order, and no
    // other: the slots are 0, 1, 2 ...
    bool in_order = false;
  };
  struct SchemaNames {
    std::string name;
    std::vector<std::string> fields;
  };
  struct Schema {
    // This reader's own, or those of the reader it was forked from, which
    // outlives it.
    const SchemaNames* names = nullptr;
    std::vector<std::unique_ptr<FieldMap>> maps;  // by RecordIndex
  };
  // Consecutive entries [first, last) and their bytes [begin, end).
  struct Run {
    size_t first = 0;
    size_t last = 0;
    size_t begin = 0;
    size_t end = 0;
  };

  // Runs of about equal bytes over entries starting at `start` and ending at
  // `ends`; none worth splitting when the entries are few bytes.
  std::vector<Run> SplitRuns(size_t start, const std::vector<size_t>& ends) const;
  // A reader of bytes [begin, end) of this one's, with its schemas, at
  // nesting `depth`.
  Reader Fork(size_t begin, size_t end, int depth) const;
  // Calls decode on a fork per run, on several threads; false when one
  // failed.
  bool RunForks(const std::vector<Run>& runs,
                const std::function<Status(Reader&, const Run&)>& decode) const;
  // Finds the entries with skip on this thread while pool helpers decode
  // the runs found so far, each helper ending when none is queued;
  // prepare() runs before the first decode. False,
  // with the reader anywhere, when the entries are too few bytes to split,
  // a skip failed or a decode failed.
  bool ScanAndDecode(uint32_t count, const std::function<Status(Reader&, uint32_t)>& skip,
                     const std::function<void()>& prepare,
                     const std::function<Status(Reader&, const Run&)>& decode);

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
  const uint8_t* Data() const { return data_ + pos_; }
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
  base::Result<uint32_t> ReadLength(std::string_view what) {
    if (end_ - pos_ >= 4) {
      uint32_t n;
      std::memcpy(&n, Data(), 4);
      if (end_ - pos_ - 4 >= n) {
        pos_ += 4;
        return n;
      }
    }
    return ReadLengthSlow(what);
  }
  base::Result<uint32_t> ReadLengthSlow(std::string_view what);
  base::Result<uint8_t> FillByte();
  Status SkipBytes(uint64_t n);
  // Skips the value of `tag` at nesting `depth` straight from memory; false
  // on anything it cannot pass, and then the checked Skip tells why.
  bool SkipInMemory(uint8_t tag, int depth);
  Status Skip(uint8_t tag);
  Status SkipFields(const Schema& schema);
  Status SkipTypedArray();
  Schema* FindSchema(uint16_t id) const {
    return id < schema_at_.size() ? schema_at_[id] : nullptr;
  }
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
    } else if constexpr (std::is_same_v<T, SharedTextTable>) {
      return DecodeSharedTextTable(tag, target);
    } else if constexpr (SharedPtrTraits<T>::value) {
      if constexpr (std::is_same_v<T, SharedString>) {
        if (tag == kTagString) return DecodeSharedText(target);
        if (tag == kTagInt32) return DecodeSharedTextIndex(target);
      }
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
    AssignText(target, *n);
    return std::nullopt;
  }
  // Reads the n buffered bytes of a text into `target`.
  template <class T>
  void AssignText(T& target, size_t n) {
    std::string_view bytes(reinterpret_cast<const char*>(Data()), n);
    if constexpr (std::is_same_v<T, std::string>) {
      target.assign(bytes);
    } else if constexpr (TextTraits<T>::value) {
      target = bytes;
    } else if constexpr (std::is_same_v<T, std::string_view>) {
      // Views outlive the reader: they point into process-lifetime storage.
      target = bytes.empty() ? std::string_view() : types::InternBytes(bytes);
    }
    pos_ += n;
  }

  // A text shared read-only: the one this reader read last when it has the
  // same bytes, as the comment of a class and of the members its tags
  // declare, stored one after another, do.
  Status DecodeSharedText(std::shared_ptr<const std::string>& target) {
    auto n = ReadLength("text");
    if (!n) return std::move(n.error());
    const std::string_view bytes(reinterpret_cast<const char*>(Data()), *n);
    if (last_shared_text_ == nullptr || *last_shared_text_ != bytes) {
      last_shared_text_ = std::make_shared<const std::string>(bytes);
    }
    target = last_shared_text_;
    pos_ += *n;
    return std::nullopt;
  }

  // A text of the table read last, by its index.
  Status DecodeSharedTextIndex(SharedString& target);
  // The table's texts, which the shared texts after it may refer to.
  Status DecodeSharedTextTable(uint8_t tag, SharedTextTable& table);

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
    if constexpr (TextMapTraits<T>::value) {
      if (DecodeMapSplit(*count, target)) return std::nullopt;
    }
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
  template <class T>
  struct IsPlainMap : std::false_type {};
  template <class K, class V, class C, class A>
  struct IsPlainMap<std::map<K, V, C, A>> : std::true_type {};

  // The entries of a large map on several threads (DecodeSplit); false
  // when the caller is to decode them in order. `target` changes only on
  // success, where later duplicates win as in order.
  template <class T>
  bool DecodeMapSplit(uint32_t count, T& target) {
    using Value = typename TextMapTraits<T>::Value;
    std::vector<std::pair<std::string, Value>> entries;
    const bool done = DecodeSplit(
        count, sizeof(std::pair<std::string, Value>),
        [](Reader& r, uint32_t) -> Status {
          if (Status failed = r.SkipKey()) return failed;
          return r.SkipValue();
        },
        [&] { entries.resize(count); },
        [&](Reader& r, size_t first, size_t last) -> Status {
          for (size_t i = first; i < last; ++i) {
            auto key_size = r.ReadU16();
            if (!key_size) return std::move(key_size.error());
            if (Status failed = r.Need(*key_size)) return failed;
            entries[i].first.assign(reinterpret_cast<const char*>(r.Data()), *key_size);
            r.pos_ += *key_size;
            auto tag = r.ReadByte();
            if (!tag) return std::move(tag.error());
            if (Status failed = r.Decode(*tag, entries[i].second)) {
              return WrapKey(std::move(*failed), entries[i].first);
            }
          }
          return std::nullopt;
        });
    if (!done) return false;
    for (auto& [key, value] : entries) {
      if constexpr (IsPlainMap<T>::value) {
        // A written map's keys come in order: each goes at the end, where
        // the map then looks first.
        target.insert_or_assign(target.end(), std::move(key), std::move(value));
      } else {
        target.insert_or_assign(std::move(key), std::move(value));
      }
    }
    return true;
  }

  // The elements of a large list on several threads (DecodeSplit); false
  // when the caller is to decode them in order.
  template <class T>
  bool DecodeListSplit(uint32_t count, T& target) {
    const size_t element_size = sizeof(typename VectorTraits<T>::Element);
    const auto skip = [](Reader& r, uint32_t i) -> Status {
      if (Status failed = r.SkipValue()) return WrapElement(std::move(*failed), "slice", i);
      return std::nullopt;
    };
    const auto make_room = [&] { target.resize(count); };
    if constexpr (kListInBlocks<T>) {
      return DecodeSplit(count, element_size, skip, make_room,
                         [&](Reader& r, size_t first, size_t last) -> Status {
                           size_t filled = 0;
                           return r.DecodeSharedRun(static_cast<uint32_t>(first),
                                                    static_cast<uint32_t>(last),
                                                    target.data() + first, filled);
                         });
    } else {
      return DecodeSplit(
          count, element_size, skip, make_room,
          [&](Reader& r, size_t first, size_t last) -> Status {
            // Failures name their element, as an in-order read's do.
            for (size_t i = first; i < last; ++i) {
              auto tag = r.ReadByte();
              if (!tag)
                return WrapElement(std::move(tag.error()), "slice", static_cast<uint32_t>(i));
              if (Status failed = r.Decode(*tag, target[i])) {
                return WrapElement(std::move(*failed), "slice", static_cast<uint32_t>(i));
              }
            }
            return std::nullopt;
          });
    }
  }

  static base::Error WrapKey(base::Error cause, std::string_view key);
  static base::Error WrapElement(base::Error cause, std::string_view what, uint32_t i);

  // Elements [first, last) of a list of records shared in blocks
  // (SharedInBlocks) into out[0, last - first): the records are decoded
  // side by side, then shared a run at a time. `filled` counts the slots
  // set, as many as an element-by-element read sets before a failure: the
  // failing element's too, once its tag was read.
  template <class E>
  Status DecodeSharedRun(uint32_t first, uint32_t last, std::shared_ptr<const E>* out,
                         size_t& filled) {
    std::vector<E> decoded;
    decoded.reserve(last - first);
    uint32_t from = first;  // the element of decoded[0]
    const auto share = [&](uint32_t end) {
      if (!decoded.empty()) SharedInBlocks<E>::Share(std::span<E>(decoded), out + (from - first));
      decoded.clear();
      filled = end - first;
    };
    for (uint32_t i = first; i < last; ++i) {
      auto tag = ReadByte();
      if (!tag) {
        share(i);
        return WrapElement(std::move(tag.error()), "slice", i);
      }
      if (*tag == kTagNil) {
        share(i);
        out[i - first].reset();
        from = i + 1;
        continue;
      }
      if (Status failed = Decode(*tag, decoded.emplace_back())) {
        share(i + 1);
        return WrapElement(std::move(*failed), "slice", i);
      }
    }
    share(last);
    return std::nullopt;
  }

  template <class T>
  Status DecodeList(T& target) {
    auto count = ReadU32();
    if (!count) return std::move(count.error());
    if (Status failed = CheckFits("list", *count, 1)) return failed;
    if constexpr (VectorTraits<T>::value) {
      using E = typename VectorTraits<T>::Element;
      target.clear();
      // Runs fill their own slots of a list sized at once.
      if constexpr (!std::is_same_v<E, bool> && requires { target.resize(size_t{}); }) {
        if (DecodeListSplit(*count, target)) return std::nullopt;
        // The split's failure, where it was: an in-order read of what is
        // left would name the first element.
        if (broken_) return *broken_;
        target.clear();
      }
      target.reserve(ReserveFor(*count, sizeof(E)));
      if constexpr (kListInBlocks<T>) {
        // A few thousand records at a time, so that those decoded and not
        // yet shared stay few.
        constexpr uint32_t kRun = 2048;
        for (uint32_t i = 0, end = 0; i < *count; i = end) {
          end = i + std::min(kRun, *count - i);
          const size_t at = target.size();
          target.resize(at + (end - i));
          size_t filled = 0;
          Status failed = DecodeSharedRun(i, end, target.data() + at, filled);
          target.resize(at + filled);
          if (failed) return failed;
        }
        return std::nullopt;
      }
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
      if constexpr (kIntegerFields<T>) {
        if (map.in_order && DecodeIntegersBuffered(target)) {
          RecordLoaded<T>::Run(target);
          return std::nullopt;
        }
      }
      if (map.in_order) return DecodeFieldsInOrder(*schema, target);
      static constexpr auto kDecoders =
          FieldDecoders<T>(std::make_index_sequence<BindingOf<T>::kFieldCount>{});
      for (size_t i = 0; i < map.slots.size(); ++i) {
        const int slot = map.slots[i];
        auto tag = ReadByte();
        if (!tag) return WrapField(std::move(tag.error()), *schema, i, slot < 0);
        Status failed = slot < 0 ? Skip(*tag) : kDecoders[slot](*this, *tag, target);
        if (failed) return WrapField(std::move(*failed), *schema, i, slot < 0);
        if (slot >= 0) FieldLoaded<T>::Run(target, static_cast<size_t>(slot));
      }
      RecordLoaded<T>::Run(target);
      return std::nullopt;
    }
  }

  // The fields of a record stored in local order, each read as the loop of
  // DecodeRecordBody reads it, without a call through its table per field.
  template <class T>
  Status DecodeFieldsInOrder(const Schema& schema, T& target) {
    Status failed;
    size_t field = 0;
    const bool whole = [&]<size_t... I>(std::index_sequence<I...>) {
      return (DecodeFieldInOrder<T, I>(target, failed, field) && ...);
    }
    (std::make_index_sequence<BindingOf<T>::kFieldCount>{});
    if (!whole) return WrapField(std::move(*failed), schema, field, false);
    RecordLoaded<T>::Run(target);
    return std::nullopt;
  }
  template <class T, size_t I>
  [[gnu::always_inline]] bool DecodeFieldInOrder(T& target, Status& failed, size_t& field) {
    uint8_t tag;
    if (pos_ != end_) {
      tag = data_[pos_++];
    } else {
      auto read = ReadByte();
      if (!read) {
        failed = std::move(read.error());
        field = I;
        return false;
      }
      tag = *read;
    }
    if (!DecodeFieldBuffered<T, I>(tag, target)) {
      if (Status f = DecodeFieldUnbuffered<T, I>(tag, target)) {
        failed = std::move(f);
        field = I;
        return false;
      }
    }
    FieldLoaded<T>::Run(target, I);
    return true;
  }
  // DecodeField's two ways: the value whole in the buffered bytes, as most
  // are, read in line; else its decoder, called.
  template <class T, size_t I>
  [[gnu::always_inline]] bool DecodeFieldBuffered(uint8_t tag, T& record) {
    using Member = std::tuple_element_t<I, std::remove_const_t<decltype(BindingOf<T>::kMembers)>>;
    if constexpr (!std::is_member_object_pointer_v<Member>) {
      if (PassEmptyOverEmpty(tag, FieldAt<I>(record))) return true;
    }
    return UpdateFieldAt<I>(record, [&](auto& field) { return DecodeBuffered(tag, field); });
  }
  template <class T, size_t I>
  [[gnu::noinline]] Status DecodeFieldUnbuffered(uint8_t tag, T& record) {
    return UpdateFieldAt<I>(record, [&](auto& field) -> Status { return Decode(tag, field); });
  }

  // Whether every field of T is a plain integer member, as in a position.
  template <class M>
  struct PlainMember : std::false_type {};
  template <class C, class V>
  struct PlainMember<V C::*> : std::bool_constant<kIsInteger<V>> {};
  template <class T, size_t... I>
  static constexpr bool IntegerFieldsOf(std::index_sequence<I...>) {
    using Members = std::remove_const_t<decltype(BindingOf<T>::kMembers)>;
    return (PlainMember<std::tuple_element_t<I, Members>>::value && ...);
  }
  template <class T>
  static constexpr bool kIntegerFields =
      IntegerFieldsOf<T>(std::make_index_sequence<BindingOf<T>::kFieldCount>{});

  // A record of integer fields stored in local order with integer tags, its
  // bytes buffered whole, read in one pass as the fields' decoders read it;
  // false, nothing read, otherwise.
  template <class T>
  bool DecodeIntegersBuffered(T& target) {
    if (depth_ >= kMaxDepth) return false;
    size_t at = pos_;
    const bool whole = [&]<size_t... I>(std::index_sequence<I...>) {
      return (IntegerFieldAt(at, target.*std::get<I>(BindingOf<T>::kMembers)) && ...);
    }
    (std::make_index_sequence<BindingOf<T>::kFieldCount>{});
    if (!whole) return false;
    pos_ = at;
    [&]<size_t... I>(std::index_sequence<I...>) { (FieldLoaded<T>::Run(target, I), ...); }
    (std::make_index_sequence<BindingOf<T>::kFieldCount>{});
    return true;
  }
  template <class F>
  [[gnu::always_inline]] bool IntegerFieldAt(size_t& at, F& field) {
    if (at == end_) return false;
    const uint8_t tag = data_[at];
    const size_t left = end_ - at - 1;
    switch (tag) {
      case kTagInt64:
        return IntegerAt<uint64_t>(at, left, field);
      case kTagInt32:
        return IntegerAt<uint32_t>(at, left, field);
      case kTagInt16:
        return IntegerAt<uint16_t>(at, left, field);
      case kTagInt8:
        return IntegerAt<uint8_t>(at, left, field);
      default:
        return false;
    }
  }
  template <class U, class F>
  bool IntegerAt(size_t& at, size_t left, F& field) {
    if (left < sizeof(U)) return false;
    U bits;
    std::memcpy(&bits, data_ + at + 1, sizeof(U));
    at += 1 + sizeof(U);
    using Int =
        std::conditional_t<std::is_enum_v<F>, std::underlying_type<F>, std::type_identity<F>>::type;
    field = static_cast<F>(static_cast<Int>(bits));
    return true;
  }

  template <class T, size_t I>
  static Status DecodeField(Reader& reader, uint8_t tag, T& record) {
    if (reader.DecodeFieldBuffered<T, I>(tag, record)) return std::nullopt;
    return reader.DecodeFieldUnbuffered<T, I>(tag, record);
  }

  // Most fields of a record are a scalar, a text or an empty list or map,
  // whole in the buffered bytes: those are read here as Decode reads them,
  // without its dispatch. False, nothing read, for any other value and at
  // the nesting limit.
  template <class F>
  bool DecodeBuffered(uint8_t tag, F& field) {
    if (depth_ >= kMaxDepth) return false;
    const size_t left = end_ - pos_;
    if constexpr (kIsInteger<F>) {
      switch (tag) {
        case kTagInt64:
          return BufferedInteger<uint64_t>(left, field);
        case kTagInt32:
          return BufferedInteger<uint32_t>(left, field);
        case kTagInt16:
          return BufferedInteger<uint16_t>(left, field);
        case kTagInt8:
          return BufferedInteger<uint8_t>(left, field);
        default:
          return false;
      }
    } else if constexpr (std::is_same_v<F, bool>) {
      if (tag != kTagBool || left < 1) return false;
      field = data_[pos_++] != 0;
      return true;
    } else if constexpr (kIsText<F>) {
      const int64_t n = tag == kTagString ? BufferedLength(left) : -1;
      if (n < 0) return false;
      pos_ += 4;
      AssignText(field, static_cast<size_t>(n));
      return true;
    } else if constexpr (std::is_same_v<F, std::shared_ptr<const std::string>> ||
                         std::is_same_v<F, std::shared_ptr<std::string>>) {
      // An empty text over an empty one keeps the text it has.
      if (tag != kTagString || BufferedLength(left) != 0 || field == nullptr || !field->empty()) {
        return false;
      }
      pos_ += 4;
      return true;
    } else if constexpr (VectorTraits<F>::value) {
      // An empty list leaves the list empty.
      const int64_t n = BufferedEmpty<F>(tag, left);
      if (n < 0) return false;
      pos_ += static_cast<size_t>(n);
      field.clear();
      return true;
    } else if constexpr (TextMapTraits<F>::value) {
      // An empty map adds nothing.
      const int64_t n = BufferedEmpty<F>(tag, left);
      if (n < 0) return false;
      pos_ += static_cast<size_t>(n);
      return true;
    } else if constexpr (OptionalTraits<F>::value) {
      // A present record of integer fields, as a position, stored in local
      // order and whole in the buffer.
      using E = typename OptionalTraits<F>::Element;
      if constexpr (BoundRecord<E>) {
        if constexpr (kIntegerFields<E>) return BufferedIntegerRecord(tag, left, field);
      }
    }
    return false;
  }
  // DecodeBuffered's record of integer fields: read as Decode reads it,
  // nested one deeper.
  template <class E>
  bool BufferedIntegerRecord(uint8_t tag, size_t left, std::optional<E>& field) {
    if (tag != kTagStruct || left < 2 || depth_ + 1 >= kMaxDepth) return false;
    uint16_t id;
    std::memcpy(&id, Data(), 2);
    Schema* schema = FindSchema(id);
    if (schema == nullptr || !MapFor<E>(*schema).in_order) return false;
    pos_ += 2;
    ++depth_;
    const bool whole = DecodeIntegersBuffered(field.emplace());
    --depth_;
    if (!whole) {
      pos_ -= 2;
      return false;
    }
    RecordLoaded<E>::Run(*field);
    return true;
  }
  // The bytes after the tag of an empty text, list or map for a field of
  // type F, buffered whole, as DecodeBuffered reads it; -1 for any other
  // value.
  template <class F>
  int64_t BufferedEmpty(uint8_t tag, size_t left) const {
    if constexpr (kIsText<F>) {
      return tag == kTagString && BufferedLength(left) == 0 ? 4 : -1;
    } else if constexpr (VectorTraits<F>::value) {
      if (tag == kTagList) return BufferedCount(left, 0) == 0 ? 4 : -1;
      if (tag != kTagTypedArray || left < 1) return -1;
      const uint8_t element = data_[pos_];
      size_t at = 1;
      if (element == kTagStruct) {
        if (left < 3) return -1;
        uint16_t id;
        std::memcpy(&id, data_ + pos_ + 1, 2);
        if (FindSchema(id) == nullptr) return -1;
        at = 3;
      } else if (MinPayload(element, nullptr) == 0) {
        return -1;
      }
      return BufferedCount(left, at) == 0 ? static_cast<int64_t>(at + 4) : -1;
    } else if constexpr (TextMapTraits<F>::value) {
      return tag == kTagMap && BufferedCount(left, 0) == 0 ? 4 : -1;
    } else {
      return -1;
    }
  }
  // Passes an empty value over a field that reads empty already, as a field
  // of a record's block does while the record holds none: nothing to write,
  // so no block is made. False, nothing read, otherwise.
  template <class F>
  bool PassEmptyOverEmpty(uint8_t tag, const F& current) {
    if constexpr (kIsText<F> || VectorTraits<F>::value || TextMapTraits<F>::value) {
      if (depth_ >= kMaxDepth || !current.empty()) return false;
      const int64_t n = BufferedEmpty<F>(tag, end_ - pos_);
      if (n < 0) return false;
      pos_ += static_cast<size_t>(n);
      return true;
    } else {
      return false;
    }
  }
  template <class U, class F>
  bool BufferedInteger(size_t left, F& field) {
    if (left < sizeof(U)) return false;
    U bits;
    std::memcpy(&bits, Data(), sizeof(U));
    pos_ += sizeof(U);
    using Int =
        std::conditional_t<std::is_enum_v<F>, std::underlying_type<F>, std::type_identity<F>>::type;
    field = static_cast<F>(static_cast<Int>(bits));
    return true;
  }
  // The u32 length at the read position when it and its bytes are
  // buffered, else -1.
  int64_t BufferedLength(size_t left) const {
    if (left < 4) return -1;
    uint32_t n;
    std::memcpy(&n, Data(), 4);
    return left - 4 >= n ? int64_t{n} : -1;
  }
  // The u32 count `at` bytes past the read position when buffered, else -1.
  int64_t BufferedCount(size_t left, size_t at) const {
    if (left < at + 4) return -1;
    uint32_t n;
    std::memcpy(&n, Data() + at, 4);
    return n;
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
  const uint8_t* data_;  // buffer_, or the caller's bytes
  size_t capacity_ = kBufferCapacity;
  size_t pos_ = 0;
  size_t end_ = 0;
  // The schema table read, by ID.
  std::unordered_map<uint16_t, SchemaNames> names_;
  std::unordered_map<uint16_t, Schema> schemas_;
  // A fork's schemas, its slot for each ID of the reader forked from.
  std::vector<Schema> fork_schemas_;
  // The entries of schemas_ or fork_schemas_ by ID, null for none: found
  // once per record.
  std::vector<Schema*> schema_at_;
  std::vector<int> field_counts_;  // by schema ID; -1 for none
  bool strict_;
  bool in_memory_ = false;
  // A body still arriving: its whole size, and the wait for more of it.
  size_t total_ = 0;
  std::function<size_t(size_t)> await_;
  bool parallel_ = false;
  int depth_ = 0;
  std::function<void(size_t)> on_consumed_;
  // A collection decoded on several threads failed after the bytes of its
  // first entries went: every read fails with its failure.
  Status broken_;
  std::function<void(size_t, size_t)> passing_;
  std::shared_ptr<const std::string> last_shared_text_;  // see DecodeSharedText
  // The texts of the table read last, shared with forks; null before one.
  std::shared_ptr<const std::vector<SharedString>> shared_texts_;
};

}  // namespace phpq::binser
