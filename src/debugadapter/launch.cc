/*
 * Answers the launch, attach and configurationDone requests. A launch starts one PHP script or a
 * web server, while an attach only listens. A script launch and an attach answer after Xdebug has
 * connected, a web launch once its server and listener are up. On success each closes the current
 * session, makes the new one current, answers, sends initialized and then spawns the task that
 * runs the session. A failure on the way is answered with an error, and no new session is
 * installed.
 */
#include "debugadapter/launch.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "debugadapter/dbgp_connection.h"
#include "debugadapter/debug_session.h"
#include "debugadapter/log.h"
#include "debugadapter/php_env.h"
#include "debugadapter/session_loop.h"
#include "debugadapter/text.h"
#include "debugadapter/web_server.h"

namespace phpq::debugadapter {

using namespace std::chrono_literals;

namespace {

std::vector<PathMapping> Mappings(const std::map<std::string, std::string>& m) {
  std::vector<PathMapping> out;
  for (const auto& [remote, local] : m) out.push_back({remote, local});
  return out;
}

// 0 stands for a port that was not set: 0 gives the fallback, 9010 gives 9010.
int PortOr(int64_t port, int fallback) { return port == 0 ? fallback : static_cast<int>(port); }

// The options that make Xdebug debug this run, or the error text to answer.
base::Result<std::vector<std::string>> ProbeOptions(DapConnection& dap, const LaunchConfig& config,
                                                    int port, std::string_view log_text) {
  // With an ini file named in the configuration, PHP is not probed and no options come from here,
  // not even the port, so that file has to make Xdebug connect to the port listened on.
  if (!config.xdebugIniPath.empty()) return std::vector<std::string>{};
  auto probe = ProbePhp(*dap.io(), config.phpBin, kProbeWait, [&dap](const auto& start) {
    return dap.StartNoted(start, /*helper=*/true);
  });
  if (!probe) return base::Fail(base::Wrap(probe.error(), "launch"));
  if (!probe->Loaded && probe->ExtensionFile.empty()) {
    return base::Fail(
        fmt::format("launch: Xdebug is neither loaded nor found for the PHP interpreter \"{}\"",
                    config.phpBin));
  }
  DA_LOG("{}: xdebug loaded={} extension={}", log_text, probe->Loaded, probe->ExtensionFile);
  // An extension the interpreter already loads is not passed again, as PHP would warn about
  // loading it twice.
  return DebuggerOptions(probe->Loaded ? "" : probe->ExtensionFile, port);
}

std::vector<std::string> EnvEntries(const std::map<std::string, std::string>& env) {
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// The last bytes a process wrote, for the answer of a launch whose PHP ended
// before it connected. Both streams: the command-line PHP writes its own
// errors (a missing script, a parse error) to standard output.
class OutputTail {
 public:
  void Append(std::string_view bytes) {
    std::lock_guard lock(mu_);
    text_.append(bytes);
    // Drops from the front: with 4000 bytes held and 200 added, the first 104 go. The cut may fall
    // inside a line, so the oldest line can be partial.
    if (text_.size() > kKeep) text_.erase(0, text_.size() - kKeep);
  }
  // Its last `count` lines that are not blank.
  std::string LastLines(size_t count) {
    std::lock_guard lock(mu_);
    std::vector<std::string_view> lines;
    std::string_view rest = text_;
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.find_first_not_of(" \t") != std::string_view::npos) lines.push_back(line);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::string out;
    // With 7 lines and a count of 5 this starts at index 2; with 5 lines or fewer, at 0.
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
      if (!out.empty()) out += '\n';
      out += lines[i];
    }
    return out;
  }

 private:
  static constexpr size_t kKeep = 4096;
  std::mutex mu_;
  std::string text_;
};

// A mapping whose remote folder is missing here cannot be what a local run
// reports, so its breakpoints would never be hit: said once, at the launch.
void WarnAboutMappings(DapConnection& dap, const std::map<std::string, std::string>& mappings) {
  for (const auto& [remote, local] : mappings) {
    std::error_code ec;
    if (remote.empty() || std::filesystem::exists(remote, ec)) continue;
    dap.SendEvent(
        "output",
        OutputEventBody{kConsoleCategory, fmt::format("pathMappings: \"{}\" does not exist on this "
                                                      "machine; a local launch needs no mapping\n",
                                                      remote)});
  }
}

// A new session replaces the old one, which is closed first.
void CloseCurrent(DapConnection& dap) {
  if (auto old = dap.SwapSession(nullptr)) old->CloseSession(true);
}

// PHP is probed while the old session still lives, so a launch that fails on Xdebug leaves that
// session alone. The old one is closed before Listen, because a web session keeps its listener and
// may hold the same port. Listen in turn comes before PHP starts, or Xdebug could find no one to
// connect to.
void LaunchScript(DapConnection& dap, const DapMessage& request, const LaunchConfig& config) {
  int port = PortOr(config.port, kDefaultDbgpPort);
  auto options = ProbeOptions(dap, config, port, "launch");
  if (!options) return dap.SendErrorResponse(request, options.error().message);
  CloseCurrent(dap);
  auto listening = Listen(*dap.io(), port);
  if (!listening) {
    return dap.SendErrorResponse(
        request, fmt::format("launch: listening on port {}: {}", port, listening.error().message));
  }
  std::shared_ptr<DbgpListener> listener = std::move(*listening);
  // One forwarder per stream, so that half a character from stdout is not joined to bytes from
  // stderr.
  auto out = std::make_shared<OutputForwarder>("stdout", dap);
  auto err = std::make_shared<OutputForwarder>("stderr", dap);
  auto output_tail = std::make_shared<OutputTail>();
  auto php = dap.StartNoted([&] {
    return StartPhp(
        *dap.io(), config.phpBin.empty() ? kDefaultPhp : config.phpBin, config.xdebugIniPath,
        *options, config.program, config.args, config.cwd, EnvEntries(config.env),
        [out, output_tail](std::string_view b) {
          output_tail->Append(b);
          out->Write(b);
        },
        [err, output_tail](std::string_view b) {
          output_tail->Append(b);
          err->Write(b);
        });
  });
  if (!php) {
    listener->Close();
    return dap.SendErrorResponse(request, "launch: " + php.error().message);
  }
  // A PHP that ends before it connects never will: its end stops the wait.
  auto accepted = std::make_shared<std::atomic<bool>>(false);
  // Runs beside Accept and checks the process in waits of 100 ms; closing the listener is what
  // ends Accept early. It holds its own copies because it can outlive this call.
  dap.Spawn([php = *php, listener, accepted] {
    while (!accepted->load()) {
      if (php->WaitFor(100ms)) {
        listener->Close();
        return;
      }
    }
  });
  auto connection = listener->Accept(dap.stop_token(), 10s);
  // Set on failure too, or the watcher would go on until PHP ends.
  accepted->store(true);
  if (!connection) {
    // A zero wait only asks whether PHP has already ended. That separates a script that failed
    // early from one that runs without connecting; the second is killed, as no session will own
    // it.
    if (auto status = (*php)->WaitFor(0s)) {
      std::string text =
          fmt::format("launch: PHP exited with status {} before Xdebug connected", *status);
      if (std::string last = output_tail->LastLines(5); !last.empty()) text += ":\n" + last;
      return dap.SendErrorResponse(request, text);
    }
    (*php)->Kill();
    return dap.SendErrorResponse(
        request, "launch: waiting for Xdebug to connect: " + connection.error().message);
  }
  listener->Close();
  auto session = std::make_shared<DebugSession>(dap, Mappings(config.pathMappings));
  session->php_process = *php;
  // Done before the session is shared or its tasks start, because attaching resets the sent flags
  // and drops the waiters.
  session->AttachConnection(*connection);
  // The wait for Xdebug can last 10 seconds; a session made current in that time is closed here.
  CloseCurrent(dap);
  // The session must be current before initialized goes out: HandleConfigurationDone releases
  // whatever CurrentSession returns, so an early configurationDone would otherwise miss this one.
  dap.SwapSession(session);
  dap.SendResponse(request, true);
  dap.SendEvent("initialized");
  dap.Spawn([session] {
    int status = session->php_process->Wait();
    // Every failure is reported as 1, so a status of 255 also arrives as 1.
    session->SendExited(status == 0 ? 0 : 1);
    session->SendTerminated();
  });
  dap.Spawn([session] { RunSession(session); });
}

void LaunchWebServer(DapConnection& dap, const DapMessage& request, const LaunchConfig& config) {
  auto web_port = FindFreePort(PortOr(config.server.webPort, kDefaultWebPort));
  if (!web_port) return dap.SendErrorResponse(request, "launch: " + web_port.error().message);
  int port = PortOr(config.port, kDefaultDbgpPort);
  auto options = ProbeOptions(dap, config, port, "web server");
  if (!options) return dap.SendErrorResponse(request, options.error().message);
  std::string command = config.server.command;
  std::string doc_root = config.server.docRoot;
  // Without a command of the user's own, ServerCommand supplies both the command and the document
  // root, and the page address further down uses that root.
  if (command.empty()) {
    std::tie(command, doc_root) = ServerCommand(config.phpBin, config.cwd, doc_root, *web_port);
    DA_LOG("web server: command {}", command);
  }
  options->push_back("-dxdebug.idekey=phpquenrix");
  // The settings in the environment as well, for the PHP the server itself
  // starts; an XDEBUG_MODE of the launch's own env wins.
  std::vector<std::string> env = DebuggerModeEnv(*options);
  for (auto& entry : EnvEntries(config.env)) env.push_back(entry);
  for (auto& entry : DebuggerSettingsEnv(*options)) env.push_back(entry);
  std::string text = InsertInterpreterOptions(
      command, config.phpBin.empty() ? kDefaultPhp : config.phpBin, *options);
  auto out = std::make_shared<OutputForwarder>("stdout", dap);
  auto err = std::make_shared<OutputForwarder>("stderr", dap);
  DA_LOG("web server: starting {} in {}", text, config.cwd);
  CloseCurrent(dap);
  auto server = dap.StartNoted([&] {
    return StartCommand(
        *dap.io(), text, config.cwd, env, [out](std::string_view b) { out->Write(b); },
        [err](std::string_view b) { err->Write(b); });
  });
  if (!server) return dap.SendErrorResponse(request, "launch: " + server.error().message);
  // A value here is the error, unlike the results above. Until a session owns the server, each
  // failure has to kill it, or it would keep running and hold its port.
  if (auto error = WaitForPort(*web_port, 10s, server->get())) {
    (*server)->Kill();
    return dap.SendErrorResponse(request, "launch: " + error->message);
  }
  DA_LOG("web server: answering on port {}", *web_port);
  auto listener = Listen(*dap.io(), port);
  if (!listener) {
    (*server)->Kill();
    return dap.SendErrorResponse(request, fmt::format("launch: listening for Xdebug on port {}: {}",
                                                      port, listener.error().message));
  }
  auto session = std::make_shared<DebugSession>(dap, Mappings(config.pathMappings));
  session->web_mode = true;
  session->server_process = *server;
  // Unlike in a script launch, the listener stays open in the session, since each web request can
  // bring a connection of its own; CloseSession closes it.
  session->listener = std::move(*listener);
  CloseCurrent(dap);
  dap.SwapSession(session);
  dap.SendResponse(request, true);
  dap.SendEvent("initialized");
  std::string root(base::TrimAsciiSpace(doc_root));
  std::string url = WebServerUrl(*web_port, config.cwd, root.empty() ? "." : root, config.program,
                                 config.server.urlPath);
  dap.SendEvent("output", OutputEventBody{kConsoleCategory, url + "\n"});
  std::stop_token stop = dap.stop_token();
  dap.Spawn([session, stop] { ServeWebRequests(session, stop); });
}

}  // namespace

// With no extension file and port 9003 this gives four options: mode, start_with_request,
// client_port=9003 and client_host. An extension file puts zend_extension in front of them.
std::vector<std::string> DebuggerOptions(const std::string& extension_file, int port) {
  std::vector<std::string> options;
  if (!extension_file.empty()) options.push_back("-dzend_extension=" + extension_file);
  options.push_back("-dxdebug.mode=debug");
  options.push_back("-dxdebug.start_with_request=yes");
  options.push_back(fmt::format("-dxdebug.client_port={}", port));
  options.push_back("-dxdebug.client_host=127.0.0.1");
  return options;
}

base::Result<LaunchConfig> DecodeLaunchConfig(std::string_view args) {
  LaunchConfig c;
  if (auto error = ReadDapRecord(args, &c)) return base::Fail(*error);
  return c;
}

base::Result<AttachConfig> DecodeAttachConfig(std::string_view args) {
  AttachConfig c;
  if (auto error = ReadDapRecord(args, &c)) return base::Fail(*error);
  return c;
}

// Sends output as events without splitting a UTF-8 character between two of them. If a chunk ends
// in E2 82, the loop steps over 82, finds that E2 starts a 3-byte character with only 2 bytes
// present, and holds both back; the next chunk is joined to them, and its AC completes the euro
// sign. If the last three bytes are all continuation bytes, nothing is held back.
size_t OutputForwarder::Write(std::string_view bytes) {
  std::string text = tail_ + std::string(bytes);
  tail_.clear();
  // Keep back an unfinished sequence at the end (at most 3 bytes).
  size_t cut = text.size();
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (need > back && c >= 0xC0) cut = text.size() - back;
    break;
  }
  tail_ = text.substr(cut);
  text.resize(cut);
  if (!text.empty()) {
    dap_.SendEvent("output", OutputEventBody{category_, text});
  }
  return bytes.size();
}

void HandleLaunch(DapConnection& dap, const DapMessage& request) {
  auto args = RequestArguments(request);
  if (!args) return dap.SendErrorResponse(request, "launch: " + args.error().message);
  if (dap.io() == nullptr) return dap.SendErrorResponse(request, "launch: no I/O loop");
  auto config = DecodeLaunchConfig(*args);
  if (!config) {
    return dap.SendErrorResponse(request, "launch: bad arguments: " + config.error().message);
  }
  WarnAboutMappings(dap, config->pathMappings);
  if (config->mode == kServerMode) return LaunchWebServer(dap, request, *config);
  LaunchScript(dap, request, *config);
}

// No process is started here, so the session has none to kill, and closing it only closes the
// connection.
void HandleAttach(DapConnection& dap, const DapMessage& request) {
  auto args = RequestArguments(request);
  if (!args) return dap.SendErrorResponse(request, "attach: " + args.error().message);
  if (dap.io() == nullptr) return dap.SendErrorResponse(request, "attach: no I/O loop");
  auto config = DecodeAttachConfig(*args);
  if (!config) {
    return dap.SendErrorResponse(request, "attach: bad arguments: " + config.error().message);
  }
  int port = PortOr(config->port, kDefaultDbgpPort);
  // A session of an earlier launch may hold this port, so it is closed before listening; it stays
  // closed even if nothing connects.
  CloseCurrent(dap);
  auto listener =
      Listen(*dap.io(), port, config->hostname.empty() ? "127.0.0.1" : config->hostname);
  if (!listener) {
    return dap.SendErrorResponse(
        request, fmt::format("attach: listening on port {}: {}", port, listener.error().message));
  }
  dap.SendEvent("output",
                OutputEventBody{kConsoleCategory, fmt::format("Waiting for Xdebug on port {}\n",
                                                              (*listener)->Port())});
  auto connection = (*listener)->Accept(dap.stop_token(), 30s);
  if (!connection) {
    return dap.SendErrorResponse(
        request, "attach: waiting for Xdebug to connect: " + connection.error().message);
  }
  (*listener)->Close();
  auto session = std::make_shared<DebugSession>(dap, Mappings(config->pathMappings));
  session->AttachConnection(*connection);
  CloseCurrent(dap);
  dap.SwapSession(session);
  dap.SendResponse(request, true);
  dap.SendEvent("initialized");
  dap.Spawn([session] { RunSession(session); });
}

// Succeeds even when there is no session. The answer goes out before the release, ahead of events
// the script causes once it runs on.
void HandleConfigurationDone(DapConnection& dap, const DapMessage& request) {
  dap.SendResponse(request, true);
  if (auto session = dap.CurrentSession()) session->ReleaseConfigurationDone();
}

}  // namespace phpq::debugadapter
