#include "debugadapter/php_env.h"

#include <fnmatch.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/paths.h"
#include "debugadapter/dap_records.h"
#include "debugadapter/log.h"

namespace phpq::debugadapter {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using asio::ip::tcp;

namespace {

const asio::ip::address kLoopback = asio::ip::make_address("127.0.0.1");

bool CanListen(int port) {
  asio::io_context io;
  tcp::acceptor acceptor(io);
  boost::system::error_code ec;
  acceptor.open(tcp::v4(), ec);
  // As the servers do: old connections of a port in their closing wait do not hold it.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(tcp::endpoint(kLoopback, static_cast<unsigned short>(port)), ec);
  if (!ec) acceptor.listen(1, ec);
  return !ec;
}

bool Answers(int port, std::chrono::milliseconds limit) {
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code result = asio::error::would_block;
  socket.async_connect(tcp::endpoint(kLoopback, static_cast<unsigned short>(port)),
                       [&](const boost::system::error_code& ec) { result = ec; });
  io.run_for(limit);
  boost::system::error_code ignored;
  socket.close(ignored);
  return !result;
}

}  // namespace

base::Result<int> FindFreePort(int first) {
  for (int port = first; port < first + kPortTries; ++port) {
    if (port > 0 && port <= 65535 && CanListen(port)) return port;
  }
  return base::Fail(fmt::format("no free port from {} to {}", first, first + kPortTries));
}

std::optional<base::Error> WaitForPort(int port, std::chrono::steady_clock::duration limit,
                                       const ManagedProcess* server) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (server != nullptr && server->ended()) {
      return base::Error(fmt::format("waiting for port {}: the server ended", port));
    }
    if (port > 0 && port <= 65535 && Answers(port, std::chrono::milliseconds(200))) {
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return base::Error(fmt::format("port {} did not answer within {} s", port,
                                 std::chrono::duration_cast<std::chrono::seconds>(limit).count()),
                     base::ErrorKind::kTimeout);
}

std::pair<std::string, std::string> ServerCommand(const std::string& interpreter,
                                                  const std::string& project_dir,
                                                  const std::string& doc_root, int web_port) {
  std::string php = interpreter.empty() ? kDefaultPhp : interpreter;
  std::string root = doc_root.empty() ? kDefaultDocRoot : doc_root;
  std::string address = fmt::format("127.0.0.1:{}", web_port);
  // An absolute document root stands on its own.
  std::string root_path =
      !root.empty() && root.front() == '/' ? root : base::JoinPath(project_dir, root);
  auto builtin = [&] {
    std::string command = fmt::format("{} -S {} -t {}", php, address, root_path);
    std::string router = base::JoinPath(root_path, "router.php");
    if (IsFile(router)) command += " " + router;
    return command;
  };
  if (IsFile(base::JoinPath(project_dir, "artisan"))) {
    return {fmt::format("{} artisan serve --host=127.0.0.1 --port={}", php, web_port), root};
  }
  if (IsFile(base::JoinPath(project_dir, "bin/console")) && IsDir(root_path)) {
    std::string tool = FindExecutable("symfony");
    if (!tool.empty()) {
      return {
          fmt::format("{} server:start --no-tls --listen-ip=127.0.0.1 --port={}", tool, web_port),
          root};
    }
    return {builtin(), root};
  }
  if (IsDir(root_path)) return {builtin(), root};
  return {fmt::format("{} -S {}", php, address), "."};
}

base::Result<PhpProbeResult> ProbePhp(asio::io_context& io, const std::string& interpreter,
                                      std::chrono::steady_clock::duration limit,
                                      const StartThrough& starter) {
  static constexpr char kSnippet[] =
      "echo json_encode(['loaded' => extension_loaded('xdebug'),"
      " 'version' => (string) phpversion('xdebug'),"
      " 'ext_dir' => (string) ini_get('extension_dir')]);";
  std::string php = interpreter.empty() ? kDefaultPhp : interpreter;
  auto output = std::make_shared<std::string>();
  auto output_mu = std::make_shared<std::mutex>();
  auto start = [&] {
    return StartProcess(
        io, php, {"-r", kSnippet}, "", {"XDEBUG_MODE=off"},
        [output, output_mu](std::string_view chunk) {
          std::lock_guard lock(*output_mu);
          output->append(chunk);
        },
        nullptr);
  };
  auto process = starter ? starter(start) : start();
  if (!process) return base::Fail(base::Wrap(process.error(), "probing PHP"));
  std::optional<int> ended = (*process)->WaitFor(limit);
  if (!ended) {
    (*process)->Kill();
    return base::Fail(
        fmt::format("probing PHP: phpBin did not answer within {} s: {}",
                    std::chrono::duration_cast<std::chrono::seconds>(limit).count(), php),
        base::ErrorKind::kTimeout);
  }
  int status = *ended;
  std::string text;
  {
    std::lock_guard lock(*output_mu);
    text = *output;
  }
  if (status != 0)
    return base::Fail(fmt::format("probing PHP: {} exited with status {}", php, status));
  PhpProbeOutput probe;
  auto error = ReadDapRecord(text, &probe);
  if (error || !probe.loaded || !probe.version || !probe.ext_dir) {
    std::string cause = error ? error->message : "not an object with loaded, version and ext_dir";
    return base::Fail(fmt::format("probing PHP: unexpected output ({}): {}", cause, text));
  }
  PhpProbeResult result;
  result.Loaded = *probe.loaded;
  result.Version = *probe.version;
  result.ExtDir = *probe.ext_dir;
  if (!result.Loaded && !result.ExtDir.empty()) result.ExtensionFile = FindExtension(result.ExtDir);
  return result;
}

std::string FindExtension(const std::string& ext_dir) {
  for (const char* name : {"xdebug.so", "php_xdebug.so", "php_xdebug.dll"}) {
    std::string path = base::JoinPath(ext_dir, name);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return path;
  }
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(ext_dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const char* pattern : {"xdebug*.so", "php_xdebug*.so", "php_xdebug*.dll"}) {
    for (const auto& name : names) {
      if (::fnmatch(pattern, name.c_str(), 0) == 0) return base::JoinPath(ext_dir, name);
    }
  }
  return "";
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

bool IsDir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::status(path, ec)) && !ec;
}

}  // namespace phpq::debugadapter
