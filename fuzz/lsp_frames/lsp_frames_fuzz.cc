// Random bytes as the editor's input of a whole session, read by the frame
// reader and routed by Dispatch:
//  - nothing crashes;
//  - serving ends only at the end of the input, or at an exit the input
//    holds.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "lsp/log.h"
#include "lsp/rpc_conn.h"
#include "lsp/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int null_out = [] {
    phpq::lsp::Log().set_level(spdlog::level::off);
    return ::open("/dev/null", O_WRONLY);
  }();
  const int in = ::memfd_create("frames", 0);
  if (in < 0) return 0;
  if (size > 0 && ::write(in, data, size) != static_cast<ssize_t>(size)) std::abort();
  ::lseek(in, 0, SEEK_SET);
  {
    phpq::lsp::RpcConn conn(in, null_out);
    phpq::lsp::Server server(conn, "fuzz");
    server.Serve();
  }
  const off_t at = ::lseek(in, 0, SEEK_CUR);
  ::close(in);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (static_cast<size_t>(at) < size && input.find("exit") == std::string_view::npos) {
    std::fprintf(stderr, "serving ended at byte %lld of %zu\n", static_cast<long long>(at), size);
    std::abort();
  }
  return 0;
}
