#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "binser/wire.h"

namespace phpq::binser {

class ByteSink;

// An unnamed temporary file that a compressed body's frames go to as they
// are made, so that they need not stay in memory until the schema table,
// known only at the end, has been written before them. It has no name in
// its directory (or loses it at once), so nothing is left behind when the
// process dies; it is gone once the last frame in it is.
class FrameSpool {
 public:
  // A spool in the directory `dir`; none when no file can be made there
  // (the frames then stay in memory).
  static std::shared_ptr<FrameSpool> In(const std::string& dir);
  explicit FrameSpool(int fd) : fd_(fd) {}
  ~FrameSpool();
  FrameSpool(const FrameSpool&) = delete;
  FrameSpool& operator=(const FrameSpool&) = delete;

  // Puts `bytes` after those put so far, from any thread; where they went.
  base::Result<uint64_t> Put(std::span<const uint8_t> bytes);
  int fd() const { return fd_; }

 private:
  const int fd_;
  std::atomic<uint64_t> end_{0};
};

// One compressed frame of a body: its bytes in memory, or a stretch of a
// spool.
struct Frame {
  std::vector<uint8_t> bytes;         // when not spooled
  std::shared_ptr<FrameSpool> spool;  // where the bytes are, when set
  uint64_t at = 0;                    // in the spool
  uint64_t size = 0;                  // of the stored frame
  uint64_t content = 0;               // its bytes once decompressed

  // The frame `bytes` holds (one whole zstd frame that declares its size),
  // copied into the spool when given, else into memory.
  static base::Result<Frame> Of(std::span<const uint8_t> bytes,
                                const std::shared_ptr<FrameSpool>& spool);
};
using FrameList = std::vector<Frame>;

// The bytes `frames` hold once decompressed.
uint64_t ContentOf(const FrameList& frames);

// Writes the frames' stored bytes into `sink`, in order.
Status WriteFrames(ByteSink& sink, const FrameList& frames);

// `size` bytes of the file `fd` from offset `at`, read in pieces and
// written into `sink` (what ByteSink::CopyFrom does unless a sink knows
// better).
Status CopyByReading(ByteSink& sink, int fd, uint64_t at, uint64_t size);

}  // namespace phpq::binser
