// debugadapter: the Debug Adapter Protocol on standard input and output,
// DBGp towards Xdebug.
#include <signal.h>
#include <unistd.h>

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <stop_token>

#include "base/allocator_tuning.h"
#include "debugadapter/dap_connection.h"
#include "debugadapter/debug_session.h"
#include "debugadapter/io_loop.h"
#include "debugadapter/log.h"

int main() {
  phpq::base::TuneAllocator();
  using namespace phpq::debugadapter;
  // A vanished editor or debugger must give a write error, not end the process.
  ::signal(SIGPIPE, SIG_IGN);

  std::stop_source stop;
  int status = 0;
  {
    IoLoop io;
    boost::asio::signal_set signals(io.context(), SIGINT, SIGTERM);
    signals.async_wait([&stop](const boost::system::error_code& ec, int) {
      if (!ec) stop.request_stop();
    });
    DapConnection dap(STDIN_FILENO, STDOUT_FILENO);
    dap.SetIo(&io.context());
    if (auto error = dap.Serve(stop.get_token())) {
      DA_LOG("dap: session ended: {}", error->message);
      if (!error->Is(phpq::base::ErrorKind::kCancelled)) status = 1;
    }
    stop.request_stop();
    // Whatever the end, nothing the adapter started outlives it.
    if (auto session = dap.SwapSession(nullptr)) session->CloseSession(true);
    // Also what a launch still waiting for Xdebug has started.
    dap.KillProcesses();
    std::fflush(stderr);
    // Handlers may still wait on the debugger; nothing they do is needed now.
    ::_exit(status);
  }
}
