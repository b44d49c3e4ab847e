#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/error.h"
#include "debugadapter/process.h"

namespace phpq::debugadapter {

inline constexpr char kDefaultPhp[] = "php";
inline constexpr char kDefaultDocRoot[] = "public";
inline constexpr int kPortTries = 20;

struct PhpProbeResult {
  bool Loaded = false;
  std::string Version;        // Xdebug's version, empty when it is not loaded
  std::string ExtDir;         // PHP's extension directory
  std::string ExtensionFile;  // an Xdebug file in ExtDir, when not loaded
};

// The first port from `first` on (20 tried) that a listener on 127.0.0.1 can take.
base::Result<int> FindFreePort(int first);

// Tries to connect to 127.0.0.1:`port` until it answers or `limit` passes.
// When `server` is given, its end fails the wait at once: the port may be
// someone else's.
std::optional<base::Error> WaitForPort(int port, std::chrono::steady_clock::duration limit,
                                       const ManagedProcess* server = nullptr);

// The command line of a web server on 127.0.0.1:`web_port` for the project in
// `project_dir`, and the document root it serves.
std::pair<std::string, std::string> ServerCommand(const std::string& interpreter,
                                                  const std::string& project_dir,
                                                  const std::string& doc_root, int web_port);

inline constexpr auto kProbeWait = std::chrono::seconds(10);

// Runs the interpreter (with Xdebug switched off) to ask whether Xdebug is
// loaded, and where its extension file is when not. An interpreter that does
// not answer within `limit` is killed. The process is started through
// `starter` when given, so that the adapter notes it as it starts and its end
// kills it too.
base::Result<PhpProbeResult> ProbePhp(boost::asio::io_context& io, const std::string& interpreter,
                                      std::chrono::steady_clock::duration limit = kProbeWait,
                                      const StartThrough& starter = nullptr);

// The Xdebug extension file in `ext_dir`, or empty.
std::string FindExtension(const std::string& ext_dir);

// Both follow symbolic links; any error gives false.
bool IsFile(const std::string& path);
bool IsDir(const std::string& path);

}  // namespace phpq::debugadapter
