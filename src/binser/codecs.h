#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>

#include "base/error.h"
#include "binser/wire.h"

namespace phpq::binser {

// What a custom encoder may write: the primitives of the stream.
class PrimitiveWriter {
 public:
  virtual void WriteByte(uint8_t b) = 0;
  virtual void WriteBytes(std::span<const uint8_t> bytes) = 0;
  virtual void WriteI64(int64_t v) = 0;
  virtual void WriteStringBytes(std::string_view text) = 0;
  virtual void WriteU16(uint16_t v) = 0;
  virtual void WriteU32(uint32_t v) = 0;

 protected:
  ~PrimitiveWriter() = default;
};

// What a custom decoder may read.
class PrimitiveReader {
 public:
  virtual base::Result<uint8_t> ReadByte() = 0;
  virtual base::Result<int64_t> ReadI64() = 0;
  virtual base::Result<std::string> ReadStringBytes() = 0;
  virtual base::Result<uint16_t> ReadU16() = 0;
  virtual base::Result<uint32_t> ReadU32() = 0;

 protected:
  ~PrimitiveReader() = default;
};

// A type whose values a registered codec writes and reads is marked at
// compile time, so other types never pay for a registry look-up:
//   namespace phpq::binser { PHPQ_BINSER_CUSTOM_CODEC(MyType); }
template <class T>
struct HasCustomCodec : std::false_type {};
#define PHPQ_BINSER_CUSTOM_CODEC(Type) \
  template <>                          \
  struct HasCustomCodec<Type> : std::true_type {}

using EncodeFunc = std::function<Status(PrimitiveWriter&, const void* value)>;
using DecodeFunc = std::function<Status(PrimitiveReader&, uint8_t tag, void* target)>;

struct Decoder {
  std::type_index type;
  DecodeFunc decode;
};

// Stores the codec of `type` and returns its tag: 0x20 for the first
// registration, then 0x21 and so on. A 33rd registration stops the program
// (a defect of the program, not of input).
uint8_t RegisterCodecOf(std::type_index type, EncodeFunc encode, DecodeFunc decode);

template <class T>
uint8_t RegisterCodec(std::function<Status(PrimitiveWriter&, const T&)> encode,
                      std::function<Status(PrimitiveReader&, uint8_t, T&)> decode) {
  return RegisterCodecOf(
      typeid(T),
      [encode = std::move(encode)](PrimitiveWriter& w, const void* v) {
        return encode(w, *static_cast<const T*>(v));
      },
      [decode = std::move(decode)](PrimitiveReader& r, uint8_t tag, void* v) {
        return decode(r, tag, *static_cast<T*>(v));
      });
}

// The registered codecs; null when there is none. Entries are never removed.
const EncodeFunc* EncoderFor(std::type_index type);
const Decoder* DecoderFor(uint8_t tag);

}  // namespace phpq::binser
