#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"

namespace phpq::binser {

// Value tags of a stream. Every value starts with one of these bytes.
inline constexpr uint8_t kTagMap = 0x01;
inline constexpr uint8_t kTagList = 0x02;
inline constexpr uint8_t kTagString = 0x03;
inline constexpr uint8_t kTagInt64 = 0x04;
inline constexpr uint8_t kTagInt32 = 0x05;
inline constexpr uint8_t kTagInt16 = 0x06;
inline constexpr uint8_t kTagInt8 = 0x07;
inline constexpr uint8_t kTagFloat64 = 0x08;
inline constexpr uint8_t kTagFloat32 = 0x09;
inline constexpr uint8_t kTagBool = 0x0A;
inline constexpr uint8_t kTagNil = 0x0B;
inline constexpr uint8_t kTagStruct = 0x0C;
inline constexpr uint8_t kTagSchemaTable = 0x0D;
inline constexpr uint8_t kTagInterface = 0x0E;
inline constexpr uint8_t kTagBytes = 0x0F;
inline constexpr uint8_t kTagTypedArray = 0x10;
// Tags 0x20 to 0x3F belong to custom codecs, in registration order.
inline constexpr uint8_t kFirstCustomTag = 0x20;
inline constexpr uint8_t kEndCustomTags = 0x40;

inline constexpr uint8_t kMagic[4] = {0x89, 0x42, 0x4C, 0x5A};
// The zstd skippable frame (one of the sixteen magic numbers zstd leaves to
// applications) that holds a compressed stream's trailer.
inline constexpr uint32_t kTrailerMagic = 0x184D2A5B;
inline constexpr uint8_t kModeBit = 0x80;
inline constexpr size_t kHeaderSize = 5;

// No error, or the first failure.
using Status = std::optional<base::Error>;

}  // namespace phpq::binser
