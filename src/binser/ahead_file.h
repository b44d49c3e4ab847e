#pragma once

// The start of a file written before the stream that goes into it is known
// whole (its first parts, encoded ahead), and the writing of the stream
// into it that passes over the bytes already in place.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"
#include "binser/atomic_file.h"
#include "binser/sink.h"

namespace phpq::binser {

// A stretch of a file written ahead of its stream: bytes kept in memory, or
// a stretch of a file (a spool's frames, there until the stream is written).
struct AheadPiece {
  std::vector<uint8_t> bytes;
  int fd = -1;  // none for bytes in memory
  uint64_t at = 0;
  uint64_t size = 0;
};

// A file's start and what it holds, in order from the file's first byte.
struct WrittenAhead {
  std::unique_ptr<AtomicFile> file;
  std::vector<AheadPiece> pieces;
};

// Writes into the file of `ahead` and notes what went there.
class NotingSink final : public ByteSink {
 public:
  explicit NotingSink(WrittenAhead& ahead) : ahead_(ahead) {}
  base::Result<size_t> Write(std::span<const uint8_t> bytes) override;
  Status CopyFrom(int fd, uint64_t at, uint64_t size) override;

 private:
  WrittenAhead& ahead_;
};

// Writes a stream into a file that holds bytes written ahead of it: where
// the stream's bytes are those in place it passes over them (a stretch of
// the same file at the same offset, or equal bytes, read back when short;
// a write going past their end may begin with their last), and from its
// first other byte on it writes, over what was there. After
// Finish the file holds the stream's bytes alone, whatever was written
// ahead.
class AheadCheckingSink final : public ByteSink {
 public:
  AheadCheckingSink(AtomicFile& file, std::vector<AheadPiece> pieces);
  base::Result<size_t> Write(std::span<const uint8_t> bytes) override;
  Status CopyFrom(int fd, uint64_t at, uint64_t size) override;
  // After the stream: what was written ahead past its end goes.
  Status Finish() { return Diverge(); }
  // The stream's bytes found in place.
  uint64_t Passed() const { return taken_; }

 private:
  // Bytes of the stream: in memory, else in the file `fd` from `at`.
  struct Source {
    const uint8_t* bytes;
    int fd;
    uint64_t at;
  };
  // Passes over the next bytes of the stream's `size` that are those in
  // place, all up to the end of those written ahead or none, and returns
  // how many.
  uint64_t Passes(Source next, uint64_t size);
  // From here on the stream's bytes are written.
  Status Diverge();

  AtomicFile& file_;
  const std::vector<AheadPiece> pieces_;
  uint64_t end_ = 0;    // of the bytes written ahead
  uint64_t taken_ = 0;  // of the stream's bytes, while they are those
  size_t piece_ = 0;    // the piece holding the next byte, and where in it
  uint64_t into_ = 0;
  bool matching_ = true;
};

}  // namespace phpq::binser
