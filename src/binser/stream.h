#pragma once

#include <functional>

#include "binser/sink.h"
#include "binser/wire.h"
#include "binser/writer.h"

namespace phpq::binser {

// Compression levels: 0 writes a plain stream; 1 is the fastest setting, 3
// the smallest, every other level up to kMaxLevel the balanced one.
inline constexpr unsigned kMaxLevel = 0x7F;

// Frames one encoding as a whole stream: the header, the compression for a
// non-zero level, the schema table and the root value. `encode` runs twice:
// once to collect the schemas and count the body, once for real.
Status WriteStreamWith(ByteSink& sink, unsigned level, bool strict,
                       const std::function<Status(Writer&)>& encode);

// Writes `value` as one stream into `sink`, which stays the caller's.
template <class T>
Status WriteStream(ByteSink& sink, const T& value, unsigned level, bool strict) {
  return WriteStreamWith(sink, level, strict, [&value](Writer& w) { return w.Encode(value); });
}

}  // namespace phpq::binser
