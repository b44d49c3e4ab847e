/*
 * Adds close-on-exec to a descriptor's flags, skipping negative descriptors and ignoring failures.
 */
#include "debugadapter/io_loop.h"

#include <fcntl.h>

namespace phpq::debugadapter {

void SetCloseOnExec(int fd) {
  if (fd < 0) return;
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace phpq::debugadapter
