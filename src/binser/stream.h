#pragma once

#include <functional>

#include "binser/reader.h"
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

// Reads one whole stream from `source`, which stays the caller's: the
// header, the zstd frame of a compressed body (read to its end, so its
// checksum is checked), the schema table, then `decode` once. `level`, when
// given, receives the level of the header.
Status ReadStreamWith(ByteSource& source, bool strict, const std::function<Status(Reader&)>& decode,
                      unsigned* level = nullptr);

// Reads one stream into `target`. On failure the target may be partly
// filled and must be discarded.
template <class T>
Status ReadStream(ByteSource& source, T& target, bool strict, unsigned* level = nullptr) {
  return ReadStreamWith(
      source, strict, [&target](Reader& r) { return r.ReadInto(target); }, level);
}

}  // namespace phpq::binser
