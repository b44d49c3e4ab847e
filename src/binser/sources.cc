/*
 * Hands out bytes front to back, from the caller's memory or from a file descriptor, against a
 * size fixed at construction. OpenFileSource checks the file and passes its descriptor to a
 * FileSource, which closes it when destroyed.
 */
#include "binser/sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace phpq::binser {

base::Result<size_t> MemorySource::Read(std::span<uint8_t> into) {
  const size_t n = std::min(into.size(), bytes_.size() - pos_);
  // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
  if (n != 0) std::memcpy(into.data(), bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

FileSource::~FileSource() { ::close(fd_); }

base::Result<size_t> FileSource::Read(std::span<uint8_t> into) {
  // Never past the size taken at opening: a file that grows meanwhile must
  // not feed more than the reader planned for.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(into.size(), left_));
  if (want == 0) return 0;
  for (;;) {
    ssize_t n = ::read(fd_, into.data(), want);
    // Zero here means the file ended early: left_ then stays above zero, so Remaining() is an
    // upper bound.
    if (n >= 0) {
      left_ -= static_cast<uint64_t>(n);
      return static_cast<size_t>(n);
    }
    if (errno != EINTR) {
      return base::Fail(std::string("read: ") + std::strerror(errno), base::ErrorKind::kIo);
    }
  }
}

base::Result<FileSource::Mapped> FileSource::MapRest() {
  if (left_ == 0) return base::Fail(std::string("nothing to map"));
  auto file = base::MappedFile::Map(fd_, static_cast<size_t>(size_));
  if (!file) return base::Fail(std::move(file.error()));
  // The mapping starts at the file's first byte, so with 5 of 100 bytes read, from is 5. Computed
  // before left_ is cleared.
  const auto from = static_cast<size_t>(size_ - left_);
  left_ = 0;
  return Mapped{std::move(*file), from};
}

base::Result<std::unique_ptr<FileSource>> OpenFileSource(std::string_view path) {
  const std::string p(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    return base::Fail("open " + p + ": " + std::strerror(err),
                      err == ENOENT ? base::ErrorKind::kNotFound : base::ErrorKind::kIo);
  }
  struct stat st;
  const bool stat_failed = ::fstat(fd, &st) != 0;
  // Saved now because close may overwrite errno.
  const int err = errno;
  // A directory also opens read-only, so the type needs its own check.
  if (stat_failed || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return base::Fail(
        "open " + p + ": " + (stat_failed ? std::strerror(err) : "not a regular file"),
        base::ErrorKind::kIo);
  }
  return std::make_unique<FileSource>(fd, static_cast<uint64_t>(st.st_size));
}

}  // namespace phpq::binser
