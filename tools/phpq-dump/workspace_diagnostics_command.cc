// phpq-dump workspace-diagnostics: a project loaded as the language server
// loads it, its workspace diagnostics job run, and every notification the
// server sent, in order.
//   phpq-dump workspace-diagnostics [--cache=DIR] [--open=FILE]... [--discover-todos] ROOT
// One line per notification ({"method":M,"params":{...}}), then the TODO
// discovery's answer when asked, then
// {"analysed":N,"replayed":M,"templates":K,"ms":X}.
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/sched/task_group.h"
#include "binser/type_names.h"
#include "command.h"
#include "lsp/diagnostics/workspace_diagnostics_host.h"
#include "lsp/document_paths.h"
#include "lsp/projects/projects.h"
#include "lsp/projects/todo_discovery.h"
#include "lsp/rpc_conn.h"
#include "lsp/server.h"
#include "lsp/session/document_handlers.h"
#include "lsp/session/session.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] =
    "usage: phpq-dump workspace-diagnostics [--cache=DIR] [--open=FILE]... [--discover-todos] "
    "ROOT\n";

// Reads the frames the server writes and prints each notification as one
// line.
void PrintFrames(int fd) {
  // Bytes pile up here because one read may end inside a header or a body, or bring several frames
  // at once. The inner loop takes out the complete frames and leaves a partial one for the next
  // read. The outer loop ends when read fails or returns 0, and it returns 0 once the write end of
  // the pipe is closed.
  std::string buffer;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    for (;;) {
      const size_t header_end = buffer.find("\r\n\r\n");
      if (header_end == std::string::npos) break;
      const size_t at = buffer.find("Content-Length: ");
      // A header block without a length is dropped through its blank line; left in place, it would
      // be found again on the next pass and block the frames behind it.
      if (at == std::string::npos || at > header_end) {
        buffer.erase(0, header_end + 4);
        continue;
      }
      // 16 is the length of "Content-Length: ". For the header "Content-Length: 2", header_end is
      // 17, so the body starts at 21 and the frame ends at 23.
      const size_t length = std::strtoull(buffer.c_str() + at + 16, nullptr, 10);
      // The header stays in the buffer and is parsed again when more bytes have come.
      if (buffer.size() < header_end + 4 + length) break;
      const std::string body = buffer.substr(header_end + 4, length);
      buffer.erase(0, header_end + 4 + length);
      boost::system::error_code ec;
      boost::json::value v = boost::json::parse(body, ec);
      if (ec || !v.is_object()) continue;
      boost::json::object& o = v.as_object();
      // Messages without a method, such as answers to requests, are passed over. Missing params
      // are printed as null, so a printed line has both keys.
      if (const auto* method = o.if_contains("method")) {
        boost::json::object line;
        line["method"] = *method;
        line["params"] = o.contains("params") ? o["params"] : boost::json::value(nullptr);
        std::printf("%s\n", boost::json::serialize(line).c_str());
      }
    }
  }
}

int RunWorkspaceDiagnostics(int argc, char** argv) {
  std::string cache, root;
  std::vector<std::string> open;
  bool discover_todos = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--cache=")) {
      cache = arg.substr(8);
    } else if (arg.starts_with("--open=")) {
      open.push_back(base::AbsoluteCleanPath(arg.substr(7)));
    } else if (arg == "--discover-todos") {
      discover_todos = true;
    } else if (arg.starts_with("--") || !root.empty()) {
      // Reached by an unknown option and also by a second ROOT.
      std::fprintf(stderr, "phpq-dump workspace-diagnostics: unexpected argument %s\n%s",
                   arg.c_str(), kUsage);
      return 2;
    } else {
      root = base::AbsoluteCleanPath(arg);
    }
  }
  if (root.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Set before the printer task starts, since changing the environment while another thread reads
  // it is a data race.
  if (!cache.empty()) ::setenv("PHPQUENRIX_CACHE_DIR", cache.c_str(), 1);
  binser::RegisterTypeNames();

  int fds[2];
  if (::pipe(fds) != 0) {
    std::perror("phpq-dump workspace-diagnostics: pipe");
    return 2;
  }
  // A pipe holds a limited amount, so it has to be drained while the server writes. Without a
  // reader at work alongside, a long run would block in write.
  base::TaskGroup printer(base::Lane::kBackground);
  printer.RunLong([fd = fds[0]] { PrintFrames(fd); });
  const auto start = std::chrono::steady_clock::now();
  lsp::diagnostics::JobCounts counts;
  std::string todos;
  {
    lsp::RpcConn conn(-1, fds[1]);
    lsp::Server server(conn, "dump");
    lsp::session::ServerEvents events(server);
    lsp::projects::Projects projects(server.documents(), &events);
    projects.SetWorkspaceFolders({root});
    server.SetWorkspaceFolders({root});
    // Shared ownership: the publisher below keeps its own copy of the pointer, and the workspace
    // jobs are given it too.
    auto steps = std::make_shared<lsp::session::SessionDocumentSteps>(server, projects, nullptr);
    projects.SetPublisher([steps](const lsp::projects::ProjectPtr& project,
                                  const lsp::projects::DocumentToPublish& doc) {
      steps->DiagnoseAndPublish(project, doc, false);
    });
    auto jobs = lsp::session::NewWorkspaceJobs(server, projects, steps);
    projects.SetWorkspaceJobs(jobs);
    // The texts are stored before the project is opened and started. A file that cannot be read is
    // handed over with an empty text.
    for (const std::string& file : open) {
      std::ifstream in(file);
      std::stringstream text;
      text << in.rdbuf();
      server.documents().StoreOpenText(file, text.str());
    }
    auto opened =
        projects.registry().GetOrCreate(root, projects.project_settings().PhpVersionForRoot(root));
    if (!opened.workspace) {
      std::fprintf(stderr, "phpq-dump workspace-diagnostics: cannot open %s\n", root.c_str());
      ::close(fds[1]);
      printer.Wait();
      return 2;
    }
    // A second pass over the same files, because pinning needs the workspace, which exists only
    // after GetOrCreate has succeeded.
    for (const std::string& file : open) {
      opened.workspace->PinFile(file);
      server.documents().SetProjectRoot(file, opened.workspace->ProjectRoot());
    }
    projects.StartProject(opened.workspace, nullptr);
    projects.Join();
    counts = jobs->jobs().Counts();
    if (discover_todos) todos = lsp::projects::FileTodosListJson(projects.todos().DiscoverTodos());
    projects.Stop();
    projects.Join();
    projects.CloseAll();
  }
  ::close(fds[1]);
  // The order matters: closing the write end gives PrintFrames its end of file, Wait then returns
  // when the last frame is printed, and only after that may the read end go. Waiting here also
  // keeps the closing lines behind the notifications.
  printer.Wait();
  ::close(fds[0]);
  if (discover_todos) std::printf("%s\n", todos.c_str());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  std::printf("{\"analysed\":%llu,\"replayed\":%llu,\"templates\":%llu,\"ms\":%lld}\n",
              static_cast<unsigned long long>(counts.analysed),
              static_cast<unsigned long long>(counts.replayed),
              static_cast<unsigned long long>(counts.templates), static_cast<long long>(ms));
  std::fflush(stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(workspace - diagnostics, "[--cache=DIR] [--open=FILE]... [--discover-todos] ROOT",
                  RunWorkspaceDiagnostics);

}  // namespace phpq::tools
