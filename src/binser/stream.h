#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "binser/reader.h"
#include "binser/sink.h"
#include "binser/wire.h"
#include "binser/writer.h"

namespace phpq::binser {

// Compression levels: 0 writes a plain stream; 1 is the fastest setting, 3
// the smallest, every other level up to kMaxLevel the balanced one.
inline constexpr unsigned kMaxLevel = 0x7F;

// Frames one encoding as a whole stream: the header, the compression for a
// non-zero level, the schema table and the root value. Uncompressed,
// `encode` runs twice: once to collect the schemas, once for real.
// Compressed, it runs once: the body is cut into frames compressed side by
// side and kept until the schema table has gone before them, in `spool`
// when given, else in memory.
Status WriteStreamWith(ByteSink& sink, unsigned level, bool strict,
                       const std::function<Status(Writer&)>& encode,
                       std::shared_ptr<FrameSpool> spool = nullptr);

// A stretch of a compressed stream's body encoded apart, ahead of the
// stream: its frames, the schemas it was encoded from and those it ends
// with. It fits where a writer of the stream holds `from`.
struct StreamPart {
  unsigned level = 0;
  bool strict = false;
  SchemaState from;
  SchemaState to;
  FrameList frames;
};

// The body bytes of a part's frames once decompressed.
uint64_t ContentBytes(const StreamPart& part);

// Encodes a part with a non-zero level, in a writer holding `from` (none
// for the body's first part). `threads` compress it, 0 for one per
// processor; with 1 the encoding is on the caller's thread alone. Its
// frames go to `spool` when given, else they stay in memory. A part
// encoded while other work keeps the pool busy, whose tasks would wait
// for it, gives `own_threads`: that many stage threads of its own compress
// it instead of the pool (the bytes are the same either way).
base::Result<StreamPart> EncodeStreamPart(unsigned level, bool strict, SchemaState from,
                                          const std::function<Status(Writer&)>& encode,
                                          size_t threads = 0,
                                          std::shared_ptr<FrameSpool> spool = nullptr,
                                          size_t own_threads = 0);

// Writes a whole compressed stream: the header, then `head`, the body's
// first part, and what `encode` writes after it, in a writer holding its
// schemas; Writer::AppendFrames puts further parts in. The body's bytes are
// those of one encoding of all. The frames made here go to `spool` when
// given.
Status WriteStreamAfter(ByteSink& sink, StreamPart head,
                        const std::function<Status(Writer&)>& encode,
                        std::shared_ptr<FrameSpool> spool = nullptr);

// Ends a compressed stream written into `sink` with a trailer: bytes that
// help a reader of this program read the body, in a zstd skippable frame
// after the body's last frame, which other readers of the stream pass over
// as they pass every byte after the last frame.
Status WriteStreamTrailer(ByteSink& sink, std::span<const uint8_t> bytes);

// Writes `value` as one stream into `sink`, which stays the caller's.
template <class T>
Status WriteStream(ByteSink& sink, const T& value, unsigned level, bool strict) {
  return WriteStreamWith(sink, level, strict, [&value](Writer& w) { return w.Encode(value); });
}

// Reads one whole stream from `source`, which stays the caller's: the
// header, the zstd frames of a compressed body (read to their end, so their
// checksums are checked, but for frames whose bytes `decode` passes unread
// with Reader::PassBytes), the schema table, then `decode` once. The body is
// held in memory, decompressed on all cores, unless it compresses so well
// that its size could not be trusted with memory; decoding it then lets
// large lists and maps use all cores too (Reader::DecodeSplit). `level`,
// when given, receives the level of the header; `trailer`, before `decode`
// runs, the trailer of a compressed stream (empty for none).
Status ReadStreamWith(ByteSource& source, bool strict, const std::function<Status(Reader&)>& decode,
                      unsigned* level = nullptr, std::vector<uint8_t>* trailer = nullptr);

// Reads one stream into `target`. On failure the target may be partly
// filled and must be discarded.
template <class T>
Status ReadStream(ByteSource& source, T& target, bool strict, unsigned* level = nullptr) {
  return ReadStreamWith(
      source, strict, [&target](Reader& r) { return r.ReadInto(target); }, level);
}

}  // namespace phpq::binser
