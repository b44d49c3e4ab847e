// langserver: the PHP language server, speaking the Language Server Protocol
// on standard input and output. Logs go to standard error.

#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

#include "base/allocator_tuning.h"
#include "lsp/env_settings.h"
#include "lsp/log.h"
#include "lsp/projects/projects.h"
#include "lsp/rpc_conn.h"
#include "lsp/server.h"
#include "lsp/session/session.h"
#include "lsp/startup.h"

int main() {
  phpq::base::TuneAllocator();
  using namespace phpq;
  using namespace std::chrono_literals;
  // The environment is written only here, before any thread starts.
  lsp::StartRawProfile();
  lsp::Log().info("phpQuenrix language server {}", PHPQ_LANGSERVER_VERSION);
  const auto dir = lsp::ExecutableDir();
  const std::string env_file =
      (dir ? *dir + "/" : std::string()) + std::string(lsp::kEnvironmentFileName);
  if (auto err = lsp::LoadEnvironmentFile(env_file)) {
    std::fprintf(stderr, "langserver: %s\n", err->message.c_str());
    return 1;
  }
  lsp::ConfigureMemory();

  // Interrupt and terminate are read from a signalfd by the reader; blocked
  // before any thread starts, so every thread inherits the mask.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
  {
    lsp::RpcConn conn(STDIN_FILENO, STDOUT_FILENO, signal_fd);
    lsp::Server server(conn, PHPQ_LANGSERVER_VERSION);
    lsp::session::ServerEvents events(server);
    lsp::session::SessionState state;
    auto project_settings = std::make_unique<lsp::session::StoredProjectSettings>(state.settings());
    lsp::session::StoredProjectSettings& stored_settings = *project_settings;
    // The projects outlive every request and end after serving: stopped,
    // their tasks joined, then each closed (its cache written).
    lsp::projects::Projects projects(server.documents(), &events, std::move(project_settings));
    stored_settings.SetStubDirectory(projects.StubDirectory());
    projects.registry().SetOnReady([](const lsp::projects::ProjectPtr& project) {
      lsp::LogMemoryReport("project " + project->ProjectRoot());
    });
    lsp::session::Session session{server, projects, state, nullptr, nullptr};
    lsp::session::RegisterSessionHandlers(session);
    lsp::LogRuntimeInfo();
    const auto [periodic, once] = lsp::StartMemoryReports(server.timers(), 300s, 60s);
    lsp::Log().info("serving on standard input and output");
    server.Serve();
    server.timers().Cancel(periodic);
    server.timers().Cancel(once);
    projects.Stop();
    projects.Join();
    projects.CloseAll();
  }
  lsp::LogMemoryReport("final");
  lsp::Log().info("language server stopped");
  lsp::StopRawProfile();
  return 0;
}
