#include "debugadapter/log.h"

#include <time.h>
#include <unistd.h>

#include <string>

namespace phpq::debugadapter {

void LogLine(const char* file, int line, std::string_view text) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::string_view name(file);
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  std::string out = fmt::format("{} {}:{}: {}\n", stamp, name, line, text);
  // One write per line, so lines from several threads do not interleave.
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

}  // namespace phpq::debugadapter
