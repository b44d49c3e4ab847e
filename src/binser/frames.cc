/*
 * Holds compressed frames until they can be written, either in memory or in an unnamed spool file.
 * Frame::Of stores a frame and records where it went, and WriteFrames later sends the list to a
 * sink in order. Spooled frames go by descriptor and offset, so a sink can copy them without
 * loading them.
 */
#include "binser/frames.h"

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "binser/sink.h"

namespace phpq::binser {
namespace {

base::Error SpoolError(std::string_view op, int err) {
  return base::Error(
      std::string("binser: ") + std::string(op) + " the frame spool: " + std::strerror(err),
      base::ErrorKind::kIo);
}

// A file in `dir` that no name leads to: one without a name where the
// file system makes those, else one made exclusively under a temporary
// name (which the cache's clean-up knows) and unlinked at once.
int UnnamedFile(const std::string& dir) {
  int fd = -1;
#ifdef O_TMPFILE
  // O_TMPFILE can be defined and still be refused by the file system, so a failure here falls
  // through to the named file.
  fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string pattern = dir + "/.frames.tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (::unlink(name.data()) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::shared_ptr<FrameSpool> FrameSpool::In(const std::string& dir) {
  const int fd = UnnamedFile(dir.empty() ? std::string(".") : dir);
  if (fd < 0) return nullptr;
  return std::make_shared<FrameSpool>(fd);
}

FrameSpool::~FrameSpool() { ::close(fd_); }

base::Result<uint64_t> FrameSpool::Put(std::span<const uint8_t> bytes) {
  // Reserving the range atomically gives each caller its own stretch, so pwrite needs no lock. If
  // end_ is 100, puts of 30 and 50 bytes may get 100 and 130. A failed write does not give its
  // range back.
  const uint64_t at = end_.fetch_add(bytes.size());
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(SpoolError("writing", errno));
    }
    if (n == 0) return base::Fail(SpoolError("writing", EIO));
    done += static_cast<size_t>(n);
  }
  return at;
}

base::Result<Frame> Frame::Of(std::span<const uint8_t> bytes,
                              const std::shared_ptr<FrameSpool>& spool) {
  Frame frame;
  frame.size = bytes.size();
  // Every frame is ours and declares its size.
  frame.content = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
  if (spool == nullptr) {
    frame.bytes.assign(bytes.begin(), bytes.end());
    return frame;
  }
  auto at = spool->Put(bytes);
  if (!at) return base::Fail(std::move(at.error()));
  // Sharing ownership keeps the descriptor open for as long as a frame refers to it.
  frame.spool = spool;
  frame.at = *at;
  return frame;
}

uint64_t ContentOf(const FrameList& frames) {
  uint64_t bytes = 0;
  for (const Frame& frame : frames) bytes += frame.content;
  return bytes;
}

Status WriteFrames(ByteSink& sink, const FrameList& frames) {
  for (size_t i = 0; i < frames.size();) {
    const Frame& frame = frames[i++];
    if (frame.spool == nullptr) {
      if (auto written = sink.Write(frame.bytes); !written) return std::move(written.error());
      continue;
    }
    // Frames that follow each other in the spool go in one copy.
    uint64_t size = frame.size;
    // Frames at 0 (40 bytes), 40 (25 bytes) and 90 (10 bytes) take two copies: 65 bytes from 0,
    // then 10 from 90. Threads may fill the spool in another order than the list's, so neighbours
    // in the list need not touch in the file.
    while (i < frames.size() && frames[i].spool == frame.spool && frames[i].at == frame.at + size) {
      size += frames[i++].size;
    }
    if (Status failed = sink.CopyFrom(frame.spool->fd(), frame.at, size)) return failed;
  }
  return std::nullopt;
}

Status CopyByReading(ByteSink& sink, int fd, uint64_t at, uint64_t size) {
  constexpr size_t kPiece = size_t{256} << 10;
  std::vector<uint8_t> piece(std::min<uint64_t>(size, kPiece));
  while (size > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size, piece.size()));
    // pread leaves the descriptor's position alone, so the spool can be read while others use it.
    const ssize_t n = ::pread(fd, piece.data(), want, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return SpoolError("reading", errno);
    }
    // The file ended before `size` bytes were read; going on would never finish.
    if (n == 0) return SpoolError("reading", EIO);
    if (auto written = sink.Write(std::span(piece.data(), static_cast<size_t>(n))); !written) {
      return std::move(written.error());
    }
    at += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
  }
  return std::nullopt;
}

}  // namespace phpq::binser
