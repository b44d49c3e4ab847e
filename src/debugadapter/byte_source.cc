#include "debugadapter/byte_source.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace phpq::debugadapter {

base::Result<size_t> FdSource::Read(char* buffer, size_t size) {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int ready = ::poll(fds, wake_fd_ >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return base::Fail(std::string("poll: ") + strerror(errno), base::ErrorKind::kIo);
    }
    if (wake_fd_ >= 0 && (fds[1].revents & POLLIN)) {
      return base::Fail("input closed", base::ErrorKind::kCancelled);
    }
    if (fds[0].revents == 0) continue;
    ssize_t n = ::read(fd_, buffer, size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return base::Fail(std::string("read: ") + strerror(errno), base::ErrorKind::kIo);
    }
    return static_cast<size_t>(n);
  }
}

base::Result<size_t> MemorySource::Read(char* buffer, size_t size) {
  size_t n = std::min({size, chunk_, bytes_.size() - pos_});
  std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

}  // namespace phpq::debugadapter
