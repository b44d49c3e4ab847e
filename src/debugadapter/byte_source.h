#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace phpq::debugadapter {

// Where framed input comes from: the adapter's standard input, or memory in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Some bytes (at least 1), 0 at the end of the input, or the failure.
  virtual base::Result<size_t> Read(char* buffer, size_t size) = 0;
};

// A file descriptor read with poll beside a wake-up eventfd: writing the
// eventfd ends a pending read with a kCancelled error, which a blocked
// read(2) could not do.
class FdSource : public ByteSource {
 public:
  FdSource(int fd, int wake_fd) : fd_(fd), wake_fd_(wake_fd) {}
  base::Result<size_t> Read(char* buffer, size_t size) override;

 private:
  int fd_;
  int wake_fd_;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes, size_t chunk = 4096)
      : bytes_(std::move(bytes)), chunk_(chunk) {}
  base::Result<size_t> Read(char* buffer, size_t size) override;

 private:
  std::string bytes_;
  size_t pos_ = 0;
  size_t chunk_;
};

}  // namespace phpq::debugadapter
