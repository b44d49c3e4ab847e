#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.h"
#include "binser/frames.h"

namespace phpq::binser {

// Where a stream's bytes go. Write takes all the bytes or fails.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual base::Result<size_t> Write(std::span<const uint8_t> bytes) = 0;
  // Writes `bytes` by taking the buffer over, without a copy, and returns
  // true; false when this sink does not (then `bytes` is untouched).
  virtual base::Result<bool> Adopt(std::vector<uint8_t>& bytes) {
    (void)bytes;
    return false;
  }
  // Takes compressed frames made apart, to follow the bytes written so far,
  // and returns true; false when this sink does not (then `frames` is
  // untouched).
  virtual base::Result<bool> AdoptFrames(FrameList& frames) {
    (void)frames;
    return false;
  }
  // One frame holding `bytes`, made on the calling thread (any thread), for
  // AdoptFrames to take later; none when this sink takes no frames or would
  // rather have the bytes.
  virtual base::Result<std::optional<Frame>> FrameOf(std::span<const uint8_t> bytes) const {
    (void)bytes;
    return std::nullopt;
  }
  // The bytes of a compressed body taken so far, a frame's by its content,
  // counted from the first after the body's schema table; none when this
  // sink does not count them.
  virtual std::optional<uint64_t> BodyBytes() const { return std::nullopt; }
  // Writes `size` bytes of the file `fd` from offset `at` (a spooled
  // frame's); a file sink copies them in the kernel.
  virtual Status CopyFrom(int fd, uint64_t at, uint64_t size) {
    return CopyByReading(*this, fd, at, size);
  }
};

// Keeps the bytes it is given, in memory.
class MemorySink final : public ByteSink {
 public:
  base::Result<size_t> Write(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return bytes.size();
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Where a stream's bytes come from. Read fills up to `into.size()` bytes and
// returns how many; 0 means the end of input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual base::Result<size_t> Read(std::span<uint8_t> into) = 0;
  // How many bytes Read can still give at most. A reader never prepares
  // room for more than this, so a damaged length cannot ask for memory that
  // the input does not back.
  virtual uint64_t Remaining() const = 0;
};

}  // namespace phpq::binser
