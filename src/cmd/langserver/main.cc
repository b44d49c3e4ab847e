// langserver: the PHP language server, speaking the Language Server Protocol
// on standard input and output. Logs go to standard error.

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>

#include "lsp/log.h"
#include "lsp/rpc_conn.h"
#include "lsp/server.h"

int main() {
  using namespace phpq;
  // Interrupt and terminate are read from a signalfd by the reader; blocked
  // before any thread starts, so every thread inherits the mask.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);

  lsp::Log().info("phpQuenrix language server {}", PHPQ_LANGSERVER_VERSION);
  {
    lsp::RpcConn conn(STDIN_FILENO, STDOUT_FILENO, signal_fd);
    lsp::Server server(conn, PHPQ_LANGSERVER_VERSION);
    lsp::Log().info("serving on standard input and output");
    server.Serve();
  }
  lsp::Log().info("language server stopped");
  return 0;
}
