/*
 * Lets a file's first bytes be written before its stream is known, then checks the real stream
 * against them. NotingSink records what it wrote as pieces, and AheadCheckingSink walks those
 * pieces with a cursor, skipping bytes that match. The first mismatch cuts the file back to the
 * matched length, and from then on writes go straight to the file. Finish must follow the last
 * write, since it removes bytes written ahead that the stream never reached.
 */
#include "binser/ahead_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace phpq::binser {
namespace {

// Bytes compared by reading them back; longer stretches are the same only
// when they are the same stretch of the same file.
constexpr uint64_t kComparedBytes = uint64_t{64} << 10;

// Reads `into.size()` bytes of `fd` from `at`; false when it cannot.
bool ReadAt(int fd, uint64_t at, std::span<uint8_t> into) {
  // pread may return less than asked, so the loop goes on from what it has. End of file counts as
  // failure, so a half-filled buffer is never compared.
  size_t done = 0;
  while (done < into.size()) {
    const ssize_t n =
        ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

base::Result<size_t> NotingSink::Write(std::span<const uint8_t> bytes) {
  auto written = ahead_.file->Write(bytes);
  if (written) ahead_.pieces.push_back(AheadPiece{{bytes.begin(), bytes.end()}, -1, 0, *written});
  return written;
}

Status NotingSink::CopyFrom(int fd, uint64_t at, uint64_t size) {
  if (Status failed = ahead_.file->CopyFrom(fd, at, size)) return failed;
  // Only the descriptor and offset are noted, so the source must stay open and unchanged while the
  // pieces are in use.
  ahead_.pieces.push_back(AheadPiece{{}, fd, at, size});
  return std::nullopt;
}

AheadCheckingSink::AheadCheckingSink(AtomicFile& file, std::vector<AheadPiece> pieces)
    : file_(file), pieces_(std::move(pieces)) {
  for (const AheadPiece& piece : pieces_) end_ += piece.size;
}

base::Result<size_t> AheadCheckingSink::Write(std::span<const uint8_t> bytes) {
  // With 100 bytes ahead and 90 taken, a write of 30 compares its first 10. If they match, the
  // other 20 are written at 100; if not, the file is cut to 90 and all 30 are written.
  const uint64_t in_place = Passes(Source{bytes.data(), -1, 0}, bytes.size());
  if (in_place == bytes.size()) return bytes.size();
  if (Status failed = Diverge()) return base::Fail(std::move(*failed));
  auto written = file_.Write(bytes.subspan(in_place));
  if (!written) return written;
  return bytes.size();
}

Status AheadCheckingSink::CopyFrom(int fd, uint64_t at, uint64_t size) {
  const uint64_t in_place = Passes(Source{nullptr, fd, at}, size);
  if (in_place == size) return std::nullopt;
  if (Status failed = Diverge()) return failed;
  return file_.CopyFrom(fd, at + in_place, size - in_place);
}

uint64_t AheadCheckingSink::Passes(Source next, uint64_t whole) {
  if (!matching_) return 0;
  // Bytes going past those written ahead may still begin with their last.
  const uint64_t size = std::min(whole, end_ - taken_);
  const auto same = [&next](uint64_t from, const AheadPiece& p, uint64_t into, uint64_t n) {
    // The same place in the same file needs no reading, whatever its length.
    if (next.fd >= 0 && next.fd == p.fd && next.at + from == p.at + into) return true;
    if (n > kComparedBytes) return false;
    std::vector<uint8_t> read(2 * n);
    const std::span<uint8_t> theirs_read(read.data(), n), mine_read(read.data() + n, n);
    if (p.fd >= 0 && !ReadAt(p.fd, p.at + into, mine_read)) return false;
    if (next.fd >= 0 && !ReadAt(next.fd, next.at + from, theirs_read)) return false;
    const uint8_t* mine = p.fd < 0 ? p.bytes.data() + into : mine_read.data();
    const uint8_t* theirs = next.fd < 0 ? next.bytes + from : theirs_read.data();
    return std::memcmp(mine, theirs, n) == 0;
  };
  // The cursor moves on copies, so a mismatch in a later piece leaves the members at the last
  // accepted byte, where Diverge cuts.
  size_t piece = piece_;
  uint64_t into = into_;
  for (uint64_t done = 0; done < size;) {
    const AheadPiece& p = pieces_[piece];
    const uint64_t n = std::min(p.size - into, size - done);
    if (!same(done, p, into, n)) return 0;
    done += n;
    into += n;
    if (into == p.size) {
      ++piece;
      into = 0;
    }
  }
  piece_ = piece;
  into_ = into;
  taken_ += size;
  return size;
}

Status AheadCheckingSink::Diverge() {
  if (!matching_) return std::nullopt;
  matching_ = false;
  if (taken_ == end_) return std::nullopt;
  return file_.CutTo(taken_);
}

}  // namespace phpq::binser
